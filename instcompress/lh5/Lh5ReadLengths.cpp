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
uint16_t SingleCodeEntry(uint16_t v, const uint16_t* joined, int16_t nn)
{
    if (joined == nullptr) return v;
    return nn == kLh5PositionCount ? Lh5PositionEntry(v, 0) : static_cast<uint16_t>(v << kLh5EntryLengthBits);
}

void MakeTableOf(TLh5Buffers& buffers, uint16_t nchar, const uint8_t* lengths, int tableBits, uint16_t* table,
                 const uint16_t* joined)
{
    if (joined == nullptr) Lh5MakeTable(buffers, nchar, lengths, tableBits, table);
    else if (nchar == kLh5PositionCount) Lh5MakePositionTable(buffers, nchar, lengths, tableBits, table);
    else Lh5MakeJoinedTable(buffers, nchar, lengths, tableBits, table);
}

} // namespace

void Lh5ReadSmallLengths(TLh5Buffers& buffers, TCodecRun& run, int16_t nn, int16_t nbit, int16_t special,
                         uint16_t* joined)
{
    uint8_t* const lengths = buffers.SmallLengths;
    uint16_t* const table = joined != nullptr ? joined : buffers.SmallTable.get();
    constexpr unsigned kTableSize = 1u << kLh5SmallTableBits;

    const unsigned k = Lh5GetBits(buffers, run, static_cast<unsigned>(nbit));
    if (k == 0) {
        const uint16_t v = Lh5GetBits(buffers, run, static_cast<unsigned>(nbit));
        RefuseIf<ELZHBadDecodeTable>(v >= static_cast<uint16_t>(nn));
        std::fill(lengths, lengths + nn, uint8_t {0});
        std::fill(table, table + kTableSize, SingleCodeEntry(v, joined, nn));
        return;
    }

    int i = 0;
    while (static_cast<unsigned>(i) < k) {
        unsigned len = buffers.BitBuffer >> (16 - kLh5ShortLengthBits);
        if (len == kLh5UnaryLengthEscape) {
            // One more for each one-bit after 111, up to the bit buffer's end.
            for (unsigned mask = 1u << 12; mask != 0 && (buffers.BitBuffer & mask) != 0; mask >>= 1) ++len;
        }
        Lh5FillBits(buffers, run, len < kLh5UnaryLengthEscape ? kLh5ShortLengthBits : len - 3);
        lengths[i++] = static_cast<uint8_t>(len);
        if (i == special) {
            const int zeros = Lh5GetBits(buffers, run, kLh5ZeroRunBits);
            std::fill(lengths + i, lengths + i + zeros, uint8_t {0});
            i += zeros;
        }
    }
    if (i < nn) std::fill(lengths + i, lengths + nn, uint8_t {0});
    MakeTableOf(buffers, static_cast<uint16_t>(nn), lengths, kLh5SmallTableBits, table, joined);
}

void Lh5ReadSymbolLengths(TLh5Buffers& buffers, TCodecRun& run, uint16_t* joined)
{
    uint8_t* const lengths = buffers.SymbolLengths.get();
    uint16_t* const table = joined != nullptr ? joined : buffers.SymbolTable.get();
    constexpr unsigned kTableSize = 1u << kLh5SymbolTableBits;

    const unsigned k = Lh5GetBits(buffers, run, kLh5SymbolCountBits);
    if (k == 0) {
        const uint16_t v = Lh5GetBits(buffers, run, kLh5SymbolCountBits);
        RefuseIf<ELZHBadDecodeTable>(v >= kLh5SymbolCount);
        std::fill(lengths, lengths + kLh5SymbolCount, uint8_t {0});
        std::fill(table, table + kTableSize, SingleCodeEntry(v, joined, kLh5SymbolCount));
        return;
    }
    RefuseIf<ELZHBadDecodeTable>(k > kLh5SymbolCount);

    const uint16_t* const smallTable = buffers.SmallTable.get();
    unsigned i = 0;
    while (i < k) {
        uint16_t c = smallTable[buffers.BitBuffer >> (16 - kLh5SmallTableBits)];
        if (c >= kLh5LengthCount) {
            c = Lh5WalkTree(buffers, c, kLh5LengthCount, buffers.BitBuffer, 1u << (15 - kLh5SmallTableBits));
        }
        Lh5FillBits(buffers, run, buffers.SmallLengths[c]);
        if (c <= kLh5LengthItemLongRun) {
            unsigned zeros = 1;
            if (c == kLh5LengthItemShortRun) zeros = Lh5GetBits(buffers, run, kLh5ShortRunBits) + kLh5ShortRunMin;
            else if (c == kLh5LengthItemLongRun) zeros = Lh5GetBits(buffers, run, kLh5LongRunBits) + kLh5LongRunMin;
            RefuseIf<ELZHBadDecodeTable>(i + zeros > kLh5SymbolCount);
            std::fill(lengths + i, lengths + i + zeros, uint8_t {0});
            i += zeros;
        } else {
            lengths[i++] = static_cast<uint8_t>(c - kLh5LengthItemBias);
        }
    }
    if (i < kLh5SymbolCount) std::fill(lengths + i, lengths + kLh5SymbolCount, uint8_t {0});
    MakeTableOf(buffers, kLh5SymbolCount, lengths, kLh5SymbolTableBits, table, joined);
}

void Lh5ReadBlockHead(TLh5Buffers& buffers, TCodecRun& run, uint16_t* symbolEntries, uint16_t* positionEntries)
{
    buffers.BlockCounter = Lh5GetBits(buffers, run, kLh5BlockCountBits);
    Lh5ReadSmallLengths(buffers, run, kLh5LengthCount, kLh5LengthCountBits, kLh5LengthZeroRunAfter);
    Lh5ReadSymbolLengths(buffers, run, symbolEntries);
    Lh5ReadSmallLengths(buffers, run, kLh5PositionCount, kLh5PositionCountBits, kLh5NoZeroRun, positionEntries);
}

} // namespace zki
