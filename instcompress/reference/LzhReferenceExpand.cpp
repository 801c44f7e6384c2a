#include "instcompress/reference/LzhReferenceExpand.h"

#include <vector>

#include "instcompress/CodecEngine.h"
#include "instcompress/lzh/LzhModel.h"

namespace zki {

namespace {

class TLzhReferenceExpander {
public:
    explicit TLzhReferenceExpander(TCodecRun& run) : run_(run) {}

    void Expand(int32_t count)
    {
        uint8_t* const window = window_.data();
        uint32_t r = kLzhFirstCell;
        // Wider than the count: a match may run up to 59 bytes past it.
        int64_t produced = 0;

        while (produced < count) {
            const int symbol = LzhDecodeSymbol();
            if (symbol < kLzhLiteralCount) {
                const uint8_t b = static_cast<uint8_t>(symbol);
                run_.PutSinkByte(b);
                window[r] = b;
                r = (r + 1) & kLzhWindowMask;
                ++produced;
            } else {
                const uint32_t offset = LzhDecodeOffset();
                uint32_t from = (r - offset - 1) & kLzhWindowMask;
                const int length = symbol - kLzhMatchBias;
                for (int k = 0; k < length; ++k) {
                    const uint8_t b = window[from];
                    run_.PutSinkByte(b);
                    window[r] = b;
                    r = (r + 1) & kLzhWindowMask;
                    from = (from + 1) & kLzhWindowMask;
                }
                produced += length;
            }
        }
    }

private:
    // Takes one byte when 8 or fewer bits are buffered; a byte the source
    // cannot deliver counts as 0.
    void Refill()
    {
        if (bitCount_ <= 8) {
            uint8_t b = run_.GetSourceByte();
            if (run_.EndOfSource) b = 0;
            bitBuffer_ = static_cast<uint16_t>(bitBuffer_ | (b << (8 - bitCount_)));
            bitCount_ = static_cast<uint8_t>(bitCount_ + 8);
        }
    }

    // The next n (1..8) stream bits, the first one highest.
    uint32_t LzhReadBits(int n)
    {
        Refill();
        const uint32_t value = static_cast<uint32_t>(bitBuffer_) >> (16 - n);
        bitBuffer_ = static_cast<uint16_t>(bitBuffer_ << n);
        bitCount_ = static_cast<uint8_t>(bitCount_ - n);
        return value;
    }

    uint32_t LzhReadBit() { return LzhReadBits(1); }
    uint32_t LzhReadEightBits() { return LzhReadBits(8); }

    // The next symbol, 0..313, counted in the tree.
    int LzhDecodeSymbol()
    {
        const int16_t* const child = tree_.NodeChild.data();
        int n = child[LzhRootNode];
        while (n < LzhNodeCount) n = child[n + static_cast<int>(LzhReadBit())];
        const int symbol = n - LzhNodeCount;
        LzhUpdateFrequencyTree(tree_, static_cast<uint16_t>(symbol));
        return symbol;
    }

    // The next match offset, 0..4095.
    uint32_t LzhDecodeOffset()
    {
        const uint32_t v = LzhReadEightBits();
        const uint32_t high = kLzhPositionTables.highOfBits[v];
        const int extra = kLzhPositionTables.lengthOfBits[v] - 2;
        const uint32_t e = LzhReadBits(extra);
        return (high << kLzhOffsetLowBits) | (((v << extra) + e) & kLzhOffsetLowMask);
    }

    TCodecRun& run_;
    TLzhFrequencyTree tree_;
    // The whole window starts as spaces, also the cells from the entry's
    // first cell on: a damaged stream that reaches back into cells not yet
    // written reads spaces, never stale memory.
    std::vector<uint8_t> window_ = std::vector<uint8_t>(LzhWindowSize, kLzhSpace);
    uint16_t bitBuffer_ = 0;  // next input bit in bit 15
    uint8_t bitCount_ = 0;    // valid bits, 0..16
};

}  // namespace

void LzhReferenceExpand(TCodecRun& run, int32_t count)
{
    if (count == 0) return;
    TLzhReferenceExpander(run).Expand(count);
}

}  // namespace zki
