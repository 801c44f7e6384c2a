#include "instcompress/CodecEngine.h"

#include "instcompress/RleExpand.h"
#include "instcompress/lh5/Lh5Expand.h"
#include "instcompress/lzh/LzhExpand.h"
#include "platform/System.h"

namespace zki {

const TCodecSet kExpanders = {
    TCodecDirection::Expand,
    {nullptr, RleExpand, LzhExpand, nullptr, Lh5Expand},
};

int32_t ProgressPercent(int32_t done, int32_t total)
{
    if (total > 100000) return done / (total / 100);
    if (total <= 0) return 100;
    // done <= total <= 100000 here, so done * 100 fits; wider for safety.
    return static_cast<int32_t>((static_cast<int64_t>(done) * 100) / total);
}

TCodecRun::TCodecRun(const TCodecRequest& request)
    : sink_(request.Sink),
      source_(request.Source),
      progress_(request.Settings.OnShowProgress()),
      inBuffer_(new uint8_t[kCodecBufferSize]),
      outBuffer_(new uint8_t[kCodecBufferSize]),
      inCursor_(inBuffer_.get()),
      inEnd_(inBuffer_.get()),
      outCursor_(outBuffer_.get()),
      outEnd_(outBuffer_.get() + kCodecBufferSize),
      sourceRemaining_(request.SourceSize < 0 ? 0 : request.SourceSize),
      budgetAtStart_(request.Codecs.Direction == TCodecDirection::Expand
                         ? request.OutputLimit
                         : static_cast<int32_t>(static_cast<int64_t>(request.SourceSize) -
                                                request.Settings.CompressMargin())),
      outputBudget_(budgetAtStart_),
      keyedInput_(request.Codecs.Direction == TCodecDirection::Expand && request.Settings.Key() != 0 &&
                  request.KeyedInput),
      keyedOutput_(request.Codecs.Direction == TCodecDirection::Compress && request.Settings.Key() != 0)
{
    const uint32_t key = static_cast<uint32_t>(request.Settings.Key());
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

TCodecResult RunCodec(const TCodecRequest& request)
{
    TCodecRun run(request);
    if (request.Method < kMethodCount && request.Codecs.ByMethod[request.Method] != nullptr) {
        request.Codecs.ByMethod[request.Method](run, request.ExpandedSize);
    }
    TCodecResult result;
    result.Sum = request.Codecs.Direction == TCodecDirection::Expand ? run.SinkSum() : run.SourceSum();
    result.Written = run.SinkCount();
    run.FlushOutput();
    return result;
}

} // namespace zki
