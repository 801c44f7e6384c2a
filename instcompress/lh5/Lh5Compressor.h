// The LH5 compressor of method 4, a template of its match finder.
//
// The source is read into the upper half of a 16640-byte window (8192
// positions plus 256 bytes of look-ahead, Lh5Format.h); every position is entered into
// the match finder's trie, and a one-step lazy rule chooses between a literal
// and a match: the match found at a position is coded only when the next
// position's match is not longer. Items go to the block writer. When the
// current position reaches 16384 the window slides down by 8192 and is
// refilled; trie leaves keep their numbers across the slide.
//
// All state of one compression lives in one TLh5Compressor on the stack of
// Lh5Compress: the window, the block writer and the match finder. The
// compressor is a template of its finder: Lh5Compress runs TLh5MatchFinder,
// Lh5CompressWithReference (instcompress/reference/) the reference finder it
// is checked against.
#pragma once

#include <cstring>
#include <vector>

#include "instcompress/CodecEngine.h"
#include "instcompress/lh5/Lh5Compress.h"
#include "instcompress/lh5/Lh5WriteBlock.h"

namespace zki {

template <class TFinder>
class TLh5Compressor {
public:
    TLh5Compressor(TCodecRun& run, TLh5MatchTrace* trace)
            : run_(run), writer_(run), finder_(window_.data()), trace_(trace)
    {
    }
    TLh5Compressor(const TLh5Compressor&) = delete;
    TLh5Compressor& operator=(const TLh5Compressor&) = delete;

    void Run();

private:
    void Lh5Advance();
    void Insert()
    {
        finder_.Lh5InsertPosition();
        if (trace_ != nullptr) trace_->Lh5Match(finder_.CurrentPosition, finder_.MatchPosition, finder_.MatchLength);
    }
    void FirstFill();
    int Refill();
    void ClampMatchLength()
    {
        if (finder_.MatchLength > remainingCount_) finder_.MatchLength = remainingCount_;
    }

    TCodecRun& run_;
    // Zeros at first: the cells the first fill does not reach are read the
    // same on every run.
    std::vector<uint8_t> window_ = std::vector<uint8_t>(kLh5WindowEnd);
    TLh5BlockWriter writer_;
    TFinder finder_;
    TLh5MatchTrace* trace_;
    int16_t remainingCount_ = 0;  // bytes read at or after the current position
};

template <class TFinder>
void TLh5Compressor<TFinder>::Run()
{
    finder_.Lh5InitMatchFinder();
    writer_.Lh5StartBlocks();
    finder_.CurrentPosition = kLh5FirstPosition;
    remainingCount_ = 0;
    FirstFill();
    if (remainingCount_ == 0) return;  // an empty source writes nothing at all

    finder_.MatchPosition = 0;
    finder_.MatchLength = 0;
    Insert();
    const uint8_t* window = window_.data();
    while (remainingCount_ > 0) {
        const int16_t lastLength = finder_.MatchLength;
        const int16_t lastPosition = finder_.MatchPosition;
        Lh5Advance();
        ClampMatchLength();
        if (lastLength < finder_.MatchLength || lastLength < kLh5MinMatch) {
            writer_.Lh5BufferItem(window[finder_.CurrentPosition - 1], 0);
        } else {
            // A match from the previous position; the mask absorbs a slide.
            writer_.Lh5BufferItem(static_cast<uint16_t>(lastLength + kLh5MatchBias),
                                  static_cast<uint16_t>((finder_.CurrentPosition - lastPosition - 2) & kLh5WindowMask));
            for (int16_t k = 1; k < lastLength; ++k) Lh5Advance();
            ClampMatchLength();
        }
    }
    writer_.Lh5WriteBlock();
    writer_.Lh5WriteBits(kLh5ClosingBits, 0);
}

template <class TFinder>
void TLh5Compressor<TFinder>::FirstFill()
{
    uint8_t* window = window_.data();
    for (int i = kLh5FirstPosition; i < kLh5WindowEnd; ++i) {
        const uint8_t b = run_.GetSourceByte();
        if (run_.EndOfSource) {
            window[i] = kLh5WindowFill;  // past the source's end: filled as the history is
        } else {
            window[i] = b;
            ++remainingCount_;
        }
    }
}

template <class TFinder>
int TLh5Compressor<TFinder>::Refill()
{
    uint8_t* window = window_.data();
    for (int i = kLh5SlideMove; i < kLh5WindowEnd; ++i) {
        window[i] = run_.GetSourceByte();
        if (run_.EndOfSource) return i - kLh5SlideMove;
    }
    return kLh5FillSize;
}

template <class TFinder>
void TLh5Compressor<TFinder>::Lh5Advance()
{
    --remainingCount_;
    ++finder_.CurrentPosition;
    if (finder_.CurrentPosition == kLh5SlidePoint) {
        uint8_t* window = window_.data();
        std::memmove(window, window + kLh5WindowSize, kLh5SlideMove);
        remainingCount_ = static_cast<int16_t>(remainingCount_ + Refill());
        finder_.CurrentPosition = kLh5WindowSize;
    }
    finder_.Lh5DeleteOldest();
    Insert();
}

}  // namespace zki
