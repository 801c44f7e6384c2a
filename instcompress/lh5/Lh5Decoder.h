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

constexpr uint32_t kLh5SymbolMark = 0x80000000u;
constexpr uint16_t kLh5PositionMark = 0x8000u;

// The buffer set of one expansion, zero-filled with its bit state at zero,
// and the decoder's joined tables; the destructor releases them on every
// path.
struct TLh5ExpandBuffers {
    TLh5Buffers set;
    // Per block, the symbol table joined with the code lengths: a symbol's
    // entry is kLh5SymbolMark | length << 16 | symbol, a tree node's entry
    // the node number. One load gives both the symbol and its length.
    std::unique_ptr<uint32_t[]> symbolEntries {new uint32_t[1u << kLh5SymbolTableBits]()};
    // The same for the position alphabet: kLh5PositionMark | length << 8 | j.
    uint16_t positionEntries[1u << kLh5SmallTableBits] = {};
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
    TLh5Decoder(TCodecRun& run, TLh5ExpandBuffers& buffers)
        : run_(run),
          buffers_(buffers.set),
          symbolEntries_(buffers.symbolEntries.get()),
          positionEntries_(buffers.positionEntries)
    {
    }

    // The next symbol, 0 to 509; reads a block head first when the block is
    // used up. The caller keeps the bit state in reg (TLh5BitRegister); it is
    // handed to the buffer set and back around a block head.
    uint16_t Lh5DecodeSymbol(TLh5BitRegister& reg)
    {
        if (blockLeft_ == 0) ReadBlockHead(reg);
        --blockLeft_;
        const uint32_t e = symbolEntries_[reg.BitBuffer() >> (16 - kLh5SymbolTableBits)];
        if (e & kLh5SymbolMark) {
            zki::Lh5FillBits(reg, run_, (e >> 16) & 0xFFu);
            return static_cast<uint16_t>(e);
        }
        zki::Lh5FillBits(reg, run_, kLh5SymbolTableBits);
        const uint16_t j = Lh5WalkTree(buffers_, static_cast<uint16_t>(e), kLh5SymbolCount, reg.BitBuffer(), 0x8000u);
        zki::Lh5FillBits(reg, run_, buffers_.SymbolLengths[j] - kLh5SymbolTableBits);
        return j;
    }

    // The match offset that follows a match symbol, 0 to 8191.
    uint16_t Lh5DecodePosition(TLh5BitRegister& reg)
    {
        const uint16_t e = positionEntries_[reg.BitBuffer() >> (16 - kLh5SmallTableBits)];
        uint16_t j;
        if (e & kLh5PositionMark) {
            j = e & 0xFFu;
            zki::Lh5FillBits(reg, run_, (e >> 8) & 0x7Fu);
        } else {
            zki::Lh5FillBits(reg, run_, kLh5SmallTableBits);
            j = Lh5WalkTree(buffers_, e, kLh5PositionCount, reg.BitBuffer(), 0x8000u);
            zki::Lh5FillBits(reg, run_, buffers_.SmallLengths[j] - kLh5SmallTableBits);
        }
        if (j == 0) return 0;
        return static_cast<uint16_t>((1u << (j - 1)) + zki::Lh5GetBits(reg, run_, j - 1u));
    }

private:
    // Inline, so that neither reg nor the decoder has its address taken: the
    // hot loop keeps both in registers.
    void ReadBlockHead(TLh5BitRegister& reg)
    {
        // A block head may raise: output held back goes out first.
        run_.HandOverPending();
        reg.StoreTo(buffers_, run_);
        blockLeft_ = ReadBlockHeadJoined(run_, buffers_, symbolEntries_, positionEntries_);
        reg = TLh5BitRegister(buffers_);
    }

    // Reads a block head through the buffer set's bit state, joins its
    // tables with their lengths, and returns the block's symbol count.
    [[gnu::noinline]] static unsigned ReadBlockHeadJoined(TCodecRun& run, TLh5Buffers& buffers,
                                                          uint32_t* symbolEntries, uint16_t* positionEntries)
    {
        Lh5ReadBlockHead(buffers, run);
        // A symbol of the single-code form has length 0 and takes no bits.
        const uint16_t* table = buffers.SymbolTable.get();
        const uint8_t* lengths = buffers.SymbolLengths.get();
        for (unsigned i = 0; i < (1u << kLh5SymbolTableBits); ++i) {
            const uint16_t t = table[i];
            symbolEntries[i] = t < kLh5SymbolCount ? kLh5SymbolMark | static_cast<uint32_t>(lengths[t]) << 16 | t : t;
        }
        const uint16_t* small = buffers.SmallTable.get();
        for (unsigned i = 0; i < (1u << kLh5SmallTableBits); ++i) {
            const uint16_t t = small[i];
            positionEntries[i] = static_cast<uint16_t>(
                t < kLh5PositionCount ? kLh5PositionMark | buffers.SmallLengths[t] << 8 | t : t);
        }
        // A stored count of 0 is 65536 symbols: the 16-bit counter wraps.
        return buffers.BlockCounter == 0 ? 65536u : buffers.BlockCounter;
    }

    TCodecRun& run_;
    TLh5Buffers& buffers_;
    uint32_t* const symbolEntries_;
    uint16_t* const positionEntries_;
    unsigned blockLeft_ = 0;  // symbols left in the block; 0: a block head comes next
};

} // namespace zki
