// The LH5 codec's buffer set and bit state, shared by the expander and the
// compressor. One TLh5Buffers belongs to one codec run; it is created by the
// codec for the run and released by its destructor on every path.
//
// The entry count of every buffer is named in Lh5Format.h: the window holds
// two frames of history plus the compressor's look-ahead, the child arrays
// hold tree nodes below 1020, the tables are direct lookups of 12 and 8 code
// bits.
#pragma once

#include <cstdint>
#include <memory>

#include "instcompress/lh5/Lh5Format.h"

namespace zki {

struct TLh5Buffers {
    // Both directions.
    std::unique_ptr<uint8_t[]> window;          // kLh5WindowBytes
    std::unique_ptr<uint16_t[]> leftChild;      // kLh5ChildEntries
    std::unique_ptr<uint16_t[]> rightChild;     // kLh5ChildEntries
    std::unique_ptr<uint16_t[]> smallTable;     // kLh5SmallTableEntries
    std::unique_ptr<uint8_t[]> symbolLengths;   // kLh5SymbolLengthEntries
    uint8_t smallLengths[kLh5SmallLengthEntries] = {};

    // Expansion only.
    std::unique_ptr<uint16_t[]> symbolTable;    // kLh5SymbolTableEntries

    // Compression only: the match finder's six arrays, then the block
    // writer's four.
    std::unique_ptr<uint8_t[]> depth;           // kLh5NodeEntries
    std::unique_ptr<uint8_t[]> childCount;      // kLh5NodeEntries
    std::unique_ptr<uint16_t[]> position;       // kLh5NodeEntries
    std::unique_ptr<uint16_t[]> parent;         // kLh5LinkEntries
    std::unique_ptr<uint16_t[]> previousLink;   // kLh5LinkEntries
    std::unique_ptr<uint16_t[]> nextLink;       // kLh5NextLinkEntries
    std::unique_ptr<uint8_t[]> blockBuffer;     // kLh5BlockBufferBytes
    std::unique_ptr<uint16_t[]> symbolFrequency;// kLh5SymbolFrequencyEntries
    std::unique_ptr<uint16_t[]> symbolCodes;    // kLh5SymbolCodeEntries
    std::unique_ptr<uint16_t[]> smallCodes;     // kLh5SmallCodeEntries

    // Bit state.
    uint16_t bitBuffer = 0;        // next 16 stream bits, next bit on top
    uint8_t pendingByte = 0;       // bits not yet in bitBuffer, top-aligned
    uint8_t pendingBitCount = 0;   // reader: bits left in pendingByte; writer: free bits
    uint16_t blockCounter = 0;     // symbols left in the current block

    // Allocates the set for one direction and resets the bit state. The
    // buffers hold zeros, so that no run ever reads undefined memory. A
    // compressor that writes larger blocks asks for a larger block buffer.
    void Lh5AllocBuffers(bool forCompression, int blockBufferBytes = kLh5BlockBufferBytes);
    // Releases every buffer; safe after a partial allocation.
    void Lh5FreeBuffers();
};

} // namespace zki
