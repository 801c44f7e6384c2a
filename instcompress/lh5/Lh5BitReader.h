// The LH5 bit reader: the next 16 stream bits in the bit buffer, most
// significant first, and up to 8 more bits pending in one byte.
//
// Invariant: the bit buffer holds the next 16 stream bits with the next bit
// on top; the pending byte holds the following PendingBitCount bits, aligned
// to its top, with zeros below them. A byte is taken from the run's byte
// source only when a fill needs more bits than are pending, so after T bits
// have entered the bit buffer exactly ceil(T / 8) source bytes have been
// read. Once the source reports its end, every further bit is 0 and the
// source is not asked again.
//
// Two forms. The byte-wise form works on a TLh5BitState (the reference
// expander; the expander's first fill). The expander
// holds the bits in a wide register (TLh5BitRegister) that loads eight
// bytes at once from the current input block while at least eight remain
// there, and falls back to taking one byte at a time near the block's end,
// exactly when the bit buffer needs it. So the register runs ahead of the
// source only within a block it already holds, and the next block is read
// at the same point as byte by byte. The expander reads its block heads
// through the register too (Lh5ReadLengths.h).
//
// While more than eight bytes of the block are left, the expand loop fills
// the register to 56 bits or more once per item (LoadEight) and then takes
// the item's bits, at most 41 of them, with no test in between. The count
// may then end below 16, but at least one byte of the block is still
// untaken, and that byte is all the bit buffer could have needed: byte by
// byte, the same item reads no further than the block either.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "instcompress/CodecEngine.h"

namespace zki {

// The byte-wise reader's state, all zero before the first fill.
struct TLh5BitState {
    uint16_t BitBuffer = 0;       // next 16 stream bits, next bit on top
    uint8_t PendingByte = 0;      // bits not yet in BitBuffer, top-aligned
    uint8_t PendingBitCount = 0;  // bits left in PendingByte
};

// The bit state of the expand loop. Invariant: Bits holds Count stream
// bits, the next one on top; below them come a few more stream bits of the
// byte next in the block, or zeros. Count >= 16 between operations, so the
// top 16 bits are the bit buffer, except right after an item decoded with
// no tests (see above), when Count >= 15 and the block still holds the
// next byte. Bits beyond 16 + 7 come only from whole bytes loaded from the
// current input block.
struct TLh5BitRegister {
    uint64_t Bits;
    unsigned Count;

    explicit TLh5BitRegister(const TLh5BitState& state)
            : Bits((static_cast<uint64_t>(state.BitBuffer) << 48) | (static_cast<uint64_t>(state.PendingByte) << 40)),
              Count(16u + state.PendingBitCount)
    {
    }
    uint16_t BitBuffer() const { return static_cast<uint16_t>(Bits >> 48); }

    // Reads the eight bytes at the block's cursor and takes as many whole
    // ones as fit: Count ends at 56 to 63. The Bits of the next byte that
    // also fit stay below Count; they are the ones that byte brings when it
    // is taken.
    // REQUIRES: Count <= 63 and at least eight bytes left in the block.
    void LoadEight(TCodecRun& run)
    {
        const uint8_t* cursor = run.SourceSpan();
        LoadEight(cursor);
        run.TakeSource(static_cast<int32_t>(cursor - run.SourceSpan()));
    }
    // The same from a copy of the block's cursor, which moves on by the
    // bytes taken; the expand loop hands it back to the run.
    void LoadEight(const uint8_t*& cursor)
    {
        uint64_t v;
        std::memcpy(&v, cursor, 8);
        if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
        Bits |= v >> Count;
        cursor += (63u - Count) / 8u;
        Count |= 56u;
    }

    // Brings Count back to 16 or more.
    void Load(TCodecRun& run)
    {
        if (run.SourceSpanSize() >= 8) {
            LoadEight(run);
            return;
        }
        LoadByBytes(run);
    }

    // One byte at a time, only while fewer than 16 Bits are held: past the
    // end of the source every bit is 0 and the source is not asked again.
    void LoadByBytes(TCodecRun& run)
    {
        while (Count < 16u) {
            const uint8_t b = run.EndOfSource ? uint8_t {0} : run.GetSourceByte();
            Bits |= static_cast<uint64_t>(b) << (56u - Count);
            Count += 8u;
        }
    }
};

// Drops the top n bits of the bit buffer and moves n new stream bits in at
// the bottom. n is at most 16.
inline void Lh5FillBits(TLh5BitRegister& reg, TCodecRun& run, unsigned n)
{
    reg.Bits <<= n;
    reg.Count -= n;
    if (reg.Count < 16u) reg.Load(run);
}

// The top n bits of the bit buffer (0 for n = 0), which are then dropped.
// n is at most 16.
inline uint16_t Lh5GetBits(TLh5BitRegister& reg, TCodecRun& run, unsigned n)
{
    const uint16_t value = static_cast<uint16_t>(static_cast<uint32_t>(reg.BitBuffer()) >> (16 - n));
    Lh5FillBits(reg, run, n);
    return value;
}

// The same two operations on a TLh5BitState, a byte at a time: the bit
// buffer and the pending byte as one 24-bit value. n is at most 16 in a
// valid stream; up to 17 occurs when a small-alphabet section sends a
// length of 20, and any n below 256 is safe.
inline void Lh5FillBits(TLh5BitState& state, TCodecRun& run, unsigned n)
{
    unsigned pending = state.PendingBitCount;
    uint32_t bits = (static_cast<uint32_t>(state.BitBuffer) << 8) | state.PendingByte;
    while (n > pending) {
        n -= pending;
        bits = (bits << pending) & 0xFFFF00u;  // the pending bits move up, the byte empties
        if (!run.EndOfSource) bits |= run.GetSourceByte();
        pending = 8;
    }
    bits = (bits << n) & 0xFFFFFFu;
    state.BitBuffer = static_cast<uint16_t>(bits >> 8);
    state.PendingByte = static_cast<uint8_t>(bits);
    state.PendingBitCount = static_cast<uint8_t>(pending - n);
}

inline uint16_t Lh5GetBits(TLh5BitState& state, TCodecRun& run, unsigned n)
{
    const uint16_t value = static_cast<uint16_t>(static_cast<uint32_t>(state.BitBuffer) >> (16 - n));
    Lh5FillBits(state, run, n);
    return value;
}

}  // namespace zki
