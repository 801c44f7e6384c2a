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
    std::unique_ptr<uint8_t[]> Window;          // kLh5WindowBytes
    std::unique_ptr<uint16_t[]> LeftChild;      // kLh5ChildEntries
    std::unique_ptr<uint16_t[]> RightChild;     // kLh5ChildEntries
    std::unique_ptr<uint16_t[]> SmallTable;     // kLh5SmallTableEntries
    std::unique_ptr<uint8_t[]> SymbolLengths;   // kLh5SymbolLengthEntries
    uint8_t SmallLengths[kLh5SmallLengthEntries] = {};

    // Expansion only.
    std::unique_ptr<uint16_t[]> SymbolTable;    // kLh5SymbolTableEntries

    // Compression only: the match finder's six arrays, then the block
    // writer's four.
    std::unique_ptr<uint8_t[]> Depth;           // kLh5NodeEntries
    std::unique_ptr<uint8_t[]> ChildCount;      // kLh5NodeEntries
    std::unique_ptr<uint16_t[]> Position;       // kLh5NodeEntries
    std::unique_ptr<uint16_t[]> Parent;         // kLh5LinkEntries
    std::unique_ptr<uint16_t[]> PreviousLink;   // kLh5LinkEntries
    std::unique_ptr<uint16_t[]> NextLink;       // kLh5NextLinkEntries
    std::unique_ptr<uint8_t[]> BlockBuffer;     // kLh5BlockBufferBytes
    std::unique_ptr<uint16_t[]> SymbolFrequency;// kLh5SymbolFrequencyEntries
    std::unique_ptr<uint16_t[]> SymbolCodes;    // kLh5SymbolCodeEntries
    std::unique_ptr<uint16_t[]> SmallCodes;     // kLh5SmallCodeEntries

    // Bit state.
    uint16_t BitBuffer = 0;        // next 16 stream bits, next bit on top
    uint8_t PendingByte = 0;       // bits not yet in BitBuffer, top-aligned
    uint8_t PendingBitCount = 0;   // reader: bits left in PendingByte; writer: free bits
    uint16_t BlockCounter = 0;     // symbols left in the current block

    // Allocates the set for one direction and resets the bit state. The
    // buffers hold zeros, so that no run ever reads undefined memory. A
    // compressor that writes larger blocks asks for a larger block buffer.
    void Lh5AllocBuffers(bool forCompression, int blockBufferBytes = kLh5BlockBufferBytes);
    // Releases every buffer; safe after a partial allocation.
    void Lh5FreeBuffers();
};

} // namespace zki
