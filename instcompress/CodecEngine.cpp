#include "instcompress/CodecEngine.h"

#include "instcompress/RleExpand.h"
#include "instcompress/lh5/Lh5Compress.h"
#include "instcompress/lh5/Lh5Expand.h"
#include "instcompress/lzh/LzhCompress.h"
#include "instcompress/lzh/LzhExpand.h"
#include "platform/System.h"

int32_t ProgressPercent(int32_t done, int32_t total)
{
    if (total > 100000) return done / (total / 100);
    if (total <= 0) return 100;
    // done <= total <= 100000 here, so done * 100 fits; wider for safety.
    return static_cast<int32_t>((static_cast<int64_t>(done) * 100) / total);
}

TCodecRun::TCodecRun(const TZKInstCompress& component, TStream& sink, TStream& source, int32_t sourceSize,
                     TCodecDirection direction, bool keyedInputRequested)
    : sink_(sink),
      source_(source),
      progress_(component.OnShowProgress()),
      inBuffer_(new uint8_t[kCodecBufferSize]),
      outBuffer_(new uint8_t[kCodecBufferSize]),
      inCursor_(inBuffer_.get()),
      inEnd_(inBuffer_.get()),
      outCursor_(outBuffer_.get()),
      outEnd_(outBuffer_.get() + kCodecBufferSize),
      sourceRemaining_(sourceSize < 0 ? 0 : sourceSize),
      outputBudget_(direction == TCodecDirection::Expand
                        ? INT32_MAX
                        : static_cast<int32_t>(static_cast<int64_t>(sourceSize) - component.CompressMargin())),
      keyedInput_(direction == TCodecDirection::Expand && component.Key() != 0 && keyedInputRequested),
      keyedOutput_(direction == TCodecDirection::Compress && component.Key() != 0)
{
    const uint32_t key = static_cast<uint32_t>(component.Key());
    for (int i = 0; i < 4; ++i) keyBytes_[i] = static_cast<uint8_t>(key >> (8 * i));
}

bool TCodecRun::Refill()
{
    EndOfSource = true;
    if (sourceRemaining_ == 0) return false;
    if (refillSize_ > sourceRemaining_) refillSize_ = sourceRemaining_;
    uint8_t* start = inBuffer_.get();
    const int32_t n = source_.Read(start, refillSize_);
    if (n <= 0) return false;
    sourceRemaining_ -= n;
    inCursor_ = start;
    inEnd_ = start + n;
    if (progress_) {
        sourceConsumed_ += n;
        int32_t percent = ProgressPercent(sourceConsumed_, sourceConsumed_ + sourceRemaining_);
        progress_(percent);
        if (percent == -1) return false;  // cancelled: the chunk stays buffered
    }
    YieldTimeSlice();
    EndOfSource = false;
    return true;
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

void RunCodec(const TZKInstCompress& component, TStream& sink, TStream& source, int32_t sourceSize,
              int32_t expandedSize, uint8_t method, int32_t& sum, TCodecDirection direction, bool keyedInput)
{
    const bool expand = direction == TCodecDirection::Expand;
    if (!expand && method == kMethodRLE) {
        Refuse<EUnrecognizedCompressionMethod>(EUnrecognizedCompressionMethod::TRleDisabled {});
    }
    TCodecRun run(component, sink, source, sourceSize, direction, keyedInput);
    switch (method) {
    case kMethodRLE: RleExpand(run); break;
    case kMethodLZH: expand ? LzhExpand(run, expandedSize) : LzhCompress(run); break;
    case kMethodLH5: expand ? Lh5Expand(run, expandedSize) : Lh5Compress(run); break;
    default: break;
    }
    sum = static_cast<int32_t>(expand ? run.SinkSum() : run.SourceSum());
    run.FlushOutput();
}
