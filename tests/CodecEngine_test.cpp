// The codec engine: byte source and sink buffering, key stream, sums,
// output budget, progress and cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "instcompress/CodecCompress.h"

using namespace zki;

namespace {

// A memory stream that counts the transfers made on it.
class TCountingStream final : public TStream {
public:
    // Wraps a memory stream and records each transfer made on it, so the tests can check how many
    // reads a run issues and how large each block write is, not only which bytes end up in the
    // stream.
    explicit TCountingStream(std::vector<uint8_t> bytes = {}) : inner_(std::move(bytes)) {}
    int32_t Read(void* buffer, int32_t count) override
    {
        // Counted before delegating, so a read that returns nothing still counts; the test of a
        // source that ends early relies on this.
        ++reads;
        return inner_.Read(buffer, count);
    }
    int32_t Write(const void* buffer, int32_t count) override
    {
        // Records the count asked for, which for a full block is 8192, so the lists of write sizes
        // in the sink tests match block boundaries.
        writes.push_back(count);
        return inner_.Write(buffer, count);
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return inner_.Seek(offset, origin); }
    const std::vector<uint8_t>& Bytes() const { return inner_.Bytes(); }

    int reads = 0;
    std::vector<int32_t> writes;

private:
    TMemoryStream inner_;
};

// Seven is odd, so any 256 consecutive values are all different (v[0] = 3, v[1] = 10, v[37] = 262
// mod 256 = 6); a byte that is lost, repeated or moved shows up in the comparisons.
std::vector<uint8_t> Iota(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

TEST(ProgressPercent, Values)
{
    // Each expected value is the integer quotient rounded down, e.g. 8192 * 100 / 250000 = 3.27
    // gives 3; the cases at INT32_MAX only pass if the computation avoids 32-bit overflow.
    struct {
        int32_t done, total, percent;
    } const cases[] = {
        {50000, 100000, 50},  // done times 100, then divided
        {50000, 100001, 50},  // total divided by 100 first
        {8192, 250000, 3},   {150, 150, 100},
        {0, 10, 0},          {INT32_MAX, INT32_MAX, 100},  // no overflow for the largest entry
    };
    for (const auto& c : cases) EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

TEST(ByteSource, EmptySourceReadsNothingAndCallsNoHandler)
{
    // With a source size of 0 the run never touches the stream, even though it holds three bytes:
    // the first request returns 0 with the end flag set, and no progress handler is called.
    TZKInstCompress component;
    int calls = 0;
    component.SetOnShowProgress([&](int32_t&) { ++calls; });
    TCountingStream source({1, 2, 3});
    TCountingStream sink;
    // Fields left out of the designated initializer keep their defaults, so this run is not keyed
    // and has no method or output limit of its own.
    TCodecRun run({.Codecs = kExpanders, .Settings = component, .Sink = sink, .Source = source, .SourceSize = 0});
    EXPECT_EQ(run.GetSourceByte(), 0);
    EXPECT_TRUE(run.EndOfSource);
    EXPECT_EQ(source.reads, 0);
    EXPECT_EQ(calls, 0);
}

TEST(ByteSource, ExactBlockIsOneReadAndOneProgressCall)
{
    // 8192 bytes are exactly one block, so a single read fills the buffer and a single progress
    // call reports 100; the request after the last byte sets the end flag without issuing another
    // read.
    TZKInstCompress component;
    std::vector<int32_t> seen;
    component.SetOnShowProgress([&](int32_t& p) { seen.push_back(p); });
    const auto data = Iota(8192);
    TCountingStream source(data);
    TCountingStream sink;
    TCodecRun run({.Codecs = kExpanders, .Settings = component, .Sink = sink, .Source = source, .SourceSize = 8192});
    for (size_t i = 0; i < data.size(); ++i) {
        ASSERT_EQ(run.GetSourceByte(), data[i]);
        ASSERT_FALSE(run.EndOfSource);
    }
    EXPECT_EQ(run.GetSourceByte(), 0);
    EXPECT_TRUE(run.EndOfSource);
    EXPECT_EQ(source.reads, 1);
    EXPECT_EQ(seen, std::vector<int32_t>({100}));
    // The sum is the plain unsigned total of the bytes delivered; the sum of this unkeyed run's
    // output is compared against it.
    EXPECT_EQ(run.SourceSum(), std::accumulate(data.begin(), data.end(), 0u));
}

TEST(ByteSource, ProgressRisesPerBlockAndReadsStopAtTheSourceSize)
{
    TZKInstCompress component;
    std::vector<int32_t> seen;
    component.SetOnShowProgress([&](int32_t& p) { seen.push_back(p); });
    const auto data = Iota(20000);
    TCountingStream source(data);  // the stream holds more than the source size
    TCountingStream sink;
    // 16484 bytes split into reads of 8192, 8192 and 100. The progress after each read is 8192 *
    // 100 / 16484 = 49, then 1638400 / 16484 = 99, then 100. The stream's 3516 bytes past the
    // source size are never read.
    TCodecRun run(
        {.Codecs = kExpanders, .Settings = component, .Sink = sink, .Source = source, .SourceSize = 16384 + 100});
    int delivered = 0;
    for (;;) {
        run.GetSourceByte();
        if (run.EndOfSource) break;
        ++delivered;
    }
    EXPECT_EQ(delivered, 16484);
    EXPECT_EQ(seen, std::vector<int32_t>({49, 99, 100}));
    EXPECT_EQ(source.reads, 3);
}

TEST(ByteSource, StreamEndingEarlyRetriesOneReadPerCall)
{
    TZKInstCompress component;
    TCountingStream source(Iota(10));
    TCountingStream sink;
    // The stream holds 10 bytes but the run expects 100. The first read returns all 10; each later
    // request then issues one more read, which returns nothing, so two extra requests bring the
    // count to 3.
    TCodecRun run({.Codecs = kExpanders, .Settings = component, .Sink = sink, .Source = source, .SourceSize = 100});
    for (int i = 0; i < 10; ++i) run.GetSourceByte();
    EXPECT_EQ(source.reads, 1);
    run.GetSourceByte();
    run.GetSourceByte();
    EXPECT_TRUE(run.EndOfSource);
    EXPECT_EQ(source.reads, 3);
}

TEST(ByteSource, CancelEndsInputButKeepsTheChunk)
{
    TZKInstCompress component;
    // A handler that sets the percent to -1 cancels the run. The first request still reads the
    // three bytes, but it returns 0 with the end flag set.
    component.SetOnShowProgress([](int32_t& p) { p = -1; });
    TCountingStream source({5, 6, 7});
    TCountingStream sink;
    TCodecRun run({.Codecs = kExpanders, .Settings = component, .Sink = sink, .Source = source, .SourceSize = 3});
    EXPECT_EQ(run.GetSourceByte(), 0);
    EXPECT_TRUE(run.EndOfSource);
    // The chunk stays buffered: its bytes come out while the flag stays set.
    EXPECT_EQ(run.GetSourceByte(), 5);
    EXPECT_TRUE(run.EndOfSource);
    EXPECT_EQ(run.GetSourceByte(), 6);
    EXPECT_EQ(run.GetSourceByte(), 7);
    EXPECT_EQ(run.GetSourceByte(), 0);
    EXPECT_TRUE(run.EndOfSource);
}

TEST(ByteSource, CancelledRunLengthExpansionPutsNothing)
{
    // The same cancelling handler during RLE expansion stops the run before any output is
    // produced: nothing reaches the sink, and the sum and written count stay 0.
    TZKInstCompress component;
    component.SetOnShowProgress([](int32_t& p) { p = -1; });
    TMemoryStream source(std::vector<uint8_t> {0x41, 0x42});
    TMemoryStream sink;
    const TCodecResult result = RunCodec({.Codecs = kExpanders,
                                          .Settings = component,
                                          .Sink = sink,
                                          .Source = source,
                                          .SourceSize = 2,
                                          .ExpandedSize = 2,
                                          .Method = kMethodRLE});
    EXPECT_TRUE(sink.Bytes().empty());
    EXPECT_EQ(result.Sum, 0u);
    EXPECT_EQ(result.Written, 0);
}

TEST(KeyStream, KeyedInputCyclesKeyBytesAndSumsStoredBytes)
{
    TZKInstCompress component;
    // The key bytes are applied low byte first, D4, C3, B2, A1, and then repeat. Stored zero bytes
    // therefore come out as the bare key bytes, and byte 4 is XORed with D4 again.
    component.SetKey(static_cast<int32_t>(0xA1B2C3D4u));
    const std::vector<uint8_t> stored = {0x00, 0x00, 0x00, 0x00, 0x10, 0xFF};
    TMemoryStream source(stored);
    TMemoryStream sink;
    TCodecRun run({.Codecs = kExpanders,
                   .Settings = component,
                   .Sink = sink,
                   .Source = source,
                   .SourceSize = 6,
                   .KeyedInput = true});
    std::vector<uint8_t> got;
    for (int i = 0; i < 6; ++i) got.push_back(run.GetSourceByte());
    EXPECT_EQ(got, std::vector<uint8_t>({0xD4, 0xC3, 0xB2, 0xA1, 0x10 ^ 0xD4, 0xFF ^ 0xC3}));
    // The sum is taken over the stored bytes before keying, so the four zeros add nothing and the
    // total is 0x10 + 0xFF.
    EXPECT_EQ(run.SourceSum(), 0x10u + 0xFFu);
}

TEST(KeyStream, KeyedInputNeedsTheRequestAndANonzeroKey)
{
    struct {
        int32_t key;
        bool requested;
        uint8_t expected;
    } const cases[] = {{0x55, true, 0x0F ^ 0x55}, {0x55, false, 0x0F}, {0, true, 0x0F}};
    for (const auto& c : cases) {
        TZKInstCompress component;
        component.SetKey(c.key);
        TMemoryStream source(std::vector<uint8_t> {0x0F});
        TMemoryStream sink;
        TCodecRun run({.Codecs = kExpanders,
                       .Settings = component,
                       .Sink = sink,
                       .Source = source,
                       .SourceSize = 1,
                       .KeyedInput = c.requested});
        EXPECT_EQ(run.GetSourceByte(), c.expected) << c.key << " " << c.requested;
    }
}

TEST(KeyStream, KeyedOutputSumsTheKeyedBytes)
{
    TZKInstCompress component;
    component.SetKey(0x01020304);
    TMemoryStream source;
    TMemoryStream sink;
    // The source is empty. The source size of 100 only sets the output budget, so all five bytes
    // fit.
    TCodecRun run({.Codecs = kCompressors, .Settings = component, .Sink = sink, .Source = source, .SourceSize = 100});
    for (uint8_t b : {0x00, 0x00, 0x00, 0x00, 0x00}) run.PutSinkByte(b);
    run.FlushOutput();
    // On the compress side the output is keyed as it is written, with the same low-byte-first
    // cycle. The sink sum is taken over the keyed bytes: 4 + 3 + 2 + 1 + 4 = 14.
    EXPECT_EQ(sink.Bytes(), std::vector<uint8_t>({0x04, 0x03, 0x02, 0x01, 0x04}));
    EXPECT_EQ(run.SinkSum(), 0x0Eu);
}

TEST(ByteSink, FullBlockIsWrittenWhenTheNextByteArrives)
{
    struct {
        int count;
        std::vector<int32_t> writes;
    } const cases[] = {{8192, {8192}}, {8193, {8192, 1}}, {0, {}}, {16385, {8192, 8192, 1}}};
    for (const auto& c : cases) {
        TZKInstCompress component;
        std::vector<uint8_t> data = Iota(static_cast<size_t>(c.count));
        TMemoryStream source;
        TCountingStream sink;
        TCodecRun run({.Codecs = kExpanders, .Settings = component, .Sink = sink, .Source = source, .SourceSize = 0});
        for (uint8_t b : data) run.PutSinkByte(b);
        EXPECT_EQ(sink.writes.size(), c.writes.empty() ? 0u : c.writes.size() - 1) << c.count;
        run.FlushOutput();
        EXPECT_EQ(sink.writes, c.writes) << c.count;
        EXPECT_EQ(sink.Bytes(), data) << c.count;
    }
}

TEST(ByteSink, CompressBudgetIsTheSourceSizeLessTheMargin)
{
    struct {
        int32_t sourceSize, margin, accepted;
    } const cases[] = {{10, 0, 10}, {10, 4, 6}, {0, 0, 0}, {3, 5, 0}};
    for (const auto& c : cases) {
        TZKInstCompress component;
        component.SetCompressMargin(c.margin);
        TMemoryStream source;
        TMemoryStream sink;
        TCodecRun run({.Codecs = kCompressors,
                       .Settings = component,
                       .Sink = sink,
                       .Source = source,
                       .SourceSize = c.sourceSize});
        for (int32_t i = 0; i < c.accepted; ++i) run.PutSinkByte(1);
        EXPECT_THROW(run.PutSinkByte(1), EUnableToCompress) << c.sourceSize << " " << c.margin;
        EXPECT_EQ(run.SinkCount(), c.accepted);
        run.FlushOutput();
        EXPECT_EQ(sink.Size(), c.accepted);
    }
}

TEST(ByteSink, ExpandBudgetIsTheOutputLimit)
{
    // The limit holds whatever the source size and the margin.
    for (const int32_t limit : {0, 1, 5, 8193}) {
        TZKInstCompress component;
        // The margin and the source size of 3 have no effect here. The limit of 8193 also checks
        // that refusal still works after a block has already been written.
        component.SetCompressMargin(1000);
        TMemoryStream source;
        TMemoryStream sink;
        TCodecRun run({.Codecs = kExpanders,
                       .Settings = component,
                       .Sink = sink,
                       .Source = source,
                       .SourceSize = 3,
                       .OutputLimit = limit});
        for (int32_t i = 0; i < limit; ++i) run.PutSinkByte(2);
        EXPECT_THROW(run.PutSinkByte(2), EUnableToCompress) << limit;
        EXPECT_EQ(run.SinkCount(), limit);
        EXPECT_EQ(run.SinkSum(), 2u * static_cast<uint32_t>(limit));
        run.FlushOutput();
        EXPECT_EQ(sink.Size(), limit);
    }
}

// What a sink run leaves behind: the stream's writes and bytes, the sum and
// count, and whether the last byte offered was refused.
struct TSinkTrace {
    std::vector<int32_t> writes;
    std::vector<uint8_t> bytes;
    uint32_t sum = 0;
    int32_t count = 0;
    bool refused = false;
    // The defaulted equality compares every member, so a single EXPECT_EQ checks the byte-wise and
    // span-wise runs for matching writes, bytes, sum, count and refusal.
    bool operator==(const TSinkTrace&) const = default;
};

// Offers data to a compress run (keyed when key is not 0) with a budget of
// budget bytes, in spans of the given sizes (cycled) or, with no sizes,
// byte by byte.
TSinkTrace OfferToSink(const std::vector<uint8_t>& data, int32_t budget, int32_t key, std::vector<int32_t> spans)
{
    TZKInstCompress component;
    component.SetKey(key);
    TMemoryStream source;
    TCountingStream sink;
    TCodecRun run(
        {.Codecs = kCompressors, .Settings = component, .Sink = sink, .Source = source, .SourceSize = budget});
    TSinkTrace t;
    try {
        size_t at = 0;
        for (size_t i = 0; at < data.size(); ++i) {
            // A span size is clipped to what is left of the data: 20000 bytes in spans of 10000
            // take two spans, and spans of {7, 8192, 1} repeat until the data runs out.
            const auto n =
                spans.empty() ? 1 : std::min<int32_t>(spans[i % spans.size()], static_cast<int32_t>(data.size() - at));
            if (spans.empty()) {
                run.PutSinkByte(data[at]);
            } else {
                run.PutSinkSpan(data.data() + at, n);
            }
            at += static_cast<size_t>(n);
        }
    } catch (const EUnableToCompress&) {
        // A refusal ends the offering, and the sum and count are read afterwards, so they show how
        // much was accepted before the refused byte.
        t.refused = true;
    }
    t.sum = run.SinkSum();
    t.count = run.SinkCount();
    // Both runs skip the flush when refused. A refused trace therefore holds only the blocks
    // written before the refusal, which keeps the two comparable.
    if (!t.refused) run.FlushOutput();
    t.writes = sink.writes;
    t.bytes = sink.Bytes();
    return t;
}

TEST(ByteSink, SpanDoesWhatItsBytesOneByOneDo)
{
    struct {
        int32_t size, budget, key;
        std::vector<int32_t> spans;
    } const cases[] = {
        {20000, 30000, 0, {20000}},                // one span over two block edges
        {20000, 30000, 0x11223344, {7, 8192, 1}},  // keyed, spans across edges
        {16384, 16384, 0, {8192}},                 // blocks that end exactly at span ends
        {20000, 8192, 0, {10000}},                 // budget ends inside a span, on a block edge
        {20000, 8193, 0x5A, {3, 5}},               // one byte past a block, keyed
        {20000, 100, 0, {99, 5}},                  // the second span is refused after one byte
        {10, 0, 0, {4}},                           // nothing accepted
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> data = Iota(static_cast<size_t>(c.size));
        const TSinkTrace bytewise = OfferToSink(data, c.budget, c.key, {});
        const TSinkTrace spanwise = OfferToSink(data, c.budget, c.key, c.spans);
        EXPECT_EQ(spanwise, bytewise) << c.size << " bytes, budget " << c.budget;
        EXPECT_EQ(spanwise.refused, c.size > c.budget) << c.size << " bytes, budget " << c.budget;
    }
}

TEST(ByteSource, SpansTakeTheBlockAndSumWhatWasTaken)
{
    // Taken through the span, given back, taken again byte by byte: the
    // bytes, the sum of the stored bytes taken and the reads are those of
    // taking them one at a time, keyed or not.
    for (const int32_t key : {0, static_cast<int32_t>(0xA1B2C3D4u)}) {
        TZKInstCompress component;
        component.SetKey(key);
        const std::vector<uint8_t> stored = Iota(9000);
        TCountingStream source(stored);
        TCountingStream sink;
        // The first request reads a full 8192-byte block and returns byte 0. That leaves 8191
        // bytes offered as a span, already keyed, starting at byte 1.
        TCodecRun run({.Codecs = kExpanders,
                       .Settings = component,
                       .Sink = sink,
                       .Source = source,
                       .SourceSize = 9000,
                       .KeyedInput = true});
        auto keyed = [&](size_t i) {
            // Shifting by 8 * (i % 4) and truncating to a byte picks key byte i % 4, low byte
            // first, to match the run's key cycle.
            return static_cast<uint8_t>(stored[i] ^ (static_cast<uint32_t>(key) >> (8 * (i % 4))));
        };
        EXPECT_EQ(run.GetSourceByte(), keyed(0));
        ASSERT_EQ(run.SourceSpanSize(), 8191);
        EXPECT_EQ(run.SourceSpan()[0], keyed(1));
        // Taking 100 bytes after the first makes 101 taken. Giving back 40 takes them off the sum
        // as well, leaving 61, which are then taken again one at a time.
        run.TakeSource(100);
        EXPECT_EQ(run.SourceSum(), std::accumulate(stored.begin(), stored.begin() + 101, 0u)) << key;
        run.ReturnSource(40);
        EXPECT_EQ(run.SourceSum(), std::accumulate(stored.begin(), stored.begin() + 61, 0u)) << key;
        std::vector<uint8_t> rest;
        for (;;) {
            const uint8_t b = run.GetSourceByte();
            if (run.EndOfSource) break;
            rest.push_back(b);
        }
        ASSERT_EQ(rest.size(), 9000u - 61u);
        for (size_t i = 0; i < rest.size(); ++i) ASSERT_EQ(rest[i], keyed(61 + i)) << key << " at " << i;
        EXPECT_EQ(run.SourceSum(), std::accumulate(stored.begin(), stored.end(), 0u)) << key;
        // The two reads are 8192 bytes and the remaining 808; giving bytes back never causes a
        // re-read.
        EXPECT_EQ(source.reads, 2) << key;
    }
}

TEST(ByteSource, CancelledChunkIsKeyedAndSummedAsItIsTaken)
{
    TZKInstCompress component;
    // Key bytes cycle 0F, 0F, 00, 00. Only the first two source bytes are taken here, so both are
    // XORed with 0F.
    component.SetKey(0x00000F0F);
    component.SetOnShowProgress([](int32_t& p) { p = -1; });
    TCountingStream source({5, 6, 7});
    TCountingStream sink;
    TCodecRun run({.Codecs = kExpanders,
                   .Settings = component,
                   .Sink = sink,
                   .Source = source,
                   .SourceSize = 3,
                   .KeyedInput = true});
    EXPECT_EQ(run.GetSourceByte(), 0);
    // After a cancel the buffered bytes are offered only through single-byte requests. They are
    // keyed and added to the sum one by one as taken, giving a stored-byte sum of 5 + 6 = 11.
    EXPECT_EQ(run.SourceSpanSize(), 0);  // a cancelled chunk is not offered as a span
    EXPECT_EQ(run.SourceSum(), 0u);
    EXPECT_EQ(run.GetSourceByte(), 5 ^ 0x0F);
    EXPECT_EQ(run.GetSourceByte(), 6 ^ 0x0F);
    EXPECT_TRUE(run.EndOfSource);
    EXPECT_EQ(run.SourceSum(), 11u);
}

TEST(RunCodec, RleCompressionIsRefusedBeforeReading)
{
    TZKInstCompress component;
    TCountingStream source(Iota(10));
    TCountingStream sink;
    try {
        // The refusal happens before the source is read or the sink is written, so a caller's
        // streams are untouched when RLE compression is asked for.
        RunCodec({.Codecs = kCompressors,
                  .Settings = component,
                  .Sink = sink,
                  .Source = source,
                  .SourceSize = 10,
                  .ExpandedSize = 10,
                  .Method = kMethodRLE});
        FAIL() << "no exception";
    } catch (const EUnrecognizedCompressionMethod& e) {
        EXPECT_EQ(e.Message(), "RLE compression disabled in this build");
    }
    EXPECT_EQ(source.reads, 0);
    EXPECT_TRUE(sink.writes.empty());
}

TEST(RunCodec, UnknownMethodsRunNothing)
{
    for (const TCodecSet* codecs : {&kExpanders, &kCompressors}) {
        // None of these method values selects a codec in either set, so the run returns a zero sum
        // and written count without any read or write.
        for (uint8_t method : {0, 3, 5, 255}) {
            TZKInstCompress component;
            TCountingStream source(Iota(10));
            TCountingStream sink;
            const TCodecResult result = RunCodec({.Codecs = *codecs,
                                                  .Settings = component,
                                                  .Sink = sink,
                                                  .Source = source,
                                                  .SourceSize = 10,
                                                  .ExpandedSize = 10,
                                                  .Method = method});
            EXPECT_EQ(result.Sum, 0u) << int(method);
            EXPECT_EQ(result.Written, 0) << int(method);
            EXPECT_EQ(source.reads, 0) << int(method);
            EXPECT_TRUE(sink.writes.empty()) << int(method);
        }
    }
}

TEST(RunCodec, FailureInsideTheCodecGoesOnToTheCaller)
{
    TZKInstCompress component;
    // 0x41 and 40 runs: over 8192 bytes, so a full block is written mid-run.
    std::vector<uint8_t> stream = {0x41};
    for (int i = 0; i < 40; ++i) stream.insert(stream.end(), {0x94, 0xFF});
    TMemoryStream source(stream);
    // This sink's Write takes nothing, so the first full block written mid-run fails. The write
    // error propagates out of RunCodec to the caller.
    class TFailingAfter final : public TStream {
    public:
        int32_t Read(void*, int32_t) override { return 0; }
        int32_t Write(const void*, int32_t) override { return 0; }
        int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    } sink;
    EXPECT_THROW(RunCodec({.Codecs = kExpanders,
                           .Settings = component,
                           .Sink = sink,
                           .Source = source,
                           .SourceSize = static_cast<int32_t>(stream.size()),
                           .Method = kMethodRLE}),
                 EWriteError);
}

}  // namespace
