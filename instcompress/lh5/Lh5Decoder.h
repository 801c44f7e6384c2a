// The LH5 decoder of one expansion: its tables, the run's byte source, and
// the symbol and position decoders of the stream format.
//
// A block head carries three code-length sections; each becomes a decode
// table (Lh5ReadLengths.h, Lh5MakeTable.h), the symbol and position tables
// with joined entries. A decode peeks at the bit buffer: a code of up to
// 12 bits (symbol alphabet) or 8 bits (small alphabets) is one table lookup
// and one fill of exactly its length; only longer codes walk the tree, one
// bit per step. DecodeSymbol and DecodePosition are inline because the
// expand loop calls them once per item.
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
#include "instcompress/lh5/Lh5MakeTable.h"
#include "instcompress/lh5/Lh5ReadLengths.h"

namespace zki {

// Below kLh5LiteralEntries, a joined entry (Lh5MakeTable.h) is a literal.
constexpr uint16_t kLh5LiteralEntries = kLh5LiteralCount << kLh5EntryLengthBits;

// The most bits one item takes: a symbol code, a position code and the
// position's extra bits (at most 12). A complete code of 14 position
// symbols is at most 13 bits long.
constexpr unsigned kLh5ItemBits = kLh5MaxCodeLength + (kLh5PositionCount - 1) + (kLh5PositionCount - 2);
static_assert(kLh5ItemBits <= 56, "one load of eight bytes covers an item");

// The tables of one expansion's decoder, zero-filled: what the block-head
// readers fill and, per block, the symbol and position tables joined with
// the code lengths. They live beside the decoder, which holds pointers to
// them (see below).
struct TLh5ExpandTables {
    TLh5DecodeTables head;
    uint16_t symbolEntries[1u << kLh5SymbolTableBits] = {};
    uint16_t positionEntries[1u << kLh5SmallTableBits] = {};
};

// The decoder keeps its own copies of the table pointers and of the block
// counter: as a local of the expand loop they stay in registers, where the
// fields of the tables would be read again after every byte stored.
//
// Every decode comes in two forms. Checked (true) keeps count >= 16 after
// each step, loading as the bit buffer needs; it is used near the end of an
// input block. Unchecked (false) takes bits with no test, after the expand
// loop has loaded the register for the whole item (Lh5BitReader.h).
class TLh5Decoder {
public:
    TLh5Decoder(TCodecRun& run, TLh5ExpandTables& tables)
            : run_(run), tables_(tables.head), symbolEntries_(tables.symbolEntries),
              positionEntries_(tables.positionEntries)
    {
    }

    // Reads a block head when the block is used up, and counts off the
    // symbol about to be decoded. The caller keeps the bit state in reg
    // (TLh5BitRegister), with count >= 16; the block head is read through
    // it.
    void StartSymbol(TLh5BitRegister& reg)
    {
        if (blockLeft_ == 0) [[unlikely]]
            ReadBlockHead(reg);
        --blockLeft_;
    }
    // Counts off the next symbol if the current block has one left; false
    // when a block head comes first.
    bool TakeFromBlock()
    {
        if (blockLeft_ == 0) return false;
        --blockLeft_;
        return true;
    }

    // The next symbol's joined entry (see kLh5NodeMark), with its bits
    // taken: below kLh5LiteralEntries a literal, else a match length.
    // REQUIRES: StartSymbol counted it off.
    template <bool kChecked>
    uint16_t DecodeSymbol(TLh5BitRegister& reg)
    {
        const uint16_t e = symbolEntries_[reg.Bits >> (64 - kLh5SymbolTableBits)];
        if (!(e & kLh5NodeMark)) [[likely]] {
            Drop<kChecked>(reg, e & kLh5EntryLengthMask);
            return e;
        }
        return LongSymbol<kChecked>(reg, e);
    }

    // DecodeSymbol<false> with the register loaded for the item from
    // cursor (LoadEight) in between: the table is indexed by the top
    // kLh5SymbolTableBits bits, which the register holds before the load
    // (count >= 15 between items), so the lookup need not wait for it.
    uint16_t DecodeSymbolLoading(TLh5BitRegister& reg, const uint8_t*& cursor)
    {
        static_assert(kLh5SymbolTableBits <= 15, "the table index is held before the load");
        const uint16_t e = symbolEntries_[reg.Bits >> (64 - kLh5SymbolTableBits)];
        reg.LoadEight(cursor);
        if (!(e & kLh5NodeMark)) [[likely]] {
            Drop<false>(reg, e & kLh5EntryLengthMask);
            return e;
        }
        return LongSymbol<false>(reg, e);
    }

    // The match offset that follows a match symbol, 0 to 8191. Unchecked,
    // a position of a table entry takes its code and extra bits in one
    // step (Lh5PositionEntry).
    template <bool kChecked>
    unsigned DecodePosition(TLh5BitRegister& reg)
    {
        const uint16_t e = positionEntries_[reg.Bits >> (64 - kLh5SmallTableBits)];
        if (!(e & kLh5NodeMark)) [[likely]] {
            const unsigned j = (e >> kLh5PositionSymbolShift) & 15u;
            const unsigned length = e >> kLh5PositionLengthShift;
            if constexpr (!kChecked) {
                const unsigned extra = (e & kLh5EntryLengthMask) - length;
                const unsigned low = static_cast<unsigned>(((reg.Bits << length) >> 1) >> (63u - extra));
                Drop<false>(reg, e & kLh5EntryLengthMask);
                return ((1u << j) >> 1) + low;
            }
            Drop<kChecked>(reg, length);
            return Offset<kChecked>(reg, j);
        }
        return Offset<kChecked>(reg, LongPosition<kChecked>(reg, e));
    }

private:
    template <bool kChecked>
    void Drop(TLh5BitRegister& reg, unsigned n)
    {
        reg.Bits <<= n;
        reg.Count -= n;
        if constexpr (kChecked) {
            if (reg.Count < 16u) reg.Load(run_);
        }
    }

    // A code longer than the table's index: the tree below the root entry e
    // takes the bits after the first kLh5SymbolTableBits. Checked, the
    // register is loaded after those first bits, before the walk looks at
    // the next 16; unchecked it holds enough already. Inline like the rest:
    // reg must not have its address taken.
    template <bool kChecked>
    uint16_t LongSymbol(TLh5BitRegister& reg, uint16_t e)
    {
        Drop<kChecked>(reg, kLh5SymbolTableBits);
        const uint16_t j = Lh5WalkTree(tables_.Tree, static_cast<uint16_t>(e & ~kLh5NodeMark), kLh5SymbolCount,
                                       reg.BitBuffer(), 0x8000u);
        const unsigned length = tables_.SymbolLengths[j];
        Drop<kChecked>(reg, length - kLh5SymbolTableBits);
        return static_cast<uint16_t>(j << kLh5EntryLengthBits);
    }

    // The offset of position code j, whose code is taken: j significant
    // bits, a one-bit and then j - 1 bits from the stream.
    template <bool kChecked>
    unsigned Offset(TLh5BitRegister& reg, unsigned j)
    {
        const unsigned extra = Lh5PositionExtraBits(j);
        const unsigned low = static_cast<unsigned>((reg.Bits >> 1) >> (63u - extra));
        Drop<kChecked>(reg, extra);
        return ((1u << j) >> 1) + low;
    }

    template <bool kChecked>
    unsigned LongPosition(TLh5BitRegister& reg, uint16_t e)
    {
        Drop<kChecked>(reg, kLh5SmallTableBits);
        const uint16_t j = Lh5WalkTree(tables_.Tree, static_cast<uint16_t>(e & ~kLh5NodeMark), kLh5PositionCount,
                                       reg.BitBuffer(), 0x8000u);
        Drop<kChecked>(reg, tables_.SmallLengths[j] - kLh5SmallTableBits);
        return j;
    }

    // Inline, so that neither reg nor the decoder has its address taken: the
    // hot loop keeps both in registers. The block head reader works on a
    // copy of reg, passed by value.
    void ReadBlockHead(TLh5BitRegister& reg)
    {
        // A block head may raise: output held back goes out first.
        run_.HandOverPending();
        reg = ReadBlockHeadJoined(reg, run_, tables_, symbolEntries_, positionEntries_);
        // A stored count of 0 is 65536 symbols: the 16-bit counter wraps.
        blockLeft_ = tables_.BlockCounter == 0 ? 65536u : tables_.BlockCounter;
    }

    // Reads a block head through the register, with the tables joined with
    // their lengths.
    [[gnu::noinline]] static TLh5BitRegister ReadBlockHeadJoined(TLh5BitRegister reg, TCodecRun& run,
                                                                 TLh5DecodeTables& tables, uint16_t* symbolEntries,
                                                                 uint16_t* positionEntries)
    {
        Lh5ReadBlockHead(reg, tables, run, symbolEntries, positionEntries);
        return reg;
    }

    TCodecRun& run_;
    TLh5DecodeTables& tables_;
    uint16_t* const symbolEntries_;
    uint16_t* const positionEntries_;
    unsigned blockLeft_ = 0;  // symbols left in the block; 0: a block head comes next
};

}  // namespace zki
