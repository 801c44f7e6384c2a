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
// a time from the current input block and holds a whole code and position
// code at once, so that the walk reads them without a test per bit, the
// output stays in the window and
// goes to the sink a span at a time (WindowOutput.h), matches are copied
// eight bytes at a time where that is the same as byte by byte, and nothing
// is allocated after the start. LzhReferenceExpand is the byte-at-a-time
// form, which the differential tests hold this one to.
#include "instcompress/lzh/LzhExpand.h"

#include <vector>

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
//
// A read may skip Prepare only where Prepare would do nothing, that is
// while more than 8 bits are held: then the register never holds fewer
// bytes than the byte-by-byte rule would have taken, and it takes the first
// byte of the next block before the same read.
// Invariant: bits holds count stream bits, the next one on top, zeros below.
struct TLzhBitRegister {
    uint64_t bits = 0;
    unsigned count = 0;

    // Tops the register up to 57..64 bits from the current block.
    // REQUIRES: count < 40 and at least eight bytes left in the block.
    void Fill(TCodecRun& run)
    {
        const uint8_t* p = run.SourceSpan();
        const unsigned take = (64u - count) / 8u;  // 3..8
        uint64_t v = 0;
        for (unsigned i = 0; i < 8; ++i) v = (v << 8) | p[i];
        v &= ~uint64_t {0} << (64u - 8u * take);
        bits |= v >> count;
        count += 8u * take;
        run.TakeSource(static_cast<int32_t>(take));
    }

    // Before a read of up to 8 bits.
    void Prepare(TCodecRun& run)
    {
        if (count > 8) return;
        if (run.SourceSpanSize() >= 8) {
            Fill(run);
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

    void Skip(unsigned n)
    {
        bits <<= n;
        count -= n;
    }
};

// Bits that let a whole code be walked without Prepare: each of its reads
// then finds more than 8 bits held.
constexpr unsigned kLzhWalkBits = kLzhMaxCodeLength + 8;
// Bits that let a whole position code be read without Prepare: the eight
// bits, then up to six more with more than 8 bits still held.
constexpr unsigned kLzhOffsetBitsHeld = 8 + 8 + 1;
static_assert(kLzhWalkBits < 40, "a fill gives a whole walk");

class TLzhExpander {
public:
    explicit TLzhExpander(TCodecRun& run) : run_(run), child_(tree_.NodeChild.data()) {}

    void Expand(int32_t count)
    {
        uint8_t* const window = window_.data();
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
        if (bits_.count < kLzhWalkBits && run_.SourceSpanSize() >= 8) bits_.Fill(run_);
        intptr_t n = child_[LzhRootNode];
        if (bits_.count >= kLzhWalkBits) {
            // The code is at most kLzhMaxCodeLength bits: walk it from the
            // register as it is.
            uint64_t b = bits_.bits;
            unsigned used = 0;
            do {
                // Pick the link array of the bit first, so that each level
                // waits for one load only, not for an add behind it.
                const int16_t* links = child_ + (b >> 63);
#if defined(__GNUC__)
                asm("" : "+r"(links));
#endif
                n = links[n];
                b <<= 1;
                ++used;
            } while (n < LzhNodeCount);
            bits_.bits = b;
            bits_.count -= used;
        } else {
            // Near the end of the block: bit by bit.
            while (n < LzhNodeCount) {
                bits_.Prepare(run_);
                n = child_[n + static_cast<intptr_t>(bits_.Read(1))];
            }
        }
        const int symbol = static_cast<int>(n) - LzhNodeCount;
        LzhUpdateFrequencyTree(tree_, static_cast<uint16_t>(symbol));
        return symbol;
    }

    // The next match offset, 0..4095.
    uint32_t LzhDecodeOffset()
    {
        if (bits_.count >= kLzhOffsetBitsHeld) {
            const auto v = static_cast<uint32_t>(bits_.bits >> 56);
            const unsigned extra = kLzhPositionTables.lengthOfBits[v] - 2u;
            const auto low = static_cast<uint32_t>(bits_.bits >> (56u - extra)) & kLzhOffsetLowMask;
            bits_.Skip(8u + extra);
            return (static_cast<uint32_t>(kLzhPositionTables.highOfBits[v]) << kLzhOffsetLowBits) | low;
        }
        bits_.Prepare(run_);
        const uint32_t v = bits_.Read(8);
        const uint32_t high = kLzhPositionTables.highOfBits[v];
        const unsigned extra = kLzhPositionTables.lengthOfBits[v] - 2u;
        bits_.Prepare(run_);
        const uint32_t e = bits_.Read(extra);
        return (high << kLzhOffsetLowBits) | (((v << extra) + e) & kLzhOffsetLowMask);
    }

    TCodecRun& run_;
    TLzhFrequencyTree tree_;
    // The whole window starts as spaces, also the cells from the entry's
    // first cell on: a damaged stream that reaches back into cells not yet
    // written reads spaces, never stale memory.
    std::vector<uint8_t> window_ = std::vector<uint8_t>(LzhWindowSize, kLzhSpace);
    const int16_t* const child_;
    TLzhBitRegister bits_;
};

}  // namespace

void LzhExpand(TCodecRun& run, int32_t count)
{
    // Nothing to produce: nothing is allocated, read or written. A negative
    // count allocates the expander and produces nothing: the loop below
    // never runs, and reads happen only inside it.
    if (count == 0) return;
    TLzhExpander(run).Expand(count);
}

}  // namespace zki
