// LZH expander, method 2: turns an LZH stream back into the entry's bytes.
//
// Each step decodes one symbol by walking the frequency tree from the root,
// one stream bit per level, then counts the symbol in the tree. A literal is
// put as it is; a match length is followed by its position code and copies
// bytes from the window, so a match may overlap the bytes it produces.
//
// Safe on any input: the tree's shape comes only from the model's own rules,
// so the walk always ends at a leaf within the tree's depth; offsets are
// 12-bit and every window access is masked to the 4096 cells; a byte missing
// at the end of the input reads as 0, so a cut or damaged stream decodes to
// wrong bytes (which the entry's checksum catches) but never leaves the
// arrays or loops forever: each step produces at least one byte.
//
// Fast because the bits sit in a 64-bit register that loads eight bytes at
// a time from the current input block, the output stays in the window and
// goes to the sink a span at a time (WindowOutput.h), matches are copied
// eight bytes at a time where that is the same as byte by byte, and nothing
// is allocated after the start. LzhReferenceExpand is the byte-at-a-time
// form, which the differential tests hold this one to.
#include "instcompress/lzh/LzhExpand.h"

#include <cstring>

#include "instcompress/CodecEngine.h"
#include "instcompress/WindowOutput.h"
#include "instcompress/lzh/LzhModel.h"

namespace zki {

namespace {

// The input bits. The stream's own rule takes one byte before a read of up
// to 8 bits whenever 8 or fewer bits are held, and a byte the source cannot
// deliver counts as 0. The register follows that rule byte by byte near the
// end of an input block; while at least eight bytes remain in the block it
// takes as many whole bytes as fit. It never reaches past the block, so the
// source stream is read at the same point as byte by byte.
// Invariant: bits holds count stream bits, the next one on top, zeros below.
struct TLzhBitRegister {
    uint64_t bits = 0;
    unsigned count = 0;

    // Before a read of up to 8 bits.
    void Prepare(TCodecRun& run)
    {
        if (count > 8) return;
        if (run.SourceSpanSize() >= 8) {
            const uint8_t* p = run.SourceSpan();
            const unsigned take = (64u - count) / 8u;  // 7 or 8
            uint64_t v = 0;
            for (unsigned i = 0; i < take; ++i) v = (v << 8) | p[i];
            bits |= (v << (64u - 8u * take)) >> count;
            count += 8u * take;
            run.TakeSource(static_cast<int32_t>(take));
            return;
        }
        uint8_t b = run.GetSourceByte();
        if (run.EndOfSource) b = 0;
        bits |= static_cast<uint64_t>(b) << (56u - count);
        count += 8u;
    }

    // The next n (1..8) bits, the first one highest.
    // REQUIRES: Prepare since the last read.
    uint32_t Read(unsigned n)
    {
        const auto value = static_cast<uint32_t>(bits >> (64u - n));
        bits <<= n;
        count -= n;
        return value;
    }
};

class TLzhExpander {
public:
    TLzhExpander(TCodecRun& run, TLzhBuffers& buffers)
        : run_(run), buffers_(buffers), child_(buffers.NodeChild.get())
    {
    }

    void Expand(int32_t count)
    {
        uint8_t* const window = buffers_.Window.get();
        // The whole window starts as spaces, also the cells from the entry's
        // first cell on and the repeat cells: a damaged stream that reaches
        // back into cells not yet written reads spaces, never stale memory.
        std::memset(window, kLzhSpace, kLzhWindowBytes);
        TWindowOutput output(run_, window, LzhWindowSize, kLzhFirstCell);
        unsigned r = kLzhFirstCell;
        // Wider than the count: a match may run up to 59 bytes past it.
        int64_t produced = 0;

        while (produced < count) {
            output.end = r;  // what a refill inside the decode hands over
            const int symbol = LzhDecodeSymbol();
            if (symbol < kLzhLiteralCount) {
                window[r++] = static_cast<uint8_t>(symbol);
                if (r == LzhWindowSize) {
                    output.Wrap();
                    r = 0;
                }
                ++produced;
            } else {
                const uint32_t offset = LzhDecodeOffset();
                const unsigned from = (r - offset - 1) & kLzhWindowMask;
                const unsigned length = static_cast<unsigned>(symbol - kLzhMatchBias);
                r = WindowCopyMatch(output, window, LzhWindowSize, from, r, length);
                produced += length;
            }
        }
        output.end = r;
        output.HandOver();
    }

private:
    // The next symbol, 0..313, counted in the tree.
    int LzhDecodeSymbol()
    {
        int n = child_[LzhRootNode];
        while (n < LzhNodeCount) {
            bits_.Prepare(run_);
            n = child_[n + static_cast<int>(bits_.Read(1))];
        }
        const int symbol = n - LzhNodeCount;
        LzhUpdateFrequencyTree(buffers_, static_cast<uint16_t>(symbol));
        return symbol;
    }

    // The next match offset, 0..4095.
    uint32_t LzhDecodeOffset()
    {
        bits_.Prepare(run_);
        const uint32_t v = bits_.Read(8);
        const uint32_t high = kLzhPositionTables.highOfBits[v];
        const unsigned extra = kLzhPositionTables.lengthOfBits[v] - 2u;
        bits_.Prepare(run_);
        const uint32_t e = bits_.Read(extra);
        return (high << kLzhOffsetLowBits) | (((v << extra) + e) & kLzhOffsetLowMask);
    }

    TCodecRun& run_;
    TLzhBuffers& buffers_;
    const int16_t* const child_;
    TLzhBitRegister bits_;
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
