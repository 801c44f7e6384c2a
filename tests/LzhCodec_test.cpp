// LZH expander and compressor: stream vectors, position codes, the output
// budget, round trips through the codec engine and damaged streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>

#include "instcompress/CodecEngine.h"
#include "support/CodecRun.h"
#include "support/Fixtures.h"
#include "support/LzhStreamBuilder.h"
#include "support/TestData.h"

using namespace zki;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Expands count bytes from stream through the codec engine.
std::vector<uint8_t> Expand(const std::vector<uint8_t>& stream, int32_t count, uint32_t* sum = nullptr,
                            const TZKInstCompress& component = TZKInstCompress(), bool keyedInput = false)
{
    const TCodecOutput out = RunCodecOnBytes(kMethodLZH, TCodecDirection::Expand, stream, count, component, keyedInput);
    if (sum) *sum = out.sum;
    return out.bytes;
}

// Compresses through the codec engine, with its output budget.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& input, uint32_t* sum = nullptr,
                              const TZKInstCompress& component = TZKInstCompress())
{
    const TCodecOutput out = RunCodecOnBytes(kMethodLZH, TCodecDirection::Compress, input, 0, component);
    if (sum) *sum = out.sum;
    return out.bytes;
}

std::vector<uint8_t> Distinct(int n)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(i * 7 + 1));
    return out;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// --- expander ------------------------------------------------------------------

TEST(LzhExpand, Vectors)
{
    struct TCase {
        const char* what;
        std::vector<uint8_t> stream;
        int32_t count;
        std::vector<uint8_t> expanded;
    };
    const TCase cases[] = {
        // One literal 'A' from the start tree, padded with zero bits.
        {"one literal", {0xE6, 0x80}, 1, {0x41}},
        // Zero bits: literal 0x74, then a match of 60 at offset 0.
        {"exhausted source", {}, 6, std::vector<uint8_t>(61, 0x74)},
        {"count zero", {0xE6, 0x80}, 0, {}},
        {"negative count", {0xE6, 0x80}, -5, {}},
        // Matches (60, 59), (60, 0), (60, 0), (20, 0).
        {"200 spaces", {0xC5, 0x1D, 0xE2, 0x80, 0x30, 0x80, 0x27, 0x40, 0x00}, 200, std::vector<uint8_t>(200, 0x20)},
    };
    for (const auto& c : cases) {
        uint32_t sum = UINT32_MAX;  // the run writes it
        EXPECT_EQ(Expand(c.stream, c.count, &sum), c.expanded) << c.what;
        EXPECT_EQ(sum, ChecksumOf(c.expanded.data(), c.expanded.size())) << c.what;
    }
}

TEST(LzhExpand, CountZeroReadsNothing)
{
    TZKInstCompress component;
    TMemoryStream source(std::vector<uint8_t> {0xE6, 0x80});
    TMemoryStream sink;
    const TCodecResult result = RunCodec({.Codecs = kExpanders,
                                          .Settings = component,
                                          .Sink = sink,
                                          .Source = source,
                                          .SourceSize = 2,
                                          .Method = kMethodLZH});
    EXPECT_EQ(source.Position(), 0);
    EXPECT_EQ(sink.Size(), 0);
    EXPECT_EQ(result.Sum, 0u);
    EXPECT_EQ(result.Written, 0);
}

TEST(LzhExpand, PositionCodes)
{
    const std::vector<uint8_t> history4096 = [] {
        std::vector<uint8_t> h;
        for (int i = 0; i < 4096; ++i) h.push_back(static_cast<uint8_t>((i * 131) >> 3));
        return h;
    }();
    struct TCase {
        const char* what;
        std::vector<uint8_t> literals;
        int length;
        std::string positionCode;
        std::vector<uint8_t> matched;
    };
    const TCase cases[] = {
        // Offset 0 repeats the last byte.
        {"offset 0", Bytes("xy"), 4,
         "000"
         "000000",
         Bytes("yyyy")},
        // Offset 64 starts 65 bytes back.
        {"offset 64", Distinct(65), 3,
         "0010"
         "000000",
         Distinct(3)},
        {"offset 4095 reaches 4096 bytes back",
         history4096,
         3,
         "11111111"
         "111111",
         {history4096[0], history4096[1], history4096[2]}},
        // The spaces in front of the first cell.
        {"offset 59 at the start",
         {},
         60,
         "000"
         "111011",
         std::vector<uint8_t>(60, 0x20)},
        // Cells from the entry's first cell on, not yet written, read as
        // spaces too: the whole window starts as spaces.
        {"offset 4095 at the start", Bytes("q"), 5,
         "11111111"
         "111111",
         Bytes("     ")},
        {"offset 4035 reaches cell 1", Bytes("q"), 3,
         "11111111"
         "000011",
         Bytes("   ")},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> stream =
            TLzhStreamBuilder().Literals(c.literals).Match(c.length, c.positionCode).Stream();
        const std::vector<uint8_t> expected = Concat(c.literals, c.matched);
        EXPECT_EQ(Expand(stream, static_cast<int32_t>(expected.size())), expected) << c.what;
    }
}

TEST(LzhExpand, MatchIsCopiedWholePastTheCount)
{
    // A damaged stream whose match runs past the count: the match is copied
    // whole, 59 bytes more than asked for.
    const std::vector<uint8_t> stream = TLzhStreamBuilder().Literal('z').Match(60, "000000000").Stream();
    EXPECT_EQ(Expand(stream, 2), std::vector<uint8_t>(61, 'z'));
}

TEST(LzhExpand, DamagedStreamsStayWithinBounds)
{
    // Random streams decode to something: never more than the count plus 59
    // bytes, never a crash (the sanitizer and valgrind runs watch the arrays).
    std::mt19937 rng(12345);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> stream(1 + rng() % 300);
        for (auto& b : stream) b = static_cast<uint8_t>(rng());
        const int32_t count = static_cast<int32_t>(1 + rng() % 20000);
        const size_t produced = Expand(stream, count).size();
        ASSERT_GE(produced, static_cast<size_t>(count));
        ASSERT_LE(produced, static_cast<size_t>(count) + LzhMaxMatch - 1);
    }
}

// --- compressor ------------------------------------------------------------------

TEST(LzhCompress, Vectors)
{
    struct TCase {
        const char* what;
        std::vector<uint8_t> input;
        std::vector<uint8_t> stream;
    };
    const TCase cases[] = {
        {"empty", {}, {}},
        {"one literal", Bytes("A"), {0xE6, 0x80}},
        {"three literals", Bytes("abc"), {0xF6, 0xFB, 0xBD, 0xE0}},
        {"200 spaces", std::vector<uint8_t>(200, 0x20), {0xC5, 0x1D, 0xE2, 0x80, 0x30, 0x80, 0x27, 0x40, 0x00}},
        // The match of 60 at offset 59 over the spaces in front of the
        // first cell, and nothing else.
        {"60 spaces", std::vector<uint8_t>(60, 0x20),
         TLzhStreamBuilder()
             .Match(60, "000"
                        "111011")
             .Stream()},
        // Offset 0: the last 'y' repeats; length clamped to the 3 bytes left.
        {"offset 0", Bytes("xyyyy"),
         TLzhStreamBuilder()
             .Literals(Bytes("xy"))
             .Match(3, "000"
                       "000000")
             .Stream()},
        {"offset 64", Concat(Distinct(65), Distinct(3)),
         TLzhStreamBuilder()
             .Literals(Distinct(65))
             .Match(3, "0010"
                       "000000")
             .Stream()},
        // A remainder of two bytes goes as literals.
        {"short remainder", Concat(Distinct(65), Distinct(2)),
         TLzhStreamBuilder().Literals(Concat(Distinct(65), Distinct(2))).Stream()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompressLzhUnbudgeted(c.input), c.stream) << c.what;
    }
}

// Streams fixed from the compressor (tests/fixtures/lzh/NAME.lzh of
// NAME.bin): text, binary-like data, and matches 4000 bytes back across the
// wrapping 4096-cell window. They pin the compressor's choices, which no
// round trip sees; each also expands back to its source.
TEST(LzhCompress, GoldenStreams)
{
    for (const char* name : {"text", "binary", "window"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> source = ReadFixture(std::string("lzh/") + name + ".bin");
        const std::vector<uint8_t> golden = ReadFixture(std::string("lzh/") + name + ".lzh");
        ASSERT_FALSE(source.empty());
        const std::vector<uint8_t> stream = CompressLzhUnbudgeted(source);
        ASSERT_EQ(stream.size(), golden.size());
        EXPECT_TRUE(stream == golden) << "the stream differs first at byte "
                                      << std::mismatch(stream.begin(), stream.end(), golden.begin()).first -
                                             stream.begin();
        EXPECT_TRUE(Expand(golden, static_cast<int32_t>(source.size())) == source);
    }
}

TEST(LzhCompress, EqualLengthsCodeTheNearestMatch)
{
    // At the third "abc" both earlier ones match 3 bytes and lie on the
    // descent; the nearer one (offset 3) is coded, not the one at offset 7.
    const std::vector<uint8_t> expected = TLzhStreamBuilder()
                                              .Literals(Bytes("abcX"))
                                              .Match(3, "000"
                                                        "000011")
                                              .Literal('Y')
                                              .Match(3, "000"
                                                        "000011")
                                              .Literal('Z')
                                              .Stream();
    EXPECT_EQ(CompressLzhUnbudgeted(Bytes("abcXabcYabcZ")), expected);
}

TEST(LzhCompress, OutputBudgetStopsAStreamLongerThanItsSource)
{
    // "abc" needs four stream bytes; the budget in compression is the
    // source size, so the fourth byte raises.
    const std::vector<uint8_t> random = [] {
        std::mt19937 rng(7);
        std::vector<uint8_t> v(5000);
        for (auto& b : v) b = static_cast<uint8_t>(rng());
        return v;
    }();
    for (const auto& input : {Bytes("abc"), Bytes("A"), random}) {
        try {
            Compress(input);
            ADD_FAILURE() << "no exception for " << input.size() << " bytes";
        } catch (const EUnableToCompress& e) {
            EXPECT_STREQ(e.what(), "Could not compress data");
        }
    }
}

TEST(LzhCompress, SameInputSameStream)
{
    // Short inputs leave window cells unwritten that key comparisons read;
    // they hold fixed content, so repeated runs agree (valgrind checks that
    // nothing undefined is read).
    for (const auto& input : {Bytes("ab"), Bytes("abab"), Bytes("aaaaaaa\0\0\0aaa"), std::vector<uint8_t>(10, 0)}) {
        const std::vector<uint8_t> first = CompressLzhUnbudgeted(input);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(CompressLzhUnbudgeted(input), first);
        EXPECT_EQ(Expand(first, static_cast<int32_t>(input.size())), input);
    }
}

// --- round trips -------------------------------------------------------------------

// Words of the text inputs.
const char* const kWords[] = {"the ",       "setup ", "program ", "copies ", "files ", "into ", "a ",
                              "directory ", "and ",   "checks ",  "each ",   "entry",  ".\r\n", ", "};

std::vector<uint8_t> Text(size_t size, uint32_t seed) { return TextLike(size, seed, kWords); }

std::vector<uint8_t> Runs(size_t size)
{
    std::vector<uint8_t> out;
    for (uint32_t i = 0; out.size() < size; ++i)
        out.insert(out.end(), 1 + (i * 37) % 200, static_cast<uint8_t>(i * 11));
    out.resize(size);
    return out;
}

struct TRoundTrip {
    const char* what;
    std::vector<uint8_t> input;
    bool shrinks;  // text and runs must come out smaller than half
};

class LzhRoundTrip : public ::testing::TestWithParam<int> {};

const std::vector<TRoundTrip>& RoundTrips()
{
    static const std::vector<TRoundTrip> cases = {
        {"empty", {}, false},
        {"1 byte", Text(1, 1), false},
        {"2 bytes", Text(2, 1), false},
        {"59 bytes", Text(59, 1), false},
        {"60 bytes", Text(60, 1), false},
        {"61 bytes", Text(61, 1), false},
        {"119 bytes", Text(119, 2), false},
        {"zeros", std::vector<uint8_t>(5000, 0), true},
        {"spaces", std::vector<uint8_t>(9000, 0x20), true},
        {"runs", Runs(40000), true},
        {"text", Text(50000, 3), true},
        // Wraps the window about 75 times.
        {"long text", Text(300000, 4), true},
        // Over 32455 symbols, nearly all literals: the tree is rebuilt.
        {"random", RandomBytes(70000, 5), false},
        // Every byte value, in a pattern with matches at many distances.
        {"all bytes",
         [] {
             std::vector<uint8_t> v;
             for (uint32_t i = 0; i < 60000; ++i) v.push_back(static_cast<uint8_t>((i * i) >> (i % 5)));
             return v;
         }(),
         false},
    };
    return cases;
}

TEST_P(LzhRoundTrip, CompressThenExpand)
{
    const TRoundTrip& c = RoundTrips()[static_cast<size_t>(GetParam())];
    const uint32_t checksum = ChecksumOf(c.input.data(), c.input.size());
    TZKInstCompress component;
    // Room for streams longer than their source (short or random inputs).
    component.SetCompressMargin(-static_cast<int32_t>(c.input.size() / 2 + 16));
    uint32_t compressSum = 0;
    const std::vector<uint8_t> stream = Compress(c.input, &compressSum, component);
    EXPECT_EQ(compressSum, checksum);
    if (c.shrinks) {
        EXPECT_LT(stream.size(), c.input.size() / 2);
    }
    EXPECT_EQ(stream, CompressLzhUnbudgeted(c.input));

    uint32_t expandSum = 0;
    const std::vector<uint8_t> expanded = Expand(stream, static_cast<int32_t>(c.input.size()), &expandSum);
    EXPECT_EQ(expanded, c.input);
    EXPECT_EQ(expandSum, checksum);
}

INSTANTIATE_TEST_SUITE_P(Inputs, LzhRoundTrip, ::testing::Range(0, static_cast<int>(RoundTrips().size())),
                         [](const ::testing::TestParamInfo<int>& caseInfo) {
                             std::string name = RoundTrips()[static_cast<size_t>(caseInfo.param)].what;
                             for (auto& ch : name) {
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST(LzhKeyed, KeyedStreamExpandsWithKeyedInput)
{
    const std::vector<uint8_t> input = Text(20000, 9);
    for (int32_t key : {0x5A3C9E17, -123456789}) {
        TZKInstCompress keyed;
        keyed.SetKey(key);
        uint32_t compressSum = 0;
        const std::vector<uint8_t> stream = Compress(input, &compressSum, keyed);
        const std::vector<uint8_t> plain = Compress(input);
        ASSERT_EQ(stream.size(), plain.size());
        // The key stream combines each stream byte with the Key's bytes,
        // least significant first.
        for (size_t i = 0; i < stream.size(); ++i) {
            const uint8_t k = static_cast<uint8_t>(static_cast<uint32_t>(key) >> (8 * (i % 4)));
            ASSERT_EQ(stream[i], plain[i] ^ k) << "byte " << i;
        }
        uint32_t expandSum = 0;
        EXPECT_EQ(Expand(stream, static_cast<int32_t>(input.size()), &expandSum, keyed, true), input);
        EXPECT_EQ(expandSum, compressSum);
        EXPECT_EQ(expandSum, ChecksumOf(input.data(), input.size()));
    }
}

}  // namespace
