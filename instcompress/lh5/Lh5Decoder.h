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

// The buffer set of one expansion, zero-filled with its bit state at zero;
// the destructor releases it on every path.
struct TLh5ExpandBuffers {
    TLh5Buffers set;
    TLh5ExpandBuffers() { set.Lh5AllocBuffers(false); }
    ~TLh5ExpandBuffers() { set.Lh5FreeBuffers(); }
    TLh5ExpandBuffers(const TLh5ExpandBuffers&) = delete;
    TLh5ExpandBuffers& operator=(const TLh5ExpandBuffers&) = delete;
};

// The decoder keeps its own copies of the table pointers and of the block
// counter: as a local of the expand loop they stay in registers, where the
// fields of the buffer set would be read again after every byte stored.
class TLh5Decoder {
public:
    TLh5Decoder(TCodecRun& run, TLh5Buffers& buffers)
        : run_(run),
          buffers_(buffers),
          symbolTable_(buffers.symbolTable.get()),
          symbolLengths_(buffers.symbolLengths.get()),
          smallTable_(buffers.smallTable.get()),
          smallLengths_(buffers.smallLengths)
    {
    }

    // The next symbol, 0 to 509; reads a block head first when the block is
    // used up. The caller keeps the bit state in reg (TLh5BitRegister); it is
    // handed to the buffer set and back around a block head.
    uint16_t Lh5DecodeSymbol(TLh5BitRegister& reg)
    {
        if (blockLeft_ == 0) {
            // A block head may raise: output held back goes out first.
            run_.HandOverPending();
            reg.StoreTo(buffers_, run_);
            Lh5ReadBlockHead(buffers_, run_);
            reg = TLh5BitRegister(buffers_);
            // A stored count of 0 is 65536 symbols: the 16-bit counter wraps.
            blockLeft_ = buffers_.blockCounter == 0 ? 65536u : buffers_.blockCounter;
        }
        --blockLeft_;
        uint16_t j = symbolTable_[reg.BitBuffer() >> (16 - kLh5SymbolTableBits)];
        if (j < kLh5SymbolCount) {
            zki::Lh5FillBits(reg, run_, symbolLengths_[j]);
            return j;
        }
        zki::Lh5FillBits(reg, run_, kLh5SymbolTableBits);
        j = Lh5WalkTree(buffers_, j, kLh5SymbolCount, reg.BitBuffer(), 0x8000u);
        zki::Lh5FillBits(reg, run_, symbolLengths_[j] - kLh5SymbolTableBits);
        return j;
    }

    // The match offset that follows a match symbol, 0 to 8191.
    uint16_t Lh5DecodePosition(TLh5BitRegister& reg)
    {
        uint16_t j = smallTable_[reg.BitBuffer() >> (16 - kLh5SmallTableBits)];
        if (j < kLh5PositionCount) {
            zki::Lh5FillBits(reg, run_, smallLengths_[j]);
        } else {
            zki::Lh5FillBits(reg, run_, kLh5SmallTableBits);
            j = Lh5WalkTree(buffers_, j, kLh5PositionCount, reg.BitBuffer(), 0x8000u);
            zki::Lh5FillBits(reg, run_, smallLengths_[j] - kLh5SmallTableBits);
        }
        if (j == 0) return 0;
        return static_cast<uint16_t>((1u << (j - 1)) + zki::Lh5GetBits(reg, run_, j - 1u));
    }

private:
    TCodecRun& run_;
    TLh5Buffers& buffers_;
    const uint16_t* const symbolTable_;
    const uint8_t* const symbolLengths_;
    const uint16_t* const smallTable_;
    const uint8_t* const smallLengths_;
    unsigned blockLeft_ = 0;  // symbols left in the block; 0: a block head comes next
};

} // namespace zki
