// The codec engine: the frame in which every codec runs.
//
// RunCodec creates one TCodecRun per call. The record owns the engine's
// state for that run: two 8192-byte buffers, the end-of-source flag, the
// byte counters and sums, the output budget and the key stream. A codec
// sees nothing but this record: it takes input one byte at a time with
// GetSourceByte (then tests EndOfSource) and hands output one byte at a time
// to PutSinkByte. Codecs keep their own tables and windows in a state object
// they create for the run, so nothing is shared between runs and runs on
// different threads never meet.
//
// The streams are touched once per 8192-byte block: a read of up to 8192
// bytes at each refill, a write of exactly 8192 when the output buffer is
// full and the next byte arrives, and one final short write. Progress is
// reported and the time slice yielded once per input block.
//
// Spans. Every byte-wise duty is also done a span at a time, with the same
// observable effects as byte by byte:
// - A refill applies the key stream to the block in place and adds the
//   block's stored bytes to the source sum; SourceSum() takes off the bytes
//   not yet taken. A codec may read the block directly (SourceSpan,
//   TakeSource) and hand back bytes it took but did not use (ReturnSource).
//   A chunk read and then cancelled by the progress handler is not keyed:
//   its bytes are served one at a time, as before, while EndOfSource stays
//   set.
// - PutSinkSpan stores a span as that many PutSinkByte calls would: the
//   budget is tested per byte (so the same byte raises), a full buffer is
//   written only when the next byte arrives, the key and the sum run over
//   the span.
// - A codec may hold finished output back and hand it to the sink later
//   (an expander that keeps it in its window), as long as nothing
//   observable happens in between: it registers a TPendingOutput, which the
//   run asks to hand its bytes over before each read of the source stream,
//   and the codec itself hands them over before it raises or returns.
//
// The engine and the expanders form the expand library (instcompress); the
// compressors sit in the compress library (instcompress_compress), which
// adds their table, kCompressors (CodecCompress.h). A program that only
// expands - the launcher, the installer - links no compressor.
#pragma once

#include <cstdint>
#include <memory>

#include "instcompress/InstCompress.h"

namespace zki {

enum class TCodecDirection { Expand, Compress };

constexpr int32_t kCodecBufferSize = 8192;

// The share of a total that done represents, 0..100 for done <= total.
// Above a total of 100000 the total is divided by 100 first.
int32_t ProgressPercent(int32_t done, int32_t total);

class TCodecRun;

// One codec: it takes its input from the run's byte source and gives its
// output to the run's byte sink, and nothing else.
//
// The expanders (RleExpand, LzhExpand, Lh5Expand) share one contract for
// count, the entry's ExpandedSize:
// - LZH and LH5 produce count bytes and stop at the first symbol that finds
//   count reached; a final match is copied whole, so a damaged stream may
//   give up to LzhMaxMatch - 1 or kLh5MaxMatch - 1 bytes more. A count of 0
//   returns at once: nothing is allocated, read or written. A negative count
//   writes nothing (the codec's tables are allocated and released; LH5 also reads
//   its first two stream bytes).
// - RLE has no length of its own: it ignores count and ends with its input.
// - Input that ends early reads as zero bits (LZH, LH5) or ends the stream
//   (RLE); nothing is raised for it. The entry's checksum finds the damage.
// - Output is held to the run's output budget (TCodecRequest::OutputLimit)
//   by PutSinkByte, which raises EUnableToCompress once it is spent.
// The compressors read the byte source to its end and take no count.
using TCodec = void (*)(TCodecRun& run, int32_t count);

// The codecs of one direction, indexed by method number; a null entry (and a
// method number past the table) runs nothing.
struct TCodecSet {
    TCodecDirection Direction;
    TCodec ByMethod[kMethodCount];
};

// The expanders: RleExpand, LzhExpand and Lh5Expand for methods 1, 2 and 4.
extern const TCodecSet kExpanders;

// One run of the engine. Aggregate, meant for designated initializers:
//   RunCodec({.Codecs = kExpanders, .Settings = component, .Sink = dest,
//             .Source = archive, .SourceSize = n, .ExpandedSize = m, .Method = kMethodLH5});
struct TCodecRequest {
    const TCodecSet& Codecs;          // kExpanders, or kCompressors (CodecCompress.h)
    const TZKInstCompress& Settings;  // its Key, OnShowProgress, CompressMargin and CompressLevel
    TStream& Sink;                    // written from its position on
    TStream& Source;                  // read from its position on
    int32_t SourceSize = 0;           // bytes to take from Source at most (0 when negative)
    int32_t ExpandedSize = 0;         // expanding: the count of the expander contract
    uint8_t Method = kMethodNON;
    bool KeyedInput = false;          // expanding: Source passes through the key stream, if the Key is not 0
    int32_t OutputLimit = INT32_MAX;  // expanding: the output budget; compressing, the budget is
                                      // SourceSize less the Settings' CompressMargin
};

// What a run gives back.
struct TCodecResult {
    uint32_t Sum = 0;     // the checksum of the uncompressed bytes, without the Key
    int32_t Written = 0;  // bytes given to the sink
};

// Output a codec holds back; see Spans above.
class TPendingOutput {
public:
    // Hands every held byte to the run's sink (PutSinkSpan).
    virtual void HandOver() = 0;

protected:
    ~TPendingOutput() = default;
};

class TCodecRun {
public:
    // Sets up the run of request: buffers allocated, nothing read yet. The
    // request's codec is not run; RunCodec does that.
    // REQUIRES: request's streams and settings outlive the run.
    explicit TCodecRun(const TCodecRequest& request);
    TCodecRun(const TCodecRun&) = delete;
    TCodecRun& operator=(const TCodecRun&) = delete;

    // Next input byte. At the end of the input returns 0 and leaves
    // EndOfSource set; a byte from a fresh refill clears it.
    uint8_t GetSourceByte()
    {
        if (inCursor_ == inEnd_) return NextSourceByte();
        return *inCursor_++;
    }

    // The bytes of the current block not yet taken, keyed already. Taking
    // them is the same as taking them one at a time with GetSourceByte; the
    // span never reaches past the block, so no refill happens.
    const uint8_t* SourceSpan() const { return inCursor_; }
    int32_t SourceSpanSize() const { return static_cast<int32_t>(inEnd_ - inCursor_); }
    // REQUIRES: n <= SourceSpanSize().
    void TakeSource(int32_t n) { inCursor_ += n; }
    // Puts back the last n bytes taken.
    // REQUIRES: they were taken from the current block by TakeSource.
    void ReturnSource(int32_t n) { inCursor_ -= n; }

    // Stores one output byte; raises EUnableToCompress once the output
    // budget is spent.
    void PutSinkByte(uint8_t b)
    {
        RefuseIf<EUnableToCompress>(outputBudget_ <= 0);
        --outputBudget_;
        if (outCursor_ == outEnd_) WriteFullBlock();
        if (keyedOutput_) b = ApplyKey(b);
        *outCursor_++ = b;
        sinkSum_ += b;
    }

    // Stores n bytes as n calls of PutSinkByte would: the same bytes
    // written, the same byte raising EUnableToCompress.
    void PutSinkSpan(const uint8_t* bytes, int32_t n);

    // The codec's held output (null: none). The run calls its HandOver
    // before every read of the source stream.
    void SetPendingOutput(TPendingOutput* pending) { pending_ = pending; }
    // Hands the held output over now, if any is registered.
    void HandOverPending()
    {
        if (pending_ != nullptr) pending_->HandOver();
    }

    // b combined with the next key byte; the key position moves on.
    uint8_t ApplyKey(uint8_t b)
    {
        b ^= keyBytes_[keyPosition_];
        keyPosition_ = static_cast<int16_t>((keyPosition_ + 1) & 3);
        return b;
    }

    // Set while the byte source has no input to give.
    bool EndOfSource = false;
    // Compressing: the Settings' CompressLevel.
    const int32_t Level;

    // The sum of the stored bytes taken so far.
    uint32_t SourceSum() const;
    uint32_t SinkSum() const { return sinkSum_; }
    // Bytes PutSinkByte has accepted so far.
    int32_t SinkCount() const { return budgetAtStart_ - outputBudget_; }
    // Writes what the output buffer holds to the sink stream.
    void FlushOutput();

private:
    uint8_t NextSourceByte();
    bool Refill();
    void WriteFullBlock();

    TStream& sink_;
    TStream& source_;
    TShowProgressEvent progress_;
    std::unique_ptr<uint8_t[]> inBuffer_;
    std::unique_ptr<uint8_t[]> outBuffer_;
    const uint8_t* inCursor_;
    const uint8_t* inEnd_;
    const uint8_t* inBlockStart_;          // where the keyed, summed block begins
    int16_t blockKeyPosition_ = 0;         // the key position of its first byte
    const uint8_t* heldCursor_ = nullptr;  // a cancelled chunk, served byte by byte
    const uint8_t* heldEnd_ = nullptr;
    TPendingOutput* pending_ = nullptr;
    uint8_t* outCursor_;
    uint8_t* outEnd_;
    int32_t sourceRemaining_;
    int32_t refillSize_ = kCodecBufferSize;
    int32_t sourceConsumed_ = 0;
    uint32_t sourceSum_ = 0;
    uint32_t sinkSum_ = 0;
    int32_t budgetAtStart_;
    int32_t outputBudget_;
    bool keyedInput_;
    bool keyedOutput_;
    uint8_t keyBytes_[4];
    int16_t keyPosition_ = 0;
};

// Runs request.Method's codec of request.Codecs from Source (SourceSize
// bytes at most) to Sink, writes what the output buffer still holds and
// returns the sum and the count of bytes written. The sum is that of the
// bytes read when compressing and of the bytes written when expanding:
// either way the checksum of the uncompressed data, without the Key. On an
// exception nothing is returned and the bytes still buffered are dropped;
// full blocks already written stay in Sink.
// REQUIRES: Settings' OnShowProgress handler, which runs inside the run,
// starts no other run on the same streams.
TCodecResult RunCodec(const TCodecRequest& request);

}  // namespace zki
