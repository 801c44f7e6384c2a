/*
 * Carries one codec run from request to result. RunCodec builds a TCodecRun, calls the method's
 * codec, then takes the sum and count and flushes the output buffer. Input flows from
 * GetSourceByte through NextSourceByte to Refill, which hands over pending output, reads a block,
 * reports progress, and sums and keys the block. Output flows through PutSinkByte or PutSinkSpan
 * into the output buffer, which WriteFullBlock empties when it is full and FlushOutput empties at
 * the end. Both directions share one key position, and at most one of keyedInput_ and keyedOutput_
 * is set.
 */
#include "instcompress/CodecEngine.h"

#include <cstring>

#include "instcompress/RleExpand.h"
#include "instcompress/lh5/Lh5Expand.h"
#include "instcompress/lzh/LzhExpand.h"
#include "platform/System.h"

namespace zki {

namespace {

// The sum of n bytes, eight at a time: the bytes are added in four 16-bit
// lanes, at most 2 * 255 per lane per word; after 32 words the four lanes
// together hold at most 65280, so one multiply adds them without a carry.
uint32_t SumOfBytes(const uint8_t* p, int32_t n)
{
    constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
    uint32_t sum = 0;
    while (n >= 8) {
        uint64_t lanes = 0;
        // Each batch holds at most 32 words. For n = 300 that gives a batch of 32 words (256
        // bytes), then one of 5 words, and the last 4 bytes go to the single-byte loop.
        int32_t words = n / 8 < 32 ? n / 8 : 32;
        n -= 8 * words;
        for (; words > 0; --words, p += 8) {
            uint64_t v;
            std::memcpy(&v, p, 8);
            lanes += (v & kEvenBytes) + ((v >> 8) & kEvenBytes);
        }
        // The multiply adds all four lanes into the top 16 bits. Lanes holding 1, 2, 3 and 4 give
        // 10 after the shift by 48.
        sum += static_cast<uint32_t>((lanes * 0x0001000100010001ull) >> 48);
    }
    for (; n > 0; --n) sum += *p++;
    return sum;
}

}  // namespace

const TCodecSet kExpanders = {
    TCodecDirection::Expand,
    {nullptr, RleExpand, LzhExpand, nullptr, Lh5Expand},
};

int32_t ProgressPercent(int32_t done, int32_t total)
{
    // For large totals the total is cut to hundredths, so done * 100 is never formed. With total
    // 250000 and done 125000, the result is 125000 / 2500 = 50.
    if (total > 100000) return done / (total / 100);
    if (total <= 0) return 100;
    // done <= total <= 100000 here, so done * 100 fits; wider for safety.
    return static_cast<int32_t>((static_cast<int64_t>(done) * 100) / total);
}

TCodecRun::TCodecRun(const TCodecRequest& request)
        : Level(request.Settings.CompressLevel()), sink_(request.Sink), source_(request.Source),
          progress_(request.Settings.OnShowProgress()), inBuffer_(new uint8_t[kCodecBufferSize]),
          outBuffer_(new uint8_t[kCodecBufferSize]), inCursor_(inBuffer_.get()), inEnd_(inBuffer_.get()),
          inBlockStart_(inBuffer_.get()), outCursor_(outBuffer_.get()), outEnd_(outBuffer_.get() + kCodecBufferSize),
          sourceRemaining_(request.SourceSize < 0 ? 0 : request.SourceSize),
          budgetAtStart_(
              request.Codecs.Direction == TCodecDirection::Expand
                  ? request.OutputLimit
                  : static_cast<int32_t>(static_cast<int64_t>(request.SourceSize) - request.Settings.CompressMargin())),
          outputBudget_(budgetAtStart_), keyedInput_(request.Codecs.Direction == TCodecDirection::Expand &&
                                                     request.Settings.Key() != 0 && request.KeyedInput),
          keyedOutput_(request.Codecs.Direction == TCodecDirection::Compress && request.Settings.Key() != 0)
{
    const uint32_t key = static_cast<uint32_t>(request.Settings.Key());
    for (int i = 0; i < 4; ++i) keyBytes_[i] = static_cast<uint8_t>(key >> (8 * i));
}

uint8_t TCodecRun::NextSourceByte()
{
    // A chunk held after a cancel is served before any refill. Refill returned before summing or
    // keying it, so each byte is summed and keyed here as it is served.
    if (heldCursor_ != heldEnd_) {
        // The rest of a cancelled chunk: EndOfSource stays set.
        uint8_t b = *heldCursor_++;
        sourceSum_ += b;
        if (keyedInput_) b = ApplyKey(b);
        return b;
    }
    if (!Refill()) return 0;
    return *inCursor_++;
}

bool TCodecRun::Refill()
{
    // EndOfSource is set first and cleared only once a block is ready, so every early return
    // leaves the source at its end.
    EndOfSource = true;
    if (sourceRemaining_ == 0) return false;
    if (refillSize_ > sourceRemaining_) refillSize_ = sourceRemaining_;
    // Held output reaches the sink before the source stream is read, so the streams see the same
    // order as with byte-wise output.
    HandOverPending();
    uint8_t* start = inBuffer_.get();
    inCursor_ = inEnd_ = inBlockStart_ = start;
    const int32_t n = source_.Read(start, refillSize_);
    if (n <= 0) return false;
    sourceRemaining_ -= n;
    if (progress_) {
        sourceConsumed_ += n;
        // The total is what has been read plus what remains, so the last block reports 100.
        int32_t percent = ProgressPercent(sourceConsumed_, sourceConsumed_ + sourceRemaining_);
        progress_(percent);
        if (percent == -1) {  // cancelled: the chunk stays buffered, served as it is
            heldCursor_ = start;
            heldEnd_ = start + n;
            return false;
        }
    }
    sourceSum_ += SumOfBytes(start, n);
    blockKeyPosition_ = keyPosition_;
    if (keyedInput_) {
        for (int32_t i = 0; i < n; ++i) start[i] = ApplyKey(start[i]);
    }
    inEnd_ = start + n;
    YieldTimeSlice();
    EndOfSource = false;
    return true;
}

uint32_t TCodecRun::SourceSum() const
{
    // The block was summed whole when it was read; take off what is left.
    uint32_t untaken = 0;
    for (const uint8_t* p = inCursor_; p != inEnd_; ++p) {
        uint8_t b = *p;
        // Untaken bytes were keyed in place. XOR with the key byte at their position in the block,
        // modulo 4, restores the stored byte that the block sum included.
        if (keyedInput_) b ^= keyBytes_[(blockKeyPosition_ + (p - inBlockStart_)) & 3];
        untaken += b;
    }
    return sourceSum_ - untaken;
}

void TCodecRun::PutSinkSpan(const uint8_t* bytes, int32_t n)
{
    while (n > 0) {
        // The budget is tested before each chunk, and each chunk is cut to the budget. With budget
        // 3 and n 5, three bytes are stored and the fourth raises, as with PutSinkByte.
        RefuseIf<EUnableToCompress>(outputBudget_ <= 0);
        if (outCursor_ == outEnd_) WriteFullBlock();
        int32_t m = static_cast<int32_t>(outEnd_ - outCursor_);
        if (m > n) m = n;
        if (m > outputBudget_) m = outputBudget_;
        outputBudget_ -= m;
        uint32_t sum = 0;
        if (keyedOutput_) {
            for (int32_t i = 0; i < m; ++i) {
                const uint8_t b = ApplyKey(bytes[i]);
                outCursor_[i] = b;
                sum += b;
            }
        } else {
            std::memcpy(outCursor_, bytes, static_cast<size_t>(m));
            sum = SumOfBytes(bytes, m);
        }
        sinkSum_ += sum;
        outCursor_ += m;
        bytes += m;
        n -= m;
    }
}

void TCodecRun::WriteFullBlock()
{
    YieldTimeSlice();
    sink_.WriteBuffer(outBuffer_.get(), kCodecBufferSize);
    outCursor_ = outBuffer_.get();
}

void TCodecRun::FlushOutput()
{
    const int32_t n = static_cast<int32_t>(outCursor_ - outBuffer_.get());
    if (n > 0) sink_.WriteBuffer(outBuffer_.get(), n);
    outCursor_ = outBuffer_.get();
}

TCodecResult RunCodec(const TCodecRequest& request)
{
    TCodecRun run(request);
    // A method number past the table, or one with a null entry, runs nothing. Both sums and the
    // count then stay 0.
    if (request.Method < kMethodCount && request.Codecs.ByMethod[request.Method] != nullptr) {
        request.Codecs.ByMethod[request.Method](run, request.ExpandedSize);
    }
    TCodecResult result;
    result.Sum = request.Codecs.Direction == TCodecDirection::Expand ? run.SinkSum() : run.SourceSum();
    result.Written = run.SinkCount();
    run.FlushOutput();
    return result;
}

}  // namespace zki
