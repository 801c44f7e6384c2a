// The LH5 decoder of one expansion: the buffer set with its bit state, the
// run's byte source, and the symbol and position decoders of the stream
// format.
//
// A block head carries three code-length sections; each becomes a decode
// table (Lh5ReadLengths.h, Lh5MakeTable.h). A decode peeks at the bit buffer: a code of up to
// 12 bits (symbol alphabet) or 8 bits (small alphabets) is one table lookup
// and one fill of exactly its length; only longer codes walk the tree, one
// bit per step. Lh5DecodeSymbol and Lh5DecodePosition are inline because
// the expand loop calls them once per item.
//
// Untrusted input: every table is built from a complete code or holds a
// single symbol below its alphabet size, and every section field is held to
// its array before anything is stored (see Lh5ReadLengths.cpp). A decode
// therefore always ends at a symbol within a few steps; anything that would
// break this raises ELZHBadDecodeTable.
#pragma once

#include <cstdint>

#include "instcompress/CodecEngine.h"
#include "instcompress/lh5/Lh5BitReader.h"
#include "instcompress/lh5/Lh5Buffers.h"
#include "instcompress/lh5/Lh5MakeTable.h"
#include "instcompress/lh5/Lh5ReadLengths.h"

namespace zki {

class TLh5Decoder {
public:
    // Allocates the expansion's buffer set (zero-filled) with its bit state
    // at zero; the destructor releases it on every path.
    explicit TLh5Decoder(TCodecRun& run) : run_(run) { buffers_.Lh5AllocBuffers(false); }
    ~TLh5Decoder() { buffers_.Lh5FreeBuffers(); }
    TLh5Decoder(const TLh5Decoder&) = delete;
    TLh5Decoder& operator=(const TLh5Decoder&) = delete;

    void Lh5FillBits(unsigned n) { zki::Lh5FillBits(buffers_, run_, n); }
    uint16_t Lh5GetBits(unsigned n) { return zki::Lh5GetBits(buffers_, run_, n); }

    // The next symbol, 0 to 509; reads a block head first when the block is
    // used up. The caller keeps the bit state in reg (TLh5BitRegister); it is
    // handed to the buffer set and back around a block head.
    uint16_t Lh5DecodeSymbol(TLh5BitRegister& reg)
    {
        if (buffers_.blockCounter == 0) {
            reg.StoreTo(buffers_);
            Lh5ReadBlockHead(buffers_, run_);
            reg = TLh5BitRegister(buffers_);
        }
        --buffers_.blockCounter;
        uint16_t j = buffers_.symbolTable[reg.BitBuffer() >> (16 - kLh5SymbolTableBits)];
        if (j < kLh5SymbolCount) {
            zki::Lh5FillBits(reg, run_, buffers_.symbolLengths[j]);
            return j;
        }
        zki::Lh5FillBits(reg, run_, kLh5SymbolTableBits);
        j = Lh5WalkTree(buffers_, j, kLh5SymbolCount, reg.BitBuffer(), 0x8000u);
        zki::Lh5FillBits(reg, run_, buffers_.symbolLengths[j] - kLh5SymbolTableBits);
        return j;
    }

    // The match offset that follows a match symbol, 0 to 8191.
    uint16_t Lh5DecodePosition(TLh5BitRegister& reg)
    {
        uint16_t j = buffers_.smallTable[reg.BitBuffer() >> (16 - kLh5SmallTableBits)];
        if (j < kLh5PositionCount) {
            zki::Lh5FillBits(reg, run_, buffers_.smallLengths[j]);
        } else {
            zki::Lh5FillBits(reg, run_, kLh5SmallTableBits);
            j = Lh5WalkTree(buffers_, j, kLh5PositionCount, reg.BitBuffer(), 0x8000u);
            zki::Lh5FillBits(reg, run_, buffers_.smallLengths[j] - kLh5SmallTableBits);
        }
        if (j == 0) return 0;
        return static_cast<uint16_t>((1u << (j - 1)) + zki::Lh5GetBits(reg, run_, j - 1u));
    }

    TLh5Buffers& Buffers() { return buffers_; }

private:
    TCodecRun& run_;
    TLh5Buffers buffers_;
};

} // namespace zki
