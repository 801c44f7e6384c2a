/*
 * Expands an LH5 stream with a plain decoder. Symbols below kLh5LiteralCount are written out as
 * literal bytes, and the rest are matches copied from the circular window. A block head is read
 * whenever the current block's symbol count runs out, and it refills the symbol and position
 * tables.
 */
#include "instcompress/reference/Lh5ReferenceExpand.h"

#include <vector>

#include "instcompress/lh5/Lh5BitReader.h"
#include "instcompress/lh5/Lh5MakeTable.h"
#include "instcompress/lh5/Lh5ReadLengths.h"

namespace zki {

namespace {

// The reference decoder: the byte-wise bit state, the block-head readers'
// tables, a plain symbol table and the 8192-byte window.
struct TLh5ReferenceDecoder {
    TLh5BitState bits;
    TLh5DecodeTables tables;
    std::vector<uint16_t> symbolTable = std::vector<uint16_t>(1u << kLh5SymbolTableBits);
    std::vector<uint8_t> window = std::vector<uint8_t>(kLh5WindowSize, kLh5WindowFill);
};

uint16_t Lh5ReferenceDecodeSymbol(TLh5ReferenceDecoder& d, TCodecRun& run)
{
    TLh5DecodeTables& t = d.tables;
    // The counter starts at 0, so a block head is read before the first symbol as well.
    if (t.BlockCounter == 0) Lh5ReadBlockHead(t, d.bits, run, d.symbolTable.data());
    --t.BlockCounter;
    // The top kLh5SymbolTableBits of the bit buffer index the table; values at or above
    // kLh5SymbolCount are tree nodes, which are walked with the bits below.
    uint16_t j = d.symbolTable[d.bits.BitBuffer >> (16 - kLh5SymbolTableBits)];
    if (j < kLh5SymbolCount) {
        Lh5FillBits(d.bits, run, t.SymbolLengths[j]);
        return j;
    }
    Lh5FillBits(d.bits, run, kLh5SymbolTableBits);
    j = Lh5WalkTree(t.Tree, j, kLh5SymbolCount, d.bits.BitBuffer, 0x8000u);
    // Only the remainder of the code's length is consumed, because the table bits were already
    // dropped.
    Lh5FillBits(d.bits, run, t.SymbolLengths[j] - kLh5SymbolTableBits);
    return j;
}

uint16_t Lh5ReferenceDecodePosition(TLh5ReferenceDecoder& d, TCodecRun& run)
{
    TLh5DecodeTables& t = d.tables;
    uint16_t j = t.SmallTable[d.bits.BitBuffer >> (16 - kLh5SmallTableBits)];
    if (j < kLh5PositionCount) {
        Lh5FillBits(d.bits, run, t.SmallLengths[j]);
    } else {
        Lh5FillBits(d.bits, run, kLh5SmallTableBits);
        j = Lh5WalkTree(t.Tree, j, kLh5PositionCount, d.bits.BitBuffer, 0x8000u);
        Lh5FillBits(d.bits, run, t.SmallLengths[j] - kLh5SmallTableBits);
    }
    // Code j stands for offsets 2^(j-1) to 2^j - 1: j = 3 with extra bits 01 gives 4 + 1 = 5.
    if (j == 0) return 0;
    return static_cast<uint16_t>((1u << (j - 1)) + Lh5GetBits(d.bits, run, j - 1u));
}

}  // namespace

void Lh5ReferenceExpand(TCodecRun& run, int32_t count)
{
    if (count == 0) return;
    TLh5ReferenceDecoder d;
    // The buffer is primed with 16 bits before any table reads its top bits.
    Lh5FillBits(d.bits, run, 16);
    uint8_t* const window = d.window.data();
    int64_t produced = 0;
    unsigned r = 0;
    while (produced < count) {
        const uint16_t c = Lh5ReferenceDecodeSymbol(d, run);
        if (c < kLh5LiteralCount) {
            window[r] = static_cast<uint8_t>(c);
            run.PutSinkByte(static_cast<uint8_t>(c));
            r = (r + 1) & kLh5WindowMask;
            ++produced;
        } else {
            const unsigned n = c - kLh5MatchBias;
            const unsigned p = Lh5ReferenceDecodePosition(d, run);
            // The source lies p + 1 bytes behind r, wrapping in the window; copying one byte at a
            // time lets a match overlap the bytes it writes.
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

}  // namespace zki
