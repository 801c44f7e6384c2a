// LH5 compressor through the codec engine: exact streams, the items the
// match finder and the lazy rule choose, source reads at the window's fills
// and slides, the output budget, round trips through the expander, keyed
// archive entries, and the LHA tools as independent readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "instcompress/ArchiveWriter.h"
#include "instcompress/CodecCompress.h"
#include "support/CodecRun.h"
#include "support/Lh5StreamWalk.h"
#include "support/LhaLevel0.h"
#include "support/ScratchDirectory.h"
#include "support/TestData.h"
#include "support/Tools.h"

using namespace zki;

namespace {

using TBytes = std::vector<uint8_t>;

// A source stream that counts its reads. Each byte-source call after the
// stream's end makes one more (empty) read while the source size claims
// more bytes, which shows how often the compressor calls the byte source.
class TCountingSource final : public TStream {
public:
    explicit TCountingSource(const TBytes& bytes) : bytes_(bytes) {}
    int32_t Read(void* buffer, int32_t count) override
    {
        ++reads;
        const size_t n = std::min(static_cast<size_t>(count), bytes_.size() - at_);
        std::copy_n(bytes_.data() + at_, n, static_cast<uint8_t*>(buffer));
        at_ += n;
        return static_cast<int32_t>(n);
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(at_); }
    int reads = 0;

private:
    const TBytes& bytes_;
    size_t at_ = 0;
};

constexpr int32_t kNoBudget = -(1 << 24);  // a CompressMargin that lifts the output budget

struct TCompressed {
    TBytes stream;
    uint32_t sum = 0;
    int reads = 0;
};

TCompressed Compress(const TBytes& data, int32_t margin = kNoBudget, int32_t sourceSize = -1)
{
    TZKInstCompress component;
    component.SetCompressMargin(margin);
    TCountingSource source(data);
    TMemoryStream sink;
    TCompressed out;
    out.sum = RunCodec({.Codecs = kCompressors,
                        .Settings = component,
                        .Sink = sink,
                        .Source = source,
                        .SourceSize = sourceSize < 0 ? static_cast<int32_t>(data.size()) : sourceSize,
                        .Method = kMethodLH5})
                  .Sum;
    out.stream = sink.Bytes();
    out.reads = source.reads;
    return out;
}

TBytes Expand(const TBytes& stream, size_t count)
{
    return RunCodecOnBytes(kMethodLH5, TCodecDirection::Expand, stream, static_cast<int32_t>(count)).bytes;
}

std::vector<TLh5WalkItem> ItemsOf(const TLh5Walk& walk)
{
    std::vector<TLh5WalkItem> items;
    for (const auto& block : walk.blocks) items.insert(items.end(), block.items.begin(), block.items.end());
    return items;
}

// --- inputs ---------------------------------------------------------------

// Words of the text inputs.
const char* const kWords[] = {"the ",    "archive ", "entry ", "window ",    "of ",      "and ", "code ",
                              "length ", "block ",   "match ", "installer ", "package ", "\n",   ", "};

TBytes Text(size_t size, uint32_t seed) { return TextLike(size, seed, kWords); }

// Records, opcodes, noise, zero runs and copies from all distances (a little
// beyond the window), like a program image.
constexpr TBinaryLikeShape kBinaryShape {
    .copiesAfter = 300, .maxDistance = 8200, .copyLengthSpan = 300, .zeroRunSpan = 300};

TBytes Binary(size_t size, uint32_t seed) { return BinaryLike(size, seed, kBinaryShape); }

// Random bytes in which no three consecutive bytes occur twice, not even
// across the end and the start.
TBytes UniqueTrigrams(size_t size)
{
    for (uint32_t seed = 1;; ++seed) {
        const TBytes s = RandomBytes(size, seed);
        std::vector<uint32_t> trigrams;
        for (size_t i = 0; i < size; ++i) {
            trigrams.push_back(s[i] << 16 | s[(i + 1) % size] << 8 | s[(i + 2) % size]);
        }
        std::sort(trigrams.begin(), trigrams.end());
        if (std::adjacent_find(trigrams.begin(), trigrams.end()) == trigrams.end()) return s;
    }
}

TBytes Periodic(size_t size, size_t period, uint32_t seed)
{
    const TBytes unit = RandomBytes(period, seed);
    TBytes out(size);
    for (size_t i = 0; i < size; ++i) out[i] = unit[i % period];
    return out;
}

TBytes Repeat(const TBytes& unit, int times)
{
    TBytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

TBytes Concat(TBytes a, const TBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Checks a stream three ways: the plain walk (exact length, zero padding,
// the bytes), the codec's expander, and the sum the compressor reported.
void ExpectRoundTrip(const TBytes& data, const TCompressed& c)
{
    if (data.empty()) {
        EXPECT_TRUE(c.stream.empty());
        return;
    }
    const TLh5Walk walk = WalkLh5Stream(c.stream, data.size());
    EXPECT_TRUE(walk.expanded == data) << "walk differs";
    EXPECT_EQ((walk.bitsUsed + 7) / 8, c.stream.size());
    EXPECT_TRUE(walk.paddingIsZero);
    for (const auto& block : walk.blocks) EXPECT_NE(block.count, 0);
    EXPECT_TRUE(Expand(c.stream, data.size()) == data) << "expander differs";
    EXPECT_EQ(c.sum, ChecksumOf(data.data(), data.size()));
}

// --- exact streams and the budget -------------------------------------------

TEST(Lh5Compress, ExactStreams)
{
    // One literal 'A' in a single-code block.
    EXPECT_EQ(Compress({0x41}).stream, (TBytes {0x00, 0x01, 0x00, 0x00, 0x04, 0x10, 0x00}));
    // "abc": three literals with lengths 2, 1, 2.
    EXPECT_EQ(Compress({'a', 'b', 'c'}).stream, (TBytes {0x00, 0x03, 0x28, 0x08, 0x44, 0xC9, 0x13, 0x58, 0x02, 0x60}));
}

TEST(Lh5Compress, StreamLongerThanItsSourceIsRefused)
{
    // With CompressMargin 0 the budget is the source size.
    for (const TBytes& data : {TBytes {0x41}, TBytes {'a', 'b', 'c'}, RandomBytes(10, 1)}) {
        EXPECT_THROW(Compress(data, 0), EUnableToCompress);
    }
    // Random data fills the output buffer first: only whole 8192-byte blocks
    // reach the sink before the failure.
    const TBytes data = RandomBytes(100000, 2);
    TZKInstCompress component;
    TMemoryStream source(data);
    TMemoryStream sink;
    try {
        RunCodec({.Codecs = kCompressors,
                  .Settings = component,
                  .Sink = sink,
                  .Source = source,
                  .SourceSize = static_cast<int32_t>(data.size()),
                  .Method = kMethodLH5});
        ADD_FAILURE() << "no EUnableToCompress";
    } catch (const EUnableToCompress& e) {
        EXPECT_STREQ(e.what(), "Could not compress data");
    }
    EXPECT_EQ(sink.Bytes().size() % 8192, 0u);
    EXPECT_LT(sink.Bytes().size(), data.size());
    // A margin leaves room: the stream just fits or just does not.
    const TCompressed fits = Compress(Text(20000, 3));
    const int32_t spare = static_cast<int32_t>(20000 - fits.stream.size());
    EXPECT_EQ(Compress(Text(20000, 3), spare).stream, fits.stream);
    EXPECT_THROW(Compress(Text(20000, 3), spare + 1), EUnableToCompress);
}

// --- the items chosen --------------------------------------------------------

TEST(Lh5Compress, ChosenItems)
{
    const TBytes unique300 = UniqueTrigrams(300);
    std::vector<TLh5WalkItem> longRun {{0x5A, 0}};
    for (int i = 0; i < 390; ++i) longRun.push_back({509, 0});
    longRun.push_back({159 + 253, 0});
    std::vector<TLh5WalkItem> twice;
    for (uint8_t b : unique300) twice.push_back({b, 0});
    twice.push_back({509, 299});
    twice.push_back({44 + 253, 299});

    struct TItemsCase {
        const char* what;
        TBytes data;
        std::vector<TLh5WalkItem> items;
    };
    const TItemsCase cases[] = {
        {"ten bytes 0x61", TBytes(10, 0x61), {{0x61, 0}, {9 + 253, 0}}},
        {"100000 bytes of one value", TBytes(100000, 0x5A), longRun},
        {"a 300-byte string twice", Repeat(unique300, 2), twice},
        // The lazy rule: the second "abc" matches 3 bytes, but "bcde" one
        // step later matches 4, so 'a' goes out as a literal first.
        {"lazy: a longer match one step later",
         TBytes {'a', 'b', 'c', 'X', 'b', 'c', 'd', 'e', 'Y', 'a', 'b', 'c', 'd', 'e'},
         {{'a', 0},
          {'b', 0},
          {'c', 0},
          {'X', 0},
          {'b', 0},
          {'c', 0},
          {'d', 0},
          {'e', 0},
          {'Y', 0},
          {'a', 0},
          {4 + 253, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TCompressed out = Compress(c.data);
        const TLh5Walk walk = WalkLh5Stream(out.stream, c.data.size());
        const std::vector<TLh5WalkItem> items = ItemsOf(walk);
        ASSERT_EQ(items.size(), c.items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].symbol, c.items[i].symbol) << "item " << i;
            EXPECT_EQ(items[i].offset, c.items[i].offset) << "item " << i;
        }
        ExpectRoundTrip(c.data, out);
    }
}

TEST(Lh5Compress, ReachOfTheWindow)
{
    // Period 8191: matches at distance 8191 (offset 8190), the farthest.
    {
        const TBytes data = Periodic(40000, 8191, 5);
        const TCompressed out = Compress(data);
        const std::vector<TLh5WalkItem> items = ItemsOf(WalkLh5Stream(out.stream, data.size()));
        size_t farMatches = 0, covered = 0;
        for (const auto& item : items) {
            if (item.symbol < 256) continue;
            EXPECT_LE(item.offset, 8190);
            if (item.offset == 8190) {
                ++farMatches;
                covered += item.symbol - 253u;
            }
        }
        EXPECT_GT(farMatches, 0u);
        EXPECT_GT(covered, 40000u - 8191 - 600);  // nearly everything after the first period
        ExpectRoundTrip(data, out);
    }
    // Period 8192: the copy 8192 back has left the window.
    {
        const TBytes data = Periodic(40000, 8192, 6);
        const TCompressed out = Compress(data);
        for (const auto& item : ItemsOf(WalkLh5Stream(out.stream, data.size()))) {
            if (item.symbol >= 256) {
                EXPECT_LE(item.offset, 8190);
            }
        }
        ExpectRoundTrip(data, out);
    }
}

// The byte source is called 8192 times by the first fill, and at each slide
// until it reports the end. A source size above the stream's real length
// makes every call past the end one more (empty) read of the stream.
TEST(Lh5Compress, SourceCallsAtFillsAndSlides)
{
    struct TReadsCase {
        const char* what;
        size_t size;
        int reads;
    };
    const TReadsCase cases[] = {
        {"empty: 8192 calls", 0, 8192},
        {"7935 bytes: 257 calls past the end, no slide", 7935, 1 + 257},
        {"7936 bytes: the slide after the last byte calls once more", 7936, 1 + 256 + 1},
        {"8192 bytes: the slide's refill ends at its first call", 8192, 1 + 1},
        {"8193 bytes", 8193, 2 + 1},
        {"16128 bytes: the second slide after the last byte", 16128, 2 + 1 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TBytes data = Text(c.size, 7);
        const TCompressed out = Compress(data, kNoBudget, static_cast<int32_t>(c.size) + 100000);
        EXPECT_EQ(out.reads, c.reads);
        ExpectRoundTrip(data, out);
    }
    // A source size of 0 reads nothing and writes nothing.
    const TCompressed none = Compress({}, kNoBudget, 0);
    EXPECT_EQ(none.reads, 0);
    EXPECT_TRUE(none.stream.empty());
    EXPECT_EQ(none.sum, 0u);
}

// A progress handler that cancels ends the input; the stream is completed
// for the bytes taken so far.
TEST(Lh5Compress, CancelEndsTheStreamEarly)
{
    const TBytes data = Text(30000, 8);
    TZKInstCompress component;
    component.SetCompressMargin(kNoBudget);
    int calls = 0;
    component.SetOnShowProgress([&calls](int32_t& percent) {
        if (++calls == 2) percent = -1;
    });
    TMemoryStream source(data);
    TMemoryStream sink;
    RunCodec({.Codecs = kCompressors,
              .Settings = component,
              .Sink = sink,
              .Source = source,
              .SourceSize = static_cast<int32_t>(data.size()),
              .Method = kMethodLH5});
    const TBytes first(data.begin(), data.begin() + 8192);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(Expand(sink.Bytes(), first.size()) == first);
    EXPECT_TRUE(WalkLh5Stream(sink.Bytes(), first.size()).expanded == first);
}

// --- round trips ---------------------------------------------------------------

TEST(Lh5Compress, RoundTrips)
{
    struct TTripCase {
        std::string what;
        TBytes data;
    };
    std::vector<TTripCase> cases = {
        {"two bytes", {1, 2}},
        {"spaces match into the initial window", TBytes(300, 0x20)},
        {"text", Text(120000, 11)},
        {"binary", Binary(200000, 12)},
        {"random", RandomBytes(70000, 13)},
        {"zeros", TBytes(70000, 0)},
        {"long runs of changing values",
         [] {
             TBytes b;
             for (int v = 0; b.size() < 150000; ++v) b.insert(b.end(), 100 + (v * 37) % 2000, static_cast<uint8_t>(v));
             return b;
         }()},
        {"all byte values, then again", Repeat(RandomBytes(256, 14), 40)},
        {"random then its copy",
         [] {
             const TBytes r = RandomBytes(5000, 15);
             return Concat(Concat(r, Text(3000, 16)), r);
         }()},
        // Blocks ended by a full buffer: all literals (14544 a block) and
        // all long matches.
        {"random over three blocks", RandomBytes(14544 * 3 + 1, 17)},
        {"period 3 over several blocks", Periodic(2000000, 3, 18)},
    };
    for (size_t size : {3u,    255u,  256u,   257u,   7935u,  7936u,  7937u,  8191u,  8192u,  8193u, 8447u,
                        8448u, 8449u, 16127u, 16128u, 16129u, 16383u, 16384u, 16385u, 24320u, 24321u}) {
        cases.push_back({"text of " + std::to_string(size), Text(size, static_cast<uint32_t>(size))});
        cases.push_back({"binary of " + std::to_string(size), Binary(size, static_cast<uint32_t>(size))});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TCompressed out = Compress(c.data);
        ExpectRoundTrip(c.data, out);
    }
}

TEST(Lh5Compress, SameInputSameStream)
{
    const TBytes data = Binary(50000, 19);
    EXPECT_EQ(Compress(data).stream, Compress(data).stream);
}

// --- keyed archive entries ----------------------------------------------------------

TEST(Lh5Compress, KeyedEntryRoundTripThroughAnArchive)
{
    const TScratchDirectory scratch("lh5compress");
    const std::string dir = scratch.Root().string();
    const std::string path = dir + "/keyed.zki";
    const TBytes text = Text(60000, 21);
    const TBytes binary = Binary(40000, 22);
    for (int32_t key : {0, 0x1234ABCD, -7}) {
        SCOPED_TRACE(key);
        TZKInstCompress settings;
        settings.SetKey(key);
        const TPreparedEntry a = PrepareEntry(settings, "docs\\text.txt", text.data(),
                                              static_cast<int32_t>(text.size()), kMethodLH5, 0x5A210000u);
        const TPreparedEntry b = PrepareEntry(settings, "bin\\prog.exe", binary.data(),
                                              static_cast<int32_t>(binary.size()), kMethodLH5, 0x5A210000u);
        EXPECT_EQ(a.Header.Method, kMethodLH5);
        EXPECT_EQ(b.Header.Method, kMethodLH5);
        EXPECT_LT(a.Header.CompressedSize, a.Header.ExpandedSize);
        EXPECT_EQ(a.Header.KeyFlag != 0, key != 0);
        {
            TFileStream file(path, TFileMode::CreateExclusive);
            TArchiveWriter writer(file, settings);
            writer.Add(a);
            writer.Add(b);
            writer.Finish();
        }
        for (const auto& [name, expected] :
             {std::pair {"docs\\text.txt", &text}, std::pair {"bin\\prog.exe", &binary}}) {
            TZKInstCompress reader;
            reader.SetKey(key);
            TMemoryStream dest;
            reader.ExtractFile(path, dest, name);
            EXPECT_TRUE(dest.Bytes() == *expected) << name;
        }
        if (key != 0) {
            TZKInstCompress wrongKey;
            wrongKey.SetKey(key ^ 0x01000000);
            TMemoryStream dest;
            EXPECT_ANY_THROW(wrongKey.ExtractFile(path, dest, "docs\\text.txt"));
        }
    }
    std::remove(path.c_str());
}

// Random data does not shrink: the writer falls back to storing it.
TEST(Lh5Compress, IncompressibleEntryIsStored)
{
    TZKInstCompress settings;
    const TBytes data = RandomBytes(20000, 23);
    const TPreparedEntry e =
        PrepareEntry(settings, "noise.bin", data.data(), static_cast<int32_t>(data.size()), kMethodLH5, 0x5A210000u);
    EXPECT_EQ(e.Header.Method, kMethodNON);
    EXPECT_TRUE(e.Stored == data);
}

// --- the LHA tools as independent readers --------------------------------------------

// lhasa and jlha read every stream. bsdtar refuses a block whose
// length-alphabet section is in the single-code form (lhasa and jlha read
// it, and the format allows it); our compressor writes that form only for
// blocks of one distinct symbol or of equal, adjacent symbol lengths, so
// bsdtar is asked only about the other streams.
TEST(Lh5Compress, LhaToolsReadOurStreams)
{
    ASSERT_TRUE(ToolAvailable("lhasa")) << ToolMissingMessage("lhasa", "lhasa");
    ASSERT_TRUE(ToolAvailable("jlha")) << ToolMissingMessage("jlha", "jlha-utils");
    ASSERT_TRUE(ToolAvailable("bsdtar")) << ToolMissingMessage("bsdtar", "libarchive-tools");
    struct TToolCase {
        const char* what;
        TBytes data;
    };
    const TToolCase cases[] = {
        {"one byte", {0x41}},
        {"abc", {'a', 'b', 'c'}},
        {"bytes 0 and 1: single-code length section", {0, 1}},
        {"ten bytes 0x61", TBytes(10, 0x61)},
        {"one value, 100000 times", TBytes(100000, 0x5A)},
        {"text over many blocks and slides", Text(300000, 31)},
        {"binary", Binary(200000, 32)},
        {"random, long codes", RandomBytes(60000, 33)},
        {"period 8191", Periodic(30000, 8191, 34)},
        {"exactly 8192", Text(8192, 35)},
    };
    const TScratchDirectory scratch("lh5compress");
    const std::string dir = scratch.Root().string();
    int bsdtarAsked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TCompressed out = Compress(c.data);
        WriteWholeFile(dir + "/a.lzh", MakeLhaLevel0("-lh5-", "data.bin", out.stream, c.data));
        const TLhasaRead lhasa = LhasaTestAndExtract(dir, "a.lzh");
        EXPECT_EQ(lhasa.testStatus, 0) << "lhasa t failed; its output is in " << dir << "/test.log";
        EXPECT_EQ(lhasa.extractStatus, 0);
        EXPECT_TRUE(lhasa.extracted == c.data) << "lhasa differs";

        EXPECT_EQ(Shell("cd '" + dir + "' && jlha tq a.lzh >jtest.log 2>&1"), 0)
            << "jlha t failed; its output is in " << dir << "/jtest.log";
        EXPECT_EQ(Shell("cd '" + dir + "' && rm -rf x && mkdir x && cd x && jlha xq ../a.lzh >/dev/null 2>&1"), 0);
        EXPECT_TRUE(ReadFileBytes(dir + "/x/data.bin") == c.data) << "jlha differs";

        const TLh5Walk walk = WalkLh5Stream(out.stream, c.data.size());
        const bool singleCodeLengths = std::any_of(walk.blocks.begin(), walk.blocks.end(),
                                                   [](const TLh5WalkBlock& b) { return b.lengthSection.count == 0; });
        if (singleCodeLengths) continue;
        ++bsdtarAsked;
        EXPECT_EQ(Shell("cd '" + dir + "' && bsdtar -xOf a.lzh >bsdtar.out 2>bsdtar.log"), 0)
            << "bsdtar failed; see " << dir << "/bsdtar.log";
        EXPECT_TRUE(ReadFileBytes(dir + "/bsdtar.out") == c.data) << "bsdtar differs";
    }
    EXPECT_EQ(bsdtarAsked, 8);
}

}  // namespace
