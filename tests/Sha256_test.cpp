// SHA-256 against the published test vectors, fed whole and in pieces of
// every awkward size (a piece ending inside the padding's last 8 bytes is
// where incremental hashing goes wrong), and the stream and file helpers
// against the same digests.
#include "package/Sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Exception.h"
#include "support/ScratchDirectory.h"

using namespace zki;

namespace {

struct TVector {
    const char* What;
    std::string Message;
    const char* Digest;
};

const TVector kVectors[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"896 bits",
     "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"a million 'a'", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, PublishedVectorsWhole)
{
    for (const TVector& vector : kVectors)
        EXPECT_EQ(Sha256Hex(Sha256Of(vector.Message.data(), vector.Message.size())), vector.Digest) << vector.What;
}

TEST(Sha256, PublishedVectorsInPieces)
{
    // Sizes that straddle the block (64), the padding's start (56) and its end.
    for (const size_t piece : {size_t(1), size_t(3), size_t(7), size_t(55), size_t(56), size_t(57), size_t(63),
                               size_t(64), size_t(65), size_t(127), size_t(4099)}) {
        for (const TVector& vector : kVectors) {
            TSha256 hash;
            for (size_t at = 0; at < vector.Message.size(); at += piece)
                hash.Update(vector.Message.data() + at, std::min(piece, vector.Message.size() - at));
            EXPECT_EQ(Sha256Hex(hash.Final()), vector.Digest) << vector.What << " in pieces of " << piece;
        }
    }
}

TEST(Sha256, EveryLengthAroundABlockMatchesWholeAndByteAtATime)
{
    // Messages of 0 to 200 bytes: the padding spills into a second block at 56.
    std::string message;
    for (size_t length = 0; length <= 200; ++length) {
        TSha256 byByte;
        for (const char c : message) byByte.Update(&c, 1);
        EXPECT_EQ(byByte.Final(), Sha256Of(message.data(), message.size())) << length << " bytes";
        message += char('a' + length % 26);
    }
}

TEST(Sha256, KnownLengthsAroundThePaddingBoundary)
{
    // 55, 56 and 64 bytes of 'a': one block of padding, two, and a whole block first.
    const std::pair<size_t, const char*> cases[] = {
        {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& [length, digest] : cases) {
        const std::string message(length, 'a');
        EXPECT_EQ(Sha256Hex(Sha256Of(message.data(), message.size())), digest) << length << " bytes";
    }
}

TEST(Sha256, ResetStartsOver)
{
    TSha256 hash;
    hash.Update("junk", 4);
    hash.Reset();
    hash.Update("abc", 3);
    EXPECT_EQ(Sha256Hex(hash.Final()), kVectors[1].Digest);
}

TEST(Sha256, UpperCaseHex)
{
    EXPECT_EQ(Sha256Hex(Sha256Of("abc", 3), true), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

TEST(Sha256, StreamFromItsPositionAndFile)
{
    TScratchDirectory scratch("sha256-");
    // Larger than one read of the stream helper, so the pieces join.
    const std::string content = std::string(3 * 1024 * 1024 + 17, 'a') + "tail";
    scratch.Write("data.bin", content);
    EXPECT_EQ(Sha256OfFile(scratch.P("data.bin")), Sha256Of(content.data(), content.size()));

    TFileStream file(scratch.P("data.bin"), TFileMode::OpenReadShared);
    file.SetPosition(1000);
    EXPECT_EQ(Sha256OfStream(file), Sha256Of(content.data() + 1000, content.size() - 1000));
}

TEST(Sha256, MissingFileNamesIt)
{
    TScratchDirectory scratch("sha256-");
    try {
        Sha256OfFile(scratch.P("missing.exe"));
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_NE(error.Message().find("missing.exe"), std::string::npos) << error.Message();
    }
}

}  // namespace
