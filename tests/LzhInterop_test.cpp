// LZH streams against a peer: the LHA format's -lh1- method has the same
// 4096-byte window, 314-symbol adaptive code and position code, so streams
// from our compressor, wrapped in a one-member LHA archive, must pass lhasa's
// CRC test and extract byte for byte.
//
// The Debian package lhasa installs the program as `lhasa` (and offers it as
// the `lha` alternative, which another LHA package may take over), so the
// test calls `lhasa` by that name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "instcompress/CodecEngine.h"
#include "instcompress/lzh/LzhCompress.h"
#include "instcompress/lzh/LzhModel.h"
#include "support/LhaLevel0.h"

namespace {

bool LhasaAvailable() { return std::system("command -v lhasa >/dev/null 2>&1") == 0; }

// The whole stream, whatever its length compared with the source.
std::vector<uint8_t> CompressLzh(const std::vector<uint8_t>& input)
{
    TZKInstCompress component;
    TMemoryStream source(input);
    TMemoryStream sink;
    TCodecRun run(component, sink, source, static_cast<int32_t>(input.size()), TCodecDirection::Expand, false);
    LzhCompress(run);
    run.FlushOutput();
    return sink.Bytes();
}

std::vector<uint8_t> Text(size_t size, uint32_t seed)
{
    static const char* const kWords[] = {"install ", "the ", "files ", "of ", "this ", "package ", "into ",
                                         "a ", "folder", ".\r\n", ", ", "Setup "};
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    while (out.size() < size) {
        const std::string w = kWords[rng() % (sizeof kWords / sizeof kWords[0])];
        out.insert(out.end(), w.begin(), w.end());
    }
    out.resize(size);
    return out;
}

// Records, fixed byte patterns, noise and copies from up to 4096 back.
std::vector<uint8_t> BinaryLike(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    uint32_t counter = 0;
    while (out.size() < size) {
        switch (rng() % 4) {
        case 0:
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(counter >> (8 * i)));
            ++counter;
            break;
        case 1: out.push_back(static_cast<uint8_t>(rng())); break;
        case 2: out.insert(out.end(), {0x8B, 0x45, 0xFC, 0x89, 0x04, 0x24}); break;
        default:
            if (out.size() > 4200) {
                const size_t from = out.size() - 1 - rng() % 4096;
                const size_t n = 3 + rng() % 70;
                for (size_t i = 0; i < n; ++i) out.push_back(out[from + i]);
            }
            break;
        }
    }
    out.resize(size);
    return out;
}

std::vector<uint8_t> Random(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(size);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// Writes streams by hand: symbol codes come from a model of its own that is
// updated as the codec's would be; offsets are given as bit strings.
class TStreamBuilder {
public:
    TStreamBuilder()
    {
        model_.LzhAllocBuffers(false);
        LzhInitFrequencyTree(model_);
    }

    TStreamBuilder& Literals(const std::string& bytes)
    {
        for (char b : bytes) Symbol(static_cast<uint8_t>(b));
        return *this;
    }
    TStreamBuilder& Match(int length, const std::string& positionCode)
    {
        Symbol(length + kLzhMatchBias);
        bits_ += positionCode;
        return *this;
    }

    std::vector<uint8_t> Stream() const
    {
        std::vector<uint8_t> out((bits_.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits_.size(); ++i) {
            if (bits_[i] == '1') out[i / 8] = static_cast<uint8_t>(out[i / 8] | (0x80 >> (i % 8)));
        }
        return out;
    }

private:
    void Symbol(int s)
    {
        std::string code;
        for (int n = model_.nodeParent[LzhNodeCount + s]; n != LzhRootNode; n = model_.nodeParent[n]) {
            code.insert(code.begin(), (n & 1) ? '1' : '0');
        }
        bits_ += code;
        LzhUpdateFrequencyTree(model_, static_cast<uint16_t>(s));
    }

    TLzhBuffers model_;
    std::string bits_;
};

std::vector<uint8_t> ExpandLzh(const std::vector<uint8_t>& stream, int32_t count)
{
    TZKInstCompress component;
    TMemoryStream source(stream);
    TMemoryStream sink;
    int32_t sum = 0;
    RunCodec(component, sink, source, static_cast<int32_t>(stream.size()), count, kMethodLZH, sum,
             TCodecDirection::Expand, false);
    return sink.Bytes();
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

TEST(LzhInterop, LhasaTestsAndExtractsOurStreams)
{
    ASSERT_TRUE(LhasaAvailable()) << "the LHA tool `lhasa` (Debian package lhasa) is not installed; "
                                     "scripts/test installs it, or run: apt-get install lhasa";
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
        {"text", Text(30000, 1)},
        // Wraps the window many times and rebuilds the tree.
        {"long text", Text(400000, 2)},
        {"binary-like", BinaryLike(150000, 3)},
        // Over 32455 symbols, nearly all literals.
        {"random", Random(70000, 4)},
    };
    const std::string dir = MakeScratchDirectory("lzhinterop");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> stream = CompressLzh(c.input);
        WriteWholeFile(dir + "/a.lzh", MakeLhaLevel0("-lh1-", "data.bin", stream, c.input));
        EXPECT_EQ(Shell("cd '" + dir + "' && lhasa tq a.lzh >test.log 2>&1"), 0)
            << "lhasa t failed; its output is in " << dir << "/test.log";
        ASSERT_EQ(Shell("cd '" + dir + "' && lhasa pq a.lzh >out.bin 2>/dev/null"), 0);
        EXPECT_EQ(ReadWholeFile(dir + "/out.bin"), c.input);
    }
    Shell("rm -rf '" + dir + "'");
}

TEST(LzhInterop, LhasaReadsHandMadeStreamsAsWeDo)
{
    ASSERT_TRUE(LhasaAvailable()) << "the LHA tool `lhasa` (Debian package lhasa) is not installed; "
                                     "scripts/test installs it, or run: apt-get install lhasa";
    // Streams our compressor never makes: matches that reach window cells
    // not yet written, which start as spaces on both sides.
    struct TCase {
        const char* what;
        std::vector<uint8_t> stream;
        int32_t count;
    };
    const TCase cases[] = {
        {"offset 4095 at the start", TStreamBuilder().Literals("q").Match(5, "11111111" "111111").Stream(), 6},
        {"offset 4000 after two bytes", TStreamBuilder().Literals("qr").Match(60, "11111010" "100000").Stream(), 62},
        {"offset 59 at the start", TStreamBuilder().Match(60, "000" "111011").Literals("x").Stream(), 61},
        {"offset 0 at the start", TStreamBuilder().Match(3, "000" "000000").Stream(), 3},
    };
    const std::string dir = MakeScratchDirectory("lzhinterop");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> ours = ExpandLzh(c.stream, c.count);
        ASSERT_EQ(ours.size(), static_cast<size_t>(c.count));
        WriteWholeFile(dir + "/a.lzh", MakeLhaLevel0("-lh1-", "data.bin", c.stream, ours));
        EXPECT_EQ(Shell("cd '" + dir + "' && lhasa tq a.lzh >test.log 2>&1"), 0);
        ASSERT_EQ(Shell("cd '" + dir + "' && lhasa pq a.lzh >out.bin 2>/dev/null"), 0);
        EXPECT_EQ(ReadWholeFile(dir + "/out.bin"), ours);
    }
    Shell("rm -rf '" + dir + "'");
}

} // namespace
