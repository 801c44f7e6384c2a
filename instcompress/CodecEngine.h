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
#pragma once

#include <cstdint>
#include <memory>

#include "instcompress/InstCompress.h"

enum class TCodecDirection { Expand, Compress };

constexpr int32_t kCodecBufferSize = 8192;

// The share of a total that done represents, 0..100 for done <= total.
// Above a total of 100000 the total is divided by 100 first.
int32_t ProgressPercent(int32_t done, int32_t total);

class TCodecRun {
public:
    TCodecRun(const TZKInstCompress& component, TStream& sink, TStream& source, int32_t sourceSize,
              TCodecDirection direction, bool keyedInputRequested);
    TCodecRun(const TCodecRun&) = delete;
    TCodecRun& operator=(const TCodecRun&) = delete;

    // Next input byte. At the end of the input returns 0 and leaves
    // EndOfSource set; a byte from a fresh refill clears it.
    uint8_t GetSourceByte()
    {
        if (inCursor_ == inEnd_ && !Refill()) return 0;
        uint8_t b = *inCursor_++;
        sourceSum_ += b;
        if (keyedInput_) b = ApplyKey(b);
        return b;
    }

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

    // b combined with the next key byte; the key position moves on.
    uint8_t ApplyKey(uint8_t b)
    {
        b ^= keyBytes_[keyPosition_];
        keyPosition_ = static_cast<int16_t>((keyPosition_ + 1) & 3);
        return b;
    }

    // Set while the byte source has no input to give.
    bool EndOfSource = false;

    uint32_t SourceSum() const { return sourceSum_; }
    uint32_t SinkSum() const { return sinkSum_; }
    // Writes what the output buffer holds to the sink stream.
    void FlushOutput();

private:
    bool Refill();
    void WriteFullBlock();

    TStream& sink_;
    TStream& source_;
    TShowProgressEvent progress_;
    std::unique_ptr<uint8_t[]> inBuffer_;
    std::unique_ptr<uint8_t[]> outBuffer_;
    const uint8_t* inCursor_;
    const uint8_t* inEnd_;
    uint8_t* outCursor_;
    uint8_t* outEnd_;
    int32_t sourceRemaining_;
    int32_t refillSize_ = kCodecBufferSize;
    int32_t sourceConsumed_ = 0;
    uint32_t sourceSum_ = 0;
    uint32_t sinkSum_ = 0;
    int32_t outputBudget_;
    bool keyedInput_;
    bool keyedOutput_;
    uint8_t keyBytes_[4];
    int16_t keyPosition_ = 0;
};

// Runs the codec of method and direction from source (sourceSize bytes) to
// sink and stores the checksum of the uncompressed data (without the Key) in
// sum. expandedSize is the count the LZH and LH5 expanders produce. Methods
// other than 1, 2 and 4 run nothing; compressing with method 1 raises
// EUnrecognizedCompressionMethod. On an exception the sum is not stored and
// the bytes still buffered are dropped.
void RunCodec(const TZKInstCompress& component, TStream& sink, TStream& source, int32_t sourceSize,
              int32_t expandedSize, uint8_t method, int32_t& sum, TCodecDirection direction, bool keyedInput);
