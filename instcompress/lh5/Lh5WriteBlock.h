// LH5 block writer: gathers the compressor's items (literals and matches)
// of one block, then writes the block - its count, its three code-length
// sections and its coded items - through the bit writer into the run's byte
// sink.
//
// One TLh5BlockWriter belongs to one compression and owns all it works on:
// the block buffer, the frequencies, the codes and their lengths, the code
// tree's child arrays and the bit writer's pending byte.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "instcompress/lh5/Lh5Format.h"

namespace zki {

class TCodecRun;

// The position symbol of a match offset p (0..8191): its number of
// significant bits, 0 to 13.
inline uint16_t Lh5PositionSymbol(uint16_t p) { return static_cast<uint16_t>(std::bit_width(p)); }

class TLh5BlockWriter {
public:
    // blockLimit: a group that would start there opens a new block; the
    // block buffer holds kLh5LargestGroup - 1 bytes more, so that the last
    // group fits (kLh5BlockBufferInUse bytes for kLh5BlockLimit,
    // kLh5LargeBlockBufferInUse for kLh5LargeBlockLimit).
    TLh5BlockWriter(TCodecRun& run, uint16_t blockLimit = kLh5BlockLimit)
            : run_(run), blockLimit_(blockLimit), blockBuffer_(blockLimit + kLh5LargestGroup - 1)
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
    void Lh5EncodeSymbol(uint16_t c) { Lh5WriteCode(symbolLengths_[c], symbolCodes_[c]); }
    void Lh5EncodePosition(uint16_t p);
    void Lh5WriteLengthSymbol(uint16_t s) { Lh5WriteCode(smallLengths_[s], smallCodes_[s]); }
    // The number of symbol lengths sent: trailing zeros are dropped.
    uint16_t SymbolLengthsSent() const;

    TCodecRun& run_;
    const uint16_t blockLimit_;
    std::vector<uint8_t> blockBuffer_;
    uint16_t fillIndex_ = 0;
    uint16_t flagByteIndex_ = 0;
    uint16_t flagMask_ = 0;
    // Counts, then the sums of the code tree's nodes (Lh5BuildCode).
    std::vector<uint16_t> symbolFrequency_ = std::vector<uint16_t>(kLh5SymbolFrequencyEntries);
    uint16_t lengthFrequency_[kLh5LengthFrequencyEntries] = {};
    uint16_t positionFrequency_[kLh5PositionFrequencyEntries] = {};
    std::vector<uint8_t> symbolLengths_ = std::vector<uint8_t>(kLh5SymbolCount);
    std::vector<uint16_t> symbolCodes_ = std::vector<uint16_t>(kLh5SymbolCount);
    // The length and position alphabets' code, one at a time.
    uint8_t smallLengths_[kLh5LengthCount] = {};
    uint16_t smallCodes_[kLh5LengthCount] = {};
    // The code tree's internal nodes, numbered from the alphabet size on.
    std::vector<uint16_t> leftChild_ = std::vector<uint16_t>(kLh5SymbolFrequencyEntries);
    std::vector<uint16_t> rightChild_ = std::vector<uint16_t>(kLh5SymbolFrequencyEntries);
    uint8_t pendingByte_ = 0;  // bits written but not yet sent, top-aligned
    uint8_t freeBits_ = 8;     // bits of the pending byte still free
};

}  // namespace zki
