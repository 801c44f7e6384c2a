// LZH streams against a peer: the LHA format's -lh1- method has the same
// 4096-byte window, 314-symbol adaptive code and position code, so streams
// from our compressor, wrapped in a one-member LHA archive, must pass lhasa's
// CRC test and extract byte for byte.
//
// The Debian package lhasa installs the program as `lhasa` (and offers it as
// the `lha` alternative, which another LHA package may take over), so the
// test calls `lhasa` by that name.
#include <gtest/gtest.h>

#include <string>

#include "instcompress/CodecEngine.h"
#include "support/CodecRun.h"
#include "support/LhaLevel0.h"
#include "support/LzhStreamBuilder.h"
#include "support/ScratchDirectory.h"
#include "support/TestData.h"
#include "support/Tools.h"

using namespace zki;

namespace {

// Words of the text inputs.
const char* const kWords[] = {"install ", "the ", "files ", "of ",   "this ", "package ",
                              "into ",    "a ",   "folder", ".\r\n", ", ",    "Setup "};

// Records, fixed byte patterns, noise and copies from up to 4096 back.
constexpr TBinaryLikeShape kBinaryShape {
    .copiesAfter = 4200, .maxDistance = 4096, .copyLengthSpan = 70, .zeroRunSpan = 0};

TEST(LzhInterop, LhasaTestsAndExtractsOurStreams)
{
    ASSERT_TRUE(ToolAvailable("lhasa")) << ToolMissingMessage("lhasa", "lhasa");
    struct TCase {
        const char* what;
        std::vector<uint8_t> input;
    };
    const TCase cases[] = {
        {"one byte", {'A'}},
        {"abc", {'a', 'b', 'c'}},
        // Starts with a match into the spaces in front of the first byte.
        {"200 spaces", std::vector<uint8_t>(200, 0x20)},
        {"zeros", std::vector<uint8_t>(5000, 0)},
        {"text", TextLike(30000, 1, kWords)},
        // Wraps the window many times and rebuilds the tree.
        {"long text", TextLike(400000, 2, kWords)},
        {"binary-like", BinaryLike(150000, 3, kBinaryShape)},
        // Over 32455 symbols, nearly all literals.
        {"random", RandomBytes(70000, 4)},
    };
    const TScratchDirectory scratch("lzhinterop");
    const std::string dir = scratch.Root().string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> stream = CompressLzhUnbudgeted(c.input);
        WriteWholeFile(dir + "/a.lzh", MakeLhaLevel0("-lh1-", "data.bin", stream, c.input));
        const TLhasaRead lhasa = LhasaTestAndExtract(dir, "a.lzh");
        EXPECT_EQ(lhasa.testStatus, 0) << "lhasa t failed; its output is in " << dir << "/test.log";
        ASSERT_EQ(lhasa.extractStatus, 0);
        EXPECT_EQ(lhasa.extracted, c.input);
    }
}

TEST(LzhInterop, LhasaReadsHandMadeStreamsAsWeDo)
{
    ASSERT_TRUE(ToolAvailable("lhasa")) << ToolMissingMessage("lhasa", "lhasa");
    // Streams our compressor never makes: matches that reach window cells
    // not yet written, which start as spaces on both sides.
    struct TCase {
        const char* what;
        std::vector<uint8_t> stream;
        int32_t count;
    };
    const TCase cases[] = {
        {"offset 4095 at the start",
         TLzhStreamBuilder()
             .Literal('q')
             .Match(5, "11111111"
                       "111111")
             .Stream(),
         6},
        {"offset 4000 after two bytes",
         TLzhStreamBuilder()
             .Literal('q')
             .Literal('r')
             .Match(60, "11111010"
                        "100000")
             .Stream(),
         62},
        {"offset 59 at the start",
         TLzhStreamBuilder()
             .Match(60, "000"
                        "111011")
             .Literal('x')
             .Stream(),
         61},
        {"offset 0 at the start",
         TLzhStreamBuilder()
             .Match(3, "000"
                       "000000")
             .Stream(),
         3},
    };
    const TScratchDirectory scratch("lzhinterop");
    const std::string dir = scratch.Root().string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> ours = RunCodecOnBytes(kMethodLZH, TCodecDirection::Expand, c.stream, c.count).bytes;
        ASSERT_EQ(ours.size(), static_cast<size_t>(c.count));
        WriteWholeFile(dir + "/a.lzh", MakeLhaLevel0("-lh1-", "data.bin", c.stream, ours));
        const TLhasaRead lhasa = LhasaTestAndExtract(dir, "a.lzh");
        EXPECT_EQ(lhasa.testStatus, 0);
        ASSERT_EQ(lhasa.extractStatus, 0);
        EXPECT_EQ(lhasa.extracted, ours);
    }
}

}  // namespace
