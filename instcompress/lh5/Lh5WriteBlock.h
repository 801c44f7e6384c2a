// LH5 block writer: gathers the compressor's items (literals and matches)
// of one block, then writes the block - its count, its three code-length
// sections and its coded items - through the bit writer into the run's byte
// sink.
//
// One TLh5BlockWriter belongs to one compression; it works on that run's
// buffer set (block buffer, symbol frequencies, symbol and small codes and
// lengths, child arrays, pending byte and free-bit count) and keeps the rest
// of its state itself. The buffer set must be allocated for compression.
#pragma once

#include <bit>
#include <cstdint>

#include "instcompress/lh5/Lh5Buffers.h"

namespace zki {

class TCodecRun;

// The position symbol of a match offset p (0..8191): its number of
// significant bits, 0 to 13.
inline uint16_t Lh5PositionSymbol(uint16_t p) { return static_cast<uint16_t>(std::bit_width(p)); }

class TLh5BlockWriter {
public:
    // blockLimit: a group that would start there opens a new block; the
    // block buffer holds kLh5LargestGroup - 1 bytes more (kLh5BlockLimit
    // for kLh5BlockBufferBytes, kLh5LargeBlockLimit for the large buffer).
    TLh5BlockWriter(TCodecRun& run, TLh5Buffers& buffers, uint16_t blockLimit = kLh5BlockLimit)
        : run_(run), b_(buffers), blockLimit_(blockLimit)
    {
    }
    TLh5BlockWriter(const TLh5BlockWriter&) = delete;
    TLh5BlockWriter& operator=(const TLh5BlockWriter&) = delete;

    // Empties the block: zero counts, fill index, flag mask and flag byte
    // index at 0. Called once before the first item.
    void Lh5StartBlocks();

    // Appends one item: c is a literal byte (0..255) or a match symbol
    // (256..509, length c - 253), p the match offset (0..8191; 0 with a
    // literal). A group that would start at the block limit or beyond first
    // writes the block gathered so far.
    void Lh5BufferItem(uint16_t c, uint16_t p);

    // Writes the gathered block (at least one item) and clears its counts.
    void Lh5WriteBlock();

    // Writes the top n (0..16) bits of x, first bit first; x's other bits
    // must be 0.
    void Lh5WriteCode(uint8_t n, uint16_t x);

    // Writes the low n (0..16) bits of v, most significant first.
    void Lh5WriteBits(uint8_t n, uint16_t v)
    {
        Lh5WriteCode(n, n == 0 ? uint16_t {0} : static_cast<uint16_t>(v << (16 - n)));
    }

private:
    void Lh5CountLengthFrequencies();
    void Lh5WriteSmallLengths(int16_t n, int16_t nbit, int16_t special);
    void Lh5WriteSymbolLengths();
    void Lh5EncodeSymbol(uint16_t c) { Lh5WriteCode(b_.SymbolLengths[c], b_.SymbolCodes[c]); }
    void Lh5EncodePosition(uint16_t p);
    void Lh5WriteLengthSymbol(uint16_t s) { Lh5WriteCode(b_.SmallLengths[s], b_.SmallCodes[s]); }
    // The number of symbol lengths sent: trailing zeros are dropped.
    uint16_t SymbolLengthsSent() const;

    TCodecRun& run_;
    TLh5Buffers& b_;
    const uint16_t blockLimit_;
    uint16_t fillIndex_ = 0;
    uint16_t flagByteIndex_ = 0;
    uint16_t flagMask_ = 0;
    uint16_t lengthFrequency_[kLh5LengthFrequencyEntries] = {};
    uint16_t positionFrequency_[kLh5PositionFrequencyEntries] = {};
};

} // namespace zki
