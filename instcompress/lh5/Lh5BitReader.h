// The LH5 bit reader: the next 16 stream bits in the bit buffer, most
// significant first, and up to 8 more bits pending in one byte.
//
// Invariant: the bit buffer holds the next 16 stream bits with the next bit
// on top; the pending byte holds the following pendingBitCount bits, aligned
// to its top, with zeros below them. A byte is taken from the run's byte
// source only when a fill needs more bits than are pending, so after T bits
// have entered the bit buffer exactly ceil(T / 8) source bytes have been
// read. Once the source reports its end, every further bit is 0 and the
// source is not asked again.
//
// Both operations are inline: they are called two or three times per
// decoded symbol. The bit buffer and the pending byte are handled as one
// 24-bit value, so a fill is one shift per byte taken plus one final shift,
// and the expand loop keeps that value in a register (TLh5BitRegister).
#pragma once

#include <cstdint>

#include "instcompress/CodecEngine.h"
#include "instcompress/lh5/Lh5Buffers.h"

namespace zki {

// The bit state held in registers by a hot loop: the bit buffer and the
// pending byte as one 24-bit value, and the pending bit count. A loop loads
// it from the buffer set, works on it, and stores it back before anything
// else reads the bit state; as a local whose address never escapes it stays
// in registers even across the byte sink's stores.
struct TLh5BitRegister {
    uint32_t bits;      // bits 23..8: the bit buffer; bits 7..0: the pending byte
    unsigned pending;   // bits of the pending byte not yet in the bit buffer

    explicit TLh5BitRegister(const TLh5Buffers& state)
        : bits((static_cast<uint32_t>(state.bitBuffer) << 8) | state.pendingByte), pending(state.pendingBitCount)
    {
    }
    void StoreTo(TLh5Buffers& state) const
    {
        state.bitBuffer = BitBuffer();
        state.pendingByte = static_cast<uint8_t>(bits);
        state.pendingBitCount = static_cast<uint8_t>(pending);
    }
    uint16_t BitBuffer() const { return static_cast<uint16_t>(bits >> 8); }
};

// Drops the top n bits of the bit buffer and moves n new stream bits in at
// the bottom. n is at most 16 in a valid stream; up to 17 occurs when a
// small-alphabet section sends a length of 20, and any n below 256 is safe.
inline void Lh5FillBits(TLh5BitRegister& reg, TCodecRun& run, unsigned n)
{
    unsigned pending = reg.pending;
    uint32_t bits = reg.bits;
    while (n > pending) {
        n -= pending;
        bits = (bits << pending) & 0xFFFF00u;  // the pending bits move up, the byte empties
        if (!run.EndOfSource) bits |= run.GetSourceByte();
        pending = 8;
    }
    reg.pending = pending - n;
    reg.bits = (bits << n) & 0xFFFFFFu;
}

// The top n bits of the bit buffer (0 for n = 0), which are then dropped.
// n is at most 16.
inline uint16_t Lh5GetBits(TLh5BitRegister& reg, TCodecRun& run, unsigned n)
{
    const uint16_t value = static_cast<uint16_t>(static_cast<uint32_t>(reg.BitBuffer()) >> (16 - n));
    Lh5FillBits(reg, run, n);
    return value;
}

// The same two operations on the bit state kept in the buffer set.
inline void Lh5FillBits(TLh5Buffers& state, TCodecRun& run, unsigned n)
{
    TLh5BitRegister reg(state);
    Lh5FillBits(reg, run, n);
    reg.StoreTo(state);
}

inline uint16_t Lh5GetBits(TLh5Buffers& state, TCodecRun& run, unsigned n)
{
    TLh5BitRegister reg(state);
    const uint16_t value = Lh5GetBits(reg, run, n);
    reg.StoreTo(state);
    return value;
}

} // namespace zki
