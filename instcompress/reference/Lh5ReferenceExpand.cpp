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
    if (b.BlockCounter == 0) Lh5ReadBlockHead(b, run);
    --b.BlockCounter;
    uint16_t j = b.SymbolTable[b.BitBuffer >> (16 - kLh5SymbolTableBits)];
    if (j < kLh5SymbolCount) {
        Lh5FillBits(b, run, b.SymbolLengths[j]);
        return j;
    }
    Lh5FillBits(b, run, kLh5SymbolTableBits);
    j = Lh5WalkTree(b, j, kLh5SymbolCount, b.BitBuffer, 0x8000u);
    Lh5FillBits(b, run, b.SymbolLengths[j] - kLh5SymbolTableBits);
    return j;
}

uint16_t Lh5ReferenceDecodePosition(TLh5Buffers& b, TCodecRun& run)
{
    uint16_t j = b.SmallTable[b.BitBuffer >> (16 - kLh5SmallTableBits)];
    if (j < kLh5PositionCount) {
        Lh5FillBits(b, run, b.SmallLengths[j]);
    } else {
        Lh5FillBits(b, run, kLh5SmallTableBits);
        j = Lh5WalkTree(b, j, kLh5PositionCount, b.BitBuffer, 0x8000u);
        Lh5FillBits(b, run, b.SmallLengths[j] - kLh5SmallTableBits);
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
    uint8_t* const window = b.Window.get();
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
