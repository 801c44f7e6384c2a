// Readers of an LH5 block head: the block count and the three code-length
// sections, each turned into a decode table.
//
// Fields of untrusted input are held to the arrays before anything is
// stored. What is refused, with ELZHBadDecodeTable:
// - a single-code value at or above its alphabet size (19 to 31 for the
//   length alphabet, 14 and 15 for the position alphabet, 510 and 511 for
//   the symbol alphabet), refused as soon as it is read, whether or not the
//   block goes on to decode from that alphabet;
// - a symbol-alphabet count above 510, refused before its items are read;
// - a zero run that would fill symbol-length entries past 509;
// - every length set that is not a complete prefix code, among them the
//   all-zero sets and the over-full ones (Lh5MakeTable.h).
// A small-alphabet count above the alphabet size is valid: the surplus
// lengths are read and ignored. A length of 17 to 20, which the unary length
// field can express, is refused only where it lands in an entry the
// alphabet uses (Lh5MakeTable sees it). In a surplus entry it is read and
// ignored like any other surplus length: it takes part in no code, so a
// stream carrying one there decodes exactly, and refusing it would turn
// away a stream whose meaning is clear.
#include "instcompress/lh5/Lh5ReadLengths.h"

#include <algorithm>

#include "instcompress/Errors.h"
#include "instcompress/lh5/Lh5BitReader.h"
#include "instcompress/lh5/Lh5Format.h"
#include "instcompress/lh5/Lh5MakeTable.h"

namespace zki {

namespace {

// The table entry of a single-code section: the symbol, taking no bits.
uint16_t SingleCodeEntry(uint16_t v, bool joined, int16_t nn)
{
    if (!joined) return v;
    return nn == kLh5PositionCount ? Lh5PositionEntry(v, 0) : static_cast<uint16_t>(v << kLh5EntryLengthBits);
}

void MakeTableOf(TLh5DecodeTree& tree, uint16_t nchar, const uint8_t* lengths, int tableBits, uint16_t* table,
                 bool joined)
{
    if (!joined)
        Lh5MakeTable(tree, nchar, lengths, tableBits, table);
    else if (nchar == kLh5PositionCount)
        Lh5MakePositionTable(tree, nchar, lengths, tableBits, table);
    else
        Lh5MakeJoinedTable(tree, nchar, lengths, tableBits, table);
}

// The two bit sources of the readers: a TLh5BitState, a byte at a time, or
// the expander's register (Lh5BitReader.h). Either takes the same bytes
// from the source at the same points.
class TStateBits {
public:
    TStateBits(TLh5BitState& state, TCodecRun& run) : state_(state), run_(run) {}
    uint16_t BitBuffer() const { return state_.BitBuffer; }
    void Fill(unsigned n) { Lh5FillBits(state_, run_, n); }
    uint16_t Get(unsigned n) { return Lh5GetBits(state_, run_, n); }

private:
    TLh5BitState& state_;
    TCodecRun& run_;
};

class TRegisterBits {
public:
    TRegisterBits(TLh5BitRegister& reg, TCodecRun& run) : reg_(reg), run_(run) {}
    uint16_t BitBuffer() const { return reg_.BitBuffer(); }
    // A unary length field asks for up to 17 bits at once; the register
    // fills 16 at most.
    void Fill(unsigned n)
    {
        for (; n > 16; n -= 16) Lh5FillBits(reg_, run_, 16);
        Lh5FillBits(reg_, run_, n);
    }
    uint16_t Get(unsigned n) { return Lh5GetBits(reg_, run_, n); }

private:
    TLh5BitRegister& reg_;
    TCodecRun& run_;
};

// Fills table (2^8 entries), with joined entries when joined.
template <typename TBits>
void ReadSmallLengths(TBits bits, TLh5DecodeTables& tables, int16_t nn, int16_t nbit, int16_t special, uint16_t* table,
                      bool joined)
{
    uint8_t* const lengths = tables.SmallLengths;
    constexpr unsigned kTableSize = 1u << kLh5SmallTableBits;

    const unsigned k = bits.Get(static_cast<unsigned>(nbit));
    if (k == 0) {
        const uint16_t v = bits.Get(static_cast<unsigned>(nbit));
        RefuseIf<ELZHBadDecodeTable>(v >= static_cast<uint16_t>(nn));
        std::fill(lengths, lengths + nn, uint8_t {0});
        std::fill(table, table + kTableSize, SingleCodeEntry(v, joined, nn));
        return;
    }

    int i = 0;
    while (static_cast<unsigned>(i) < k) {
        unsigned len = bits.BitBuffer() >> (16 - kLh5ShortLengthBits);
        if (len == kLh5UnaryLengthEscape) {
            // One more for each one-bit after 111, up to the bit buffer's end.
            for (unsigned mask = 1u << 12; mask != 0 && (bits.BitBuffer() & mask) != 0; mask >>= 1) ++len;
        }
        bits.Fill(len < kLh5UnaryLengthEscape ? kLh5ShortLengthBits : len - 3);
        lengths[i++] = static_cast<uint8_t>(len);
        if (i == special) {
            const int zeros = bits.Get(kLh5ZeroRunBits);
            std::fill(lengths + i, lengths + i + zeros, uint8_t {0});
            i += zeros;
        }
    }
    if (i < nn) std::fill(lengths + i, lengths + nn, uint8_t {0});
    MakeTableOf(tables.Tree, static_cast<uint16_t>(nn), lengths, kLh5SmallTableBits, table, joined);
}

// Fills table (2^12 entries), with joined entries when joined.
template <typename TBits>
void ReadSymbolLengths(TBits bits, TLh5DecodeTables& tables, uint16_t* table, bool joined)
{
    uint8_t* const lengths = tables.SymbolLengths.data();
    constexpr unsigned kTableSize = 1u << kLh5SymbolTableBits;

    const unsigned k = bits.Get(kLh5SymbolCountBits);
    if (k == 0) {
        const uint16_t v = bits.Get(kLh5SymbolCountBits);
        RefuseIf<ELZHBadDecodeTable>(v >= kLh5SymbolCount);
        std::fill(lengths, lengths + kLh5SymbolCount, uint8_t {0});
        std::fill(table, table + kTableSize, SingleCodeEntry(v, joined, kLh5SymbolCount));
        return;
    }
    RefuseIf<ELZHBadDecodeTable>(k > kLh5SymbolCount);

    const uint16_t* const smallTable = tables.SmallTable.data();
    unsigned i = 0;
    while (i < k) {
        uint16_t c = smallTable[bits.BitBuffer() >> (16 - kLh5SmallTableBits)];
        if (c >= kLh5LengthCount) {
            c = Lh5WalkTree(tables.Tree, c, kLh5LengthCount, bits.BitBuffer(), 1u << (15 - kLh5SmallTableBits));
        }
        bits.Fill(tables.SmallLengths[c]);
        if (c <= kLh5LengthItemLongRun) {
            unsigned zeros = 1;
            if (c == kLh5LengthItemShortRun)
                zeros = bits.Get(kLh5ShortRunBits) + kLh5ShortRunMin;
            else if (c == kLh5LengthItemLongRun)
                zeros = bits.Get(kLh5LongRunBits) + kLh5LongRunMin;
            RefuseIf<ELZHBadDecodeTable>(i + zeros > kLh5SymbolCount);
            std::fill(lengths + i, lengths + i + zeros, uint8_t {0});
            i += zeros;
        } else {
            lengths[i++] = static_cast<uint8_t>(c - kLh5LengthItemBias);
        }
    }
    if (i < kLh5SymbolCount) std::fill(lengths + i, lengths + kLh5SymbolCount, uint8_t {0});
    MakeTableOf(tables.Tree, kLh5SymbolCount, lengths, kLh5SymbolTableBits, table, joined);
}

// The length alphabet's table is always the plain small table; the symbol
// and position tables are the caller's, joined or plain.
template <typename TBits>
void ReadBlockHead(TBits bits, TLh5DecodeTables& tables, uint16_t* symbolTable, uint16_t* positionTable, bool joined)
{
    tables.BlockCounter = bits.Get(kLh5BlockCountBits);
    ReadSmallLengths(bits, tables, kLh5LengthCount, kLh5LengthCountBits, kLh5LengthZeroRunAfter,
                     tables.SmallTable.data(), false);
    ReadSymbolLengths(bits, tables, symbolTable, joined);
    ReadSmallLengths(bits, tables, kLh5PositionCount, kLh5PositionCountBits, kLh5NoZeroRun, positionTable, joined);
}

}  // namespace

void Lh5ReadSmallLengths(TLh5DecodeTables& tables, TLh5BitState& bits, TCodecRun& run, int16_t nn, int16_t nbit,
                         int16_t special, uint16_t* joined)
{
    ReadSmallLengths(TStateBits(bits, run), tables, nn, nbit, special,
                     joined != nullptr ? joined : tables.SmallTable.data(), joined != nullptr);
}

void Lh5ReadSymbolLengths(TLh5DecodeTables& tables, TLh5BitState& bits, TCodecRun& run, uint16_t* symbolTable)
{
    ReadSymbolLengths(TStateBits(bits, run), tables, symbolTable, false);
}

void Lh5ReadBlockHead(TLh5DecodeTables& tables, TLh5BitState& bits, TCodecRun& run, uint16_t* symbolTable)
{
    ReadBlockHead(TStateBits(bits, run), tables, symbolTable, tables.SmallTable.data(), false);
}

void Lh5ReadBlockHead(TLh5BitRegister& reg, TLh5DecodeTables& tables, TCodecRun& run, uint16_t* symbolEntries,
                      uint16_t* positionEntries)
{
    ReadBlockHead(TRegisterBits(reg, run), tables, symbolEntries, positionEntries, true);
}

}  // namespace zki
