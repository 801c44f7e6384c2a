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

// The two bit sources of the readers: the buffer set's bit state, a byte
// at a time, or the expander's register (Lh5BitReader.h). Either takes the
// same bytes from the source at the same points.
class TStateBits {
public:
    TStateBits(TLh5Buffers& buffers, TCodecRun& run) : buffers_(buffers), run_(run) {}
    uint16_t BitBuffer() const { return buffers_.BitBuffer; }
    void Fill(unsigned n) { Lh5FillBits(buffers_, run_, n); }
    uint16_t Get(unsigned n) { return Lh5GetBits(buffers_, run_, n); }

private:
    TLh5Buffers& buffers_;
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

template <typename TBits>
void ReadSmallLengths(TBits bits, TLh5Buffers& buffers, int16_t nn, int16_t nbit, int16_t special, uint16_t* joined)
{
    uint8_t* const lengths = buffers.SmallLengths;
    uint16_t* const table = joined != nullptr ? joined : buffers.SmallTable.get();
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
    MakeTableOf(buffers, static_cast<uint16_t>(nn), lengths, kLh5SmallTableBits, table, joined);
}

template <typename TBits>
void ReadSymbolLengths(TBits bits, TLh5Buffers& buffers, uint16_t* joined)
{
    uint8_t* const lengths = buffers.SymbolLengths.get();
    uint16_t* const table = joined != nullptr ? joined : buffers.SymbolTable.get();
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

    const uint16_t* const smallTable = buffers.SmallTable.get();
    unsigned i = 0;
    while (i < k) {
        uint16_t c = smallTable[bits.BitBuffer() >> (16 - kLh5SmallTableBits)];
        if (c >= kLh5LengthCount) {
            c = Lh5WalkTree(buffers, c, kLh5LengthCount, bits.BitBuffer(), 1u << (15 - kLh5SmallTableBits));
        }
        bits.Fill(buffers.SmallLengths[c]);
        if (c <= kLh5LengthItemLongRun) {
            unsigned zeros = 1;
            if (c == kLh5LengthItemShortRun) zeros = bits.Get(kLh5ShortRunBits) + kLh5ShortRunMin;
            else if (c == kLh5LengthItemLongRun) zeros = bits.Get(kLh5LongRunBits) + kLh5LongRunMin;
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

template <typename TBits>
void ReadBlockHead(TBits bits, TLh5Buffers& buffers, uint16_t* symbolEntries, uint16_t* positionEntries)
{
    buffers.BlockCounter = bits.Get(kLh5BlockCountBits);
    ReadSmallLengths(bits, buffers, kLh5LengthCount, kLh5LengthCountBits, kLh5LengthZeroRunAfter, nullptr);
    ReadSymbolLengths(bits, buffers, symbolEntries);
    ReadSmallLengths(bits, buffers, kLh5PositionCount, kLh5PositionCountBits, kLh5NoZeroRun, positionEntries);
}

} // namespace

void Lh5ReadSmallLengths(TLh5Buffers& buffers, TCodecRun& run, int16_t nn, int16_t nbit, int16_t special,
                         uint16_t* joined)
{
    ReadSmallLengths(TStateBits(buffers, run), buffers, nn, nbit, special, joined);
}

void Lh5ReadSymbolLengths(TLh5Buffers& buffers, TCodecRun& run, uint16_t* joined)
{
    ReadSymbolLengths(TStateBits(buffers, run), buffers, joined);
}

void Lh5ReadBlockHead(TLh5Buffers& buffers, TCodecRun& run, uint16_t* symbolEntries, uint16_t* positionEntries)
{
    ReadBlockHead(TStateBits(buffers, run), buffers, symbolEntries, positionEntries);
}

void Lh5ReadBlockHead(TLh5BitRegister& reg, TLh5Buffers& buffers, TCodecRun& run, uint16_t* symbolEntries,
                      uint16_t* positionEntries)
{
    ReadBlockHead(TRegisterBits(reg, run), buffers, symbolEntries, positionEntries);
}

} // namespace zki
