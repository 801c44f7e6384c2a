// LH5 compression levels: every level's stream expands back through our
// expander for a table of inputs; level 6 is the trie compressor's stream;
// the same input and level give the same bytes; the hash chains report the
// nearest distance of every match length; the block cost is the size the
// block writer writes; levels outside 1 to 9 are refused; and the LHA tools
// read the streams of levels 1, 6 and 9.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "instcompress/CodecCompress.h"
#include "instcompress/Errors.h"
#include "instcompress/lh5/Lh5BlockCost.h"
#include "instcompress/lh5/Lh5Compress.h"
#include "instcompress/lh5/Lh5CompressLevel.h"
#include "instcompress/lh5/Lh5HashChains.h"
#include "support/CodecRun.h"
#include "support/Lh5StreamWalk.h"
#include "support/LhaLevel0.h"
#include "support/ScratchDirectory.h"
#include "support/TestData.h"
#include "support/Tools.h"

using namespace zki;

namespace {

using TBytes = std::vector<uint8_t>;

constexpr int32_t kNoBudget = -(1 << 24);  // a CompressMargin that lifts the output budget

TZKInstCompress SettingsAt(int32_t level)
{
    TZKInstCompress settings;
    settings.SetCompressMargin(kNoBudget);
    settings.SetCompressLevel(level);
    return settings;
}

TBytes CompressAt(const TBytes& data, int32_t level)
{
    return RunCodecOnBytes(kMethodLH5, TCodecDirection::Compress, data, 0, SettingsAt(level)).bytes;
}

TBytes Expand(const TBytes& stream, size_t count)
{
    return RunCodecOnBytes(kMethodLH5, TCodecDirection::Expand, stream, static_cast<int32_t>(count)).bytes;
}

// --- inputs ---------------------------------------------------------------

const char* const kWords[] = {"the ",   "archive ", "entry ", "window ", "of ",      "and ", "code ",
                              "level ", "block ",   "match ", "parse ",  "package ", "\n",   ", "};

TBytes Text(size_t size, uint32_t seed) { return TextLike(size, seed, kWords); }

TBytes Binary(size_t size, uint32_t seed)
{
    return BinaryLike(size, seed, {.copiesAfter = 300, .maxDistance = 8200, .copyLengthSpan = 300, .zeroRunSpan = 300});
}

TBytes Periodic(size_t size, size_t period, uint32_t seed)
{
    const TBytes unit = RandomBytes(period, seed);
    TBytes out(size);
    for (size_t i = 0; i < size; ++i) out[i] = unit[i % period];
    return out;
}

// Bytes drawn from a few values, most of them from one: short matches
// everywhere and literals of very different costs. (The shared Skewed is
// flatter past its first letter; one pass of level 7 beats level 6 there but
// not here.)
TBytes FewValues(size_t size, uint32_t seed)
{
    TBytes out = RandomBytes(size, seed);
    for (uint8_t& b : out) b = b < 160 ? 'a' : b < 220 ? 'b' : static_cast<uint8_t>('c' + (b & 3));
    return out;
}

// Zeros with a random byte every stride bytes: runs that match one another
// and go on only where the byte after them recurs.
TBytes Sparse(size_t size, size_t stride, uint32_t seed)
{
    const TBytes draws = RandomBytes(size / stride + 1, seed);
    TBytes out(size, 0);
    for (size_t i = 0; i < size; i += stride) out[i] = draws[i / stride];
    return out;
}

TBytes Concat(TBytes a, const TBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct TInput {
    const char* what;
    TBytes data;
};

// Sizes around the window (8192), the hash chains' chunk (60000) and the
// block writer's buffer, matches of the longest length, runs and noise.
std::vector<TInput> Inputs()
{
    const TBytes unique300 = RandomBytes(300, 7);
    return {
        {"empty", {}},
        {"one byte", {0x41}},
        {"two bytes", {0x00, 0x01}},
        {"abc", {'a', 'b', 'c'}},
        {"ten bytes 0x61", TBytes(10, 0x61)},
        {"one value, 100000 times", TBytes(100000, 0x5A)},
        {"300 bytes twice: a match of 256 and one of 44", Concat(unique300, unique300)},
        {"256-byte unit, 40 times", Periodic(256 * 40, 256, 8)},
        {"257-byte unit, 40 times", Periodic(257 * 40, 257, 9)},
        {"text 8191", Text(8191, 10)},
        {"text 8192", Text(8192, 11)},
        {"text 8193", Text(8193, 12)},
        {"text 60000", Text(60000, 13)},
        {"text 60001", Text(60001, 14)},
        {"text 68193 (window and chunk)", Text(68193, 15)},
        {"text over many blocks and chunks", Text(300000, 16)},
        {"binary", Binary(200000, 17)},
        {"random", RandomBytes(40000, 18)},
        {"period 8191", Periodic(60000, 8191, 19)},
        {"period 8192: matches at the full window", Periodic(60000, 8192, 20)},
        {"period 8193: just out of reach", Periodic(60000, 8193, 21)},
        {"text, then random, then text", Concat(Concat(Text(20000, 22), RandomBytes(20000, 23)), Text(20000, 24))},
        {"few values, blocks past 16384 items", FewValues(150000, 25)},
    };
}

// --- every level round-trips ----------------------------------------------------

class Lh5LevelRoundTrip : public testing::TestWithParam<int> {};

TEST_P(Lh5LevelRoundTrip, ExpandsToTheInput)
{
    const int level = GetParam();
    for (const TInput& input : Inputs()) {
        SCOPED_TRACE(input.what);
        const TBytes stream = CompressAt(input.data, level);
        if (input.data.empty()) {
            EXPECT_TRUE(stream.empty()) << "an empty source writes nothing";
            continue;
        }
        EXPECT_TRUE(Expand(stream, input.data.size()) == input.data);
        const TLh5Walk walk = WalkLh5Stream(stream, input.data.size());
        EXPECT_TRUE(walk.paddingIsZero);
        EXPECT_EQ((walk.bitsUsed + 7) / 8, stream.size()) << "the stream ends with the last item's byte";
        for (const TLh5WalkBlock& block : walk.blocks) {
            for (const TLh5WalkItem& item : block.items) ASSERT_LE(item.offset, kLh5WindowSize - 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, Lh5LevelRoundTrip, testing::Range(kMinCompressLevel, kMaxCompressLevel + 1),
                         [](const testing::TestParamInfo<int>& level) {
                             return "Level" + std::to_string(level.param);
                         });

// --- level 6 is the trie compressor -------------------------------------------

TEST(Lh5Levels, LevelSixIsTheTrieCompressorsStream)
{
    EXPECT_EQ(TZKInstCompress().CompressLevel(), 6);
    for (const TInput& input : Inputs()) {
        SCOPED_TRACE(input.what);
        TZKInstCompress settings;
        settings.SetCompressMargin(kNoBudget);
        TMemoryStream source(input.data);
        TMemoryStream sink;
        TCodecRun run({.Codecs = kCompressors,
                       .Settings = settings,
                       .Sink = sink,
                       .Source = source,
                       .SourceSize = static_cast<int32_t>(input.data.size()),
                       .Method = kMethodLH5});
        Lh5Compress(run);
        run.FlushOutput();
        EXPECT_TRUE(CompressAt(input.data, 6) == sink.Bytes());
    }
}

// --- reproducible ---------------------------------------------------------------

TEST(Lh5Levels, SameInputAndLevelGiveTheSameBytes)
{
    const TBytes data = Concat(Text(70000, 30), Binary(50000, 31));
    for (int level = kMinCompressLevel; level <= kMaxCompressLevel; ++level) {
        SCOPED_TRACE(level);
        EXPECT_TRUE(CompressAt(data, level) == CompressAt(data, level));
    }
}

// --- the levels search harder as they rise ------------------------------------------

TEST(Lh5Levels, OptimalLevelsAreSmallerThanTheDefault)
{
    // The program-like bytes hold long runs and copies: the tails of nice
    // matches must be searched for matches that go on elsewhere.
    for (const TInput& input :
         {TInput {"text", Text(300000, 40)}, TInput {"random over a few values", FewValues(200000, 41)},
          TInput {"program-like", Binary(200000, 42)}, TInput {"runs", Runs(200000, 43, 600, 4)},
          TInput {"sparse", Sparse(200000, 44, 44)}}) {
        SCOPED_TRACE(input.what);
        const size_t level6 = CompressAt(input.data, 6).size();
        const size_t level9 = CompressAt(input.data, 9).size();
        const size_t level7 = CompressAt(input.data, 7).size();
        EXPECT_LT(level9, level6);
        EXPECT_LT(level7, level6);
        EXPECT_LE(level9, level7);
        EXPECT_GT(CompressAt(input.data, 1).size(), level6);
    }
}

// --- refusals -------------------------------------------------------------------

TEST(Lh5Levels, LevelsOutsideOneToNineAreRefused)
{
    TZKInstCompress settings;
    for (int32_t level : {0, -1, 10, 255}) {
        SCOPED_TRACE(level);
        EXPECT_THROW(settings.SetCompressLevel(level), EInvalidCompressLevel);
        EXPECT_EQ(settings.CompressLevel(), kDefaultCompressLevel) << "a refused level leaves the level as it was";

        // The compressor refuses before it reads a byte.
        const TBytes data = Text(1000, 50);
        TMemoryStream source(data);
        TMemoryStream sink;
        TCodecRun run({.Codecs = kCompressors,
                       .Settings = settings,
                       .Sink = sink,
                       .Source = source,
                       .SourceSize = static_cast<int32_t>(data.size()),
                       .Method = kMethodLH5});
        EXPECT_THROW(Lh5CompressAtLevel(run, level), EInvalidCompressLevel);
        EXPECT_EQ(source.Position(), 0);
    }
}

// --- the hash chains' matches -------------------------------------------------------

// For every position: each length 3..longest at the nearest distance that
// has it, as a brute-force search over the window finds it.
TEST(Lh5HashChains, ReportNearestDistanceOfEveryLength)
{
    const std::vector<TInput> inputs = {
        {"text across a slide", Text(50000, 60)},
        {"binary", Binary(45000, 61)},
        {"short period", Periodic(40000, 7, 62)},
        {"period 8192", Periodic(45000, 8192, 63)},
        {"runs of random lengths", Runs(45000, 64, 600, 4)},
        {"sparse", Sparse(45000, 44, 65)},
    };
    for (const TInput& input : inputs) {
        SCOPED_TRACE(input.what);
        TZKInstCompress settings;
        TMemoryStream source(input.data);
        TMemoryStream sink;
        TCodecRun run({.Codecs = kCompressors,
                       .Settings = settings,
                       .Sink = sink,
                       .Source = source,
                       .SourceSize = static_cast<int32_t>(input.data.size()),
                       .Method = kMethodLH5});
        TLh5HashChains chains(run);
        size_t consumed = 0;  // source bytes before window index 0
        int32_t pos = 0;
        int checked = 0;
        for (;;) {
            const int32_t from = chains.Advance(pos);
            consumed += static_cast<size_t>(pos - from);
            pos = from;
            if (pos >= chains.End()) break;
            const int32_t chunkEnd = chains.ChunkEnd();
            // Every 37th position, so that the brute force stays quick.
            for (; pos < chunkEnd; pos += 37) {
                const size_t at = consumed + static_cast<size_t>(pos);
                const int maxLength = static_cast<int>(std::min<size_t>(kLh5MaxMatch, input.data.size() - at));
                TLh5Match matches[kLh5MaxMatch];
                const int count = chains.AllMatches(pos, maxLength, 1 << 20, kLh5MaxMatch, matches);
                // common[d]: the bytes at `at` that equal those d bytes back.
                std::vector<int> common(std::min<size_t>(kLh5WindowSize, at) + 1, 0);
                int longest = 0;
                for (size_t d = 1; d < common.size(); ++d) {
                    int n = 0;
                    while (n < maxLength &&
                           input.data[at - d + static_cast<size_t>(n)] == input.data[at + static_cast<size_t>(n)])
                        ++n;
                    common[d] = n;
                    longest = std::max(longest, n);
                }
                int covered = kLh5MinMatch - 1;
                for (int m = 0; m < count; ++m) {
                    ASSERT_GT(matches[m].Length, covered);
                    for (int length = covered + 1; length <= matches[m].Length; ++length) {
                        size_t nearest = 1;
                        while (nearest < common.size() && common[nearest] < length) ++nearest;
                        ASSERT_EQ(matches[m].Distance, nearest) << "position " << at << ", length " << length;
                    }
                    covered = matches[m].Length;
                }
                EXPECT_EQ(std::max(covered, kLh5MinMatch - 1), std::max(longest, kLh5MinMatch - 1))
                    << "position " << at << ": the longest match";
                ++checked;
            }
        }
        EXPECT_GT(checked, static_cast<int>(input.data.size() / 37) - 2);
    }
}

// --- the block cost is what the block writer writes --------------------------------------

TEST(Lh5BlockCost, IsTheSizeTheBlockWriterWrites)
{
    const std::vector<TInput> inputs = {
        {"one byte: single-code sections", {0x41}},
        {"bytes 0 and 1", {0x00, 0x01}},
        {"one value: one literal and matches", TBytes(5000, 0x33)},
        {"text", Text(100000, 70)},
        {"binary", Binary(100000, 71)},
        {"random, long codes", RandomBytes(30000, 72)},
    };
    for (const TInput& input : inputs) {
        for (int level : {1, 6, 9}) {
            SCOPED_TRACE(std::string(input.what) + ", level " + std::to_string(level));
            const TBytes stream = CompressAt(input.data, level);
            const TLh5Walk walk = WalkLh5Stream(stream, input.data.size());
            size_t bits = 0;
            for (const TLh5WalkBlock& block : walk.blocks) {
                TLh5BlockCounts counts;
                for (const TLh5WalkItem& item : block.items) {
                    ++counts.Symbol[item.symbol];
                    if (item.symbol >= kLh5LiteralCount) ++counts.Position[std::bit_width(item.offset)];
                }
                const uint32_t exact = Lh5BlockBits(counts);
                bits += exact;
                // Another optimal code: the same item bits, the length
                // section within a few bits.
                EXPECT_NEAR(Lh5BlockBitsQuick(counts), exact, 32.0);
            }
            EXPECT_EQ(bits, walk.bitsUsed);
        }
    }
}

// Counts that rise like the Fibonacci numbers want codes longer than 16
// bits; the quick size then takes the writer's own length limit.
TEST(Lh5BlockCost, QuickSizeOfCodesPastSixteenBitsIsTheWritersSize)
{
    TLh5BlockCounts counts;
    uint32_t a = 1;
    uint32_t b = 1;
    for (int s = 0; s < 20; ++s) {
        counts.Symbol[3 * s] = a;
        b += a;
        a = b - a;
    }
    counts.Position[5] = 7;
    TLh5BlockCode code;
    const uint32_t exact = Lh5BlockBits(counts, &code);
    ASSERT_EQ(*std::max_element(code.SymbolLength, code.SymbolLength + kLh5SymbolCount), kLh5MaxCodeLength);
    EXPECT_EQ(Lh5BlockBitsQuick(counts), exact);
}

// --- the LHA tools as independent readers ---------------------------------------------

// lhasa and jlha read every stream; bsdtar is asked about the streams
// without a single-code length-alphabet section, which it refuses. Among
// the streams are blocks of more items than the classic block buffer holds.
TEST(Lh5Levels, LhaToolsReadLevelsOneSixAndNine)
{
    ASSERT_TRUE(ToolAvailable("lhasa")) << ToolMissingMessage("lhasa", "lhasa");
    ASSERT_TRUE(ToolAvailable("jlha")) << ToolMissingMessage("jlha", "jlha-utils");
    ASSERT_TRUE(ToolAvailable("bsdtar")) << ToolMissingMessage("bsdtar", "libarchive-tools");
    const TScratchDirectory scratch("lh5levels");
    const std::string dir = scratch.Root().string();
    int bsdtarAsked = 0;
    int largeBlocks = 0;
    for (const TInput& input : Inputs()) {
        if (input.data.empty()) continue;
        for (int level : {1, 6, 9}) {
            SCOPED_TRACE(std::string(input.what) + ", level " + std::to_string(level));
            const TBytes stream = CompressAt(input.data, level);
            WriteWholeFile(dir + "/a.lzh", MakeLhaLevel0("-lh5-", "data.bin", stream, input.data));
            const TLhasaRead lhasa = LhasaTestAndExtract(dir, "a.lzh");
            EXPECT_EQ(lhasa.testStatus, 0) << "lhasa t failed; its output is in " << dir << "/test.log";
            EXPECT_TRUE(lhasa.extracted == input.data) << "lhasa differs";

            EXPECT_EQ(Shell("cd '" + dir + "' && jlha tq a.lzh >jtest.log 2>&1"), 0) << "jlha t failed";
            EXPECT_EQ(Shell("cd '" + dir + "' && rm -rf x && mkdir x && cd x && jlha xq ../a.lzh >/dev/null 2>&1"), 0);
            EXPECT_TRUE(ReadFileBytes(dir + "/x/data.bin") == input.data) << "jlha differs";

            const TLh5Walk walk = WalkLh5Stream(stream, input.data.size());
            largeBlocks +=
                static_cast<int>(std::count_if(walk.blocks.begin(), walk.blocks.end(),
                                               [](const TLh5WalkBlock& b) { return b.count > kLh5BlockLimit; }));
            if (std::any_of(walk.blocks.begin(), walk.blocks.end(),
                            [](const TLh5WalkBlock& b) { return b.lengthSection.count == 0; })) {
                continue;
            }
            ++bsdtarAsked;
            EXPECT_EQ(Shell("cd '" + dir + "' && bsdtar -xOf a.lzh >bsdtar.out 2>bsdtar.log"), 0)
                << "bsdtar failed; see " << dir << "/bsdtar.log";
            EXPECT_TRUE(ReadFileBytes(dir + "/bsdtar.out") == input.data) << "bsdtar differs";
        }
    }
    EXPECT_GT(bsdtarAsked, 40);
    EXPECT_GT(largeBlocks, 0);
}

}  // namespace
