#include "instcompress/reference/Lh5ReferenceExpand.h"

#include <algorithm>

#include "instcompress/lh5/Lh5BitReader.h"
#include "instcompress/lh5/Lh5Buffers.h"
#include "instcompress/lh5/Lh5MakeTable.h"
#include "instcompress/lh5/Lh5ReadLengths.h"

namespace zki {

namespace {

uint16_t Lh5ReferenceDecodeSymbol(TLh5Buffers& b, TCodecRun& run)
{
    if (b.blockCounter == 0) Lh5ReadBlockHead(b, run);
    --b.blockCounter;
    uint16_t j = b.symbolTable[b.bitBuffer >> (16 - kLh5SymbolTableBits)];
    if (j < kLh5SymbolCount) {
        Lh5FillBits(b, run, b.symbolLengths[j]);
        return j;
    }
    Lh5FillBits(b, run, kLh5SymbolTableBits);
    j = Lh5WalkTree(b, j, kLh5SymbolCount, b.bitBuffer, 0x8000u);
    Lh5FillBits(b, run, b.symbolLengths[j] - kLh5SymbolTableBits);
    return j;
}

uint16_t Lh5ReferenceDecodePosition(TLh5Buffers& b, TCodecRun& run)
{
    uint16_t j = b.smallTable[b.bitBuffer >> (16 - kLh5SmallTableBits)];
    if (j < kLh5PositionCount) {
        Lh5FillBits(b, run, b.smallLengths[j]);
    } else {
        Lh5FillBits(b, run, kLh5SmallTableBits);
        j = Lh5WalkTree(b, j, kLh5PositionCount, b.bitBuffer, 0x8000u);
        Lh5FillBits(b, run, b.smallLengths[j] - kLh5SmallTableBits);
    }
    if (j == 0) return 0;
    return static_cast<uint16_t>((1u << (j - 1)) + Lh5GetBits(b, run, j - 1u));
}

struct TLh5ReferenceSet {
    TLh5Buffers buffers;
    TLh5ReferenceSet() { buffers.Lh5AllocBuffers(false); }
    ~TLh5ReferenceSet() { buffers.Lh5FreeBuffers(); }
};

} // namespace

void Lh5ReferenceExpand(TCodecRun& run, int32_t count)
{
    if (count == 0) return;
    TLh5ReferenceSet set;
    TLh5Buffers& b = set.buffers;
    Lh5FillBits(b, run, 16);
    uint8_t* const window = b.window.get();
    std::fill(window, window + kLh5WindowSize, kLh5WindowFill);
    int64_t produced = 0;
    unsigned r = 0;
    while (produced < count) {
        const uint16_t c = Lh5ReferenceDecodeSymbol(b, run);
        if (c < kLh5LiteralCount) {
            window[r] = static_cast<uint8_t>(c);
            run.PutSinkByte(static_cast<uint8_t>(c));
            r = (r + 1) & kLh5WindowMask;
            ++produced;
        } else {
            const unsigned n = c - kLh5MatchBias;
            const unsigned p = Lh5ReferenceDecodePosition(b, run);
            unsigned from = (r - p - 1) & kLh5WindowMask;
            produced += n;
            for (unsigned k = 0; k < n; ++k) {
                const uint8_t v = window[from];
                from = (from + 1) & kLh5WindowMask;
                window[r] = v;
                run.PutSinkByte(v);
                r = (r + 1) & kLh5WindowMask;
            }
        }
    }
}

} // namespace zki
