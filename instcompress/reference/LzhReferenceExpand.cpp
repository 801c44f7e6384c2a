#include "instcompress/reference/LzhReferenceExpand.h"

#include <cstring>

#include "instcompress/CodecEngine.h"
#include "instcompress/lzh/LzhModel.h"

namespace zki {

namespace {

class TLzhReferenceExpander {
public:
    TLzhReferenceExpander(TCodecRun& run, TLzhBuffers& buffers) : run_(run), buffers_(buffers) {}

    void Expand(int32_t count)
    {
        uint8_t* const window = buffers_.Window.get();
        // The whole window starts as spaces, also the cells from the entry's
        // first cell on and the repeat cells: a damaged stream that reaches
        // back into cells not yet written reads spaces, never stale memory.
        std::memset(window, kLzhSpace, kLzhWindowBytes);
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
        if (buffers_.InputBitCount <= 8) {
            uint8_t b = run_.GetSourceByte();
            if (run_.EndOfSource) b = 0;
            buffers_.InputBitBuffer = static_cast<uint16_t>(buffers_.InputBitBuffer | (b << (8 - buffers_.InputBitCount)));
            buffers_.InputBitCount = static_cast<uint8_t>(buffers_.InputBitCount + 8);
        }
    }

    // The next n (1..8) stream bits, the first one highest.
    uint32_t LzhReadBits(int n)
    {
        Refill();
        const uint32_t value = static_cast<uint32_t>(buffers_.InputBitBuffer) >> (16 - n);
        buffers_.InputBitBuffer = static_cast<uint16_t>(buffers_.InputBitBuffer << n);
        buffers_.InputBitCount = static_cast<uint8_t>(buffers_.InputBitCount - n);
        return value;
    }

    uint32_t LzhReadBit() { return LzhReadBits(1); }
    uint32_t LzhReadEightBits() { return LzhReadBits(8); }

    // The next symbol, 0..313, counted in the tree.
    int LzhDecodeSymbol()
    {
        const int16_t* const child = buffers_.NodeChild.get();
        int n = child[LzhRootNode];
        while (n < LzhNodeCount) n = child[n + static_cast<int>(LzhReadBit())];
        const int symbol = n - LzhNodeCount;
        LzhUpdateFrequencyTree(buffers_, static_cast<uint16_t>(symbol));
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
    TLzhBuffers& buffers_;
};

} // namespace

void LzhReferenceExpand(TCodecRun& run, int32_t count)
{
    if (count == 0) return;
    TLzhBuffers buffers;
    buffers.LzhAllocBuffers(false);
    LzhInitFrequencyTree(buffers);
    TLzhReferenceExpander(run, buffers).Expand(count);
}

} // namespace zki
