// LZH expander, method 2: turns an LZH stream back into the entry's bytes.
//
// Each step decodes one symbol by walking the frequency tree from the root,
// one stream bit per level, then counts the symbol in the tree. A literal is
// put as it is; a match length is followed by its position code and copies
// bytes from the window one at a time, so a match may overlap the bytes it
// produces.
//
// Safe on any input: the tree's shape comes only from the model's own rules,
// so the walk always ends at a leaf within the tree's depth; offsets are
// 12-bit and every window access is masked to the 4096 cells; the input bit
// buffer takes at most one byte per read and a byte missing at the end of the
// input reads as 0, so a cut or damaged stream decodes to wrong bytes (which
// the entry's checksum catches) but never leaves the arrays or loops forever:
// each step produces at least one byte.
//
// Fast because a symbol costs one buffered bit read per tree level and an
// inline tree update, the source and sink are inline buffer accesses, and
// nothing is allocated after the start.
#include "instcompress/lzh/LzhExpand.h"

#include <cstring>

#include "instcompress/CodecEngine.h"
#include "instcompress/lzh/LzhModel.h"

namespace zki {

namespace {

class TLzhExpander {
public:
    TLzhExpander(TCodecRun& run, TLzhBuffers& buffers) : run_(run), buffers_(buffers) {}

    void Expand(int32_t count)
    {
        uint8_t* const window = buffers_.window.get();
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
        if (buffers_.inputBitCount <= 8) {
            uint8_t b = run_.GetSourceByte();
            if (run_.EndOfSource) b = 0;
            buffers_.inputBitBuffer = static_cast<uint16_t>(buffers_.inputBitBuffer | (b << (8 - buffers_.inputBitCount)));
            buffers_.inputBitCount = static_cast<uint8_t>(buffers_.inputBitCount + 8);
        }
    }

    // The next n (1..8) stream bits, the first one highest.
    uint32_t LzhReadBits(int n)
    {
        Refill();
        const uint32_t value = static_cast<uint32_t>(buffers_.inputBitBuffer) >> (16 - n);
        buffers_.inputBitBuffer = static_cast<uint16_t>(buffers_.inputBitBuffer << n);
        buffers_.inputBitCount = static_cast<uint8_t>(buffers_.inputBitCount - n);
        return value;
    }

    uint32_t LzhReadBit() { return LzhReadBits(1); }
    uint32_t LzhReadEightBits() { return LzhReadBits(8); }

    // The next symbol, 0..313, counted in the tree.
    int LzhDecodeSymbol()
    {
        const int16_t* const child = buffers_.nodeChild.get();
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

void LzhExpand(TCodecRun& run, int32_t count)
{
    // Nothing to produce: nothing is allocated, read or written. A negative
    // count allocates the set and produces nothing: the loop below never
    // runs, and reads happen only inside it.
    if (count == 0) return;
    TLzhBuffers buffers;
    buffers.LzhAllocBuffers(false);
    LzhInitFrequencyTree(buffers);
    TLzhExpander(run, buffers).Expand(count);
}

} // namespace zki
