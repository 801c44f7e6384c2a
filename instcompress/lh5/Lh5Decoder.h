// The LH5 decoder of one expansion: the buffer set with its bit state, the
// run's byte source, and the readers and decoders of the stream format.
//
// A block head carries three code-length sections; each becomes a decode
// table (Lh5MakeTable.h). A decode peeks at the bit buffer: a code of up to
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

class TLh5Decoder {
public:
    // Allocates the expansion's buffer set (zero-filled) with its bit state
    // at zero; the destructor releases it on every path.
    explicit TLh5Decoder(TCodecRun& run) : run_(run) { buffers_.Lh5AllocBuffers(false); }
    ~TLh5Decoder() { buffers_.Lh5FreeBuffers(); }
    TLh5Decoder(const TLh5Decoder&) = delete;
    TLh5Decoder& operator=(const TLh5Decoder&) = delete;

    void Lh5FillBits(unsigned n) { ::Lh5FillBits(buffers_, run_, n); }
    uint16_t Lh5GetBits(unsigned n) { return ::Lh5GetBits(buffers_, run_, n); }

    // Reads one small-alphabet section: (19, 5, 3) for the length alphabet,
    // (14, 4, -1) for the position alphabet, special being the entry after
    // which a 2-bit zero run follows (-1: none). Fills the small lengths and
    // the small table.
    void Lh5ReadSmallLengths(int16_t nn, int16_t nbit, int16_t special);
    // Reads the symbol-alphabet section with the length alphabet's table;
    // fills the symbol lengths and the symbol table.
    void Lh5ReadSymbolLengths();

    // The next symbol, 0 to 509; reads a block head first when the block is
    // used up. The caller keeps the bit state in reg (TLh5BitRegister); it is
    // handed to the buffer set and back around a block head.
    uint16_t Lh5DecodeSymbol(TLh5BitRegister& reg)
    {
        if (buffers_.blockCounter == 0) {
            reg.StoreTo(buffers_);
            ReadBlockHead();
            reg = TLh5BitRegister(buffers_);
        }
        --buffers_.blockCounter;
        uint16_t j = buffers_.symbolTable[reg.BitBuffer() >> (16 - kLh5SymbolTableBits)];
        if (j < kLh5SymbolCount) {
            ::Lh5FillBits(reg, run_, buffers_.symbolLengths[j]);
            return j;
        }
        ::Lh5FillBits(reg, run_, kLh5SymbolTableBits);
        j = WalkTree(j, kLh5SymbolCount, reg.BitBuffer(), 0x8000u);
        ::Lh5FillBits(reg, run_, buffers_.symbolLengths[j] - kLh5SymbolTableBits);
        return j;
    }

    // The match offset that follows a match symbol, 0 to 8191.
    uint16_t Lh5DecodePosition(TLh5BitRegister& reg)
    {
        uint16_t j = buffers_.smallTable[reg.BitBuffer() >> (16 - kLh5SmallTableBits)];
        if (j < kLh5PositionCount) {
            ::Lh5FillBits(reg, run_, buffers_.smallLengths[j]);
        } else {
            ::Lh5FillBits(reg, run_, kLh5SmallTableBits);
            j = WalkTree(j, kLh5PositionCount, reg.BitBuffer(), 0x8000u);
            ::Lh5FillBits(reg, run_, buffers_.smallLengths[j] - kLh5SmallTableBits);
        }
        if (j == 0) return 0;
        return static_cast<uint16_t>((1u << (j - 1)) + ::Lh5GetBits(reg, run_, j - 1u));
    }

    TLh5Buffers& Buffers() { return buffers_; }

private:
    // Block count, then the length, symbol and position sections.
    void ReadBlockHead();
    // Follows node down the tree, testing bitBuffer from mask on, until a
    // symbol below nchar is reached. Only trees of complete codes exist
    // (Lh5MakeTable), so the walk ends within 16 steps.
    uint16_t WalkTree(uint16_t node, uint16_t nchar, uint16_t bitBuffer, unsigned mask) const
    {
        const uint16_t* const left = buffers_.leftChild.get();
        const uint16_t* const right = buffers_.rightChild.get();
        do {
            node = (bitBuffer & mask) ? right[node] : left[node];
            mask >>= 1;
        } while (node >= nchar);
        return node;
    }

    TCodecRun& run_;
    TLh5Buffers buffers_;
};
