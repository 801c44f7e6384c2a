// The LH5 codec's buffer set and bit state, shared by the expander and the
// compressor. One TLh5Buffers belongs to one codec run; it is created by the
// codec for the run and released by its destructor on every path.
//
// Sizes are those of the stream format: the window holds 8192 history bytes
// plus the compressor's look-ahead, the child arrays hold tree nodes below
// 1020, the tables are direct lookups of 12 and 8 code bits.
#pragma once

#include <cstdint>
#include <memory>

// Stream-format constants.
constexpr int kLh5WindowSize = 8192;          // history a match can reach
constexpr uint16_t kLh5WindowMask = 0x1FFF;
constexpr int kLh5SymbolCount = 510;          // 256 literals + lengths 3..256
constexpr int kLh5PositionCount = 14;         // significant bits of an offset, 0..13
constexpr int kLh5LengthCount = 19;           // alphabet of the symbol code lengths
constexpr int kLh5SymbolCountBits = 9;
constexpr int kLh5LengthCountBits = 5;
constexpr int kLh5PositionCountBits = 4;
constexpr int kLh5MaxCodeLength = 16;
constexpr int kLh5SymbolTableBits = 12;
constexpr int kLh5SmallTableBits = 8;
constexpr int kLh5MatchBias = 253;            // symbol - 253 = match length
constexpr int kLh5MinMatch = 3;
constexpr int kLh5MaxMatch = 256;

// Entry counts of the buffers (allocated bytes / entry size).
constexpr int kLh5WindowBytes = 16641;
constexpr int kLh5ChildEntries = 1020;
constexpr int kLh5SmallTableEntries = 257;
constexpr int kLh5SymbolLengthEntries = 511;
constexpr int kLh5SymbolTableEntries = 4097;
constexpr int kLh5SmallLengthEntries = 129;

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
    std::unique_ptr<uint8_t[]> depth;           // 8449
    std::unique_ptr<uint8_t[]> childCount;      // 8449
    std::unique_ptr<uint16_t[]> position;       // 8449
    std::unique_ptr<uint16_t[]> parent;         // 16385
    std::unique_ptr<uint16_t[]> previousLink;   // 16385
    std::unique_ptr<uint16_t[]> nextLink;       // 28913
    std::unique_ptr<uint8_t[]> blockBuffer;     // 16385
    std::unique_ptr<uint16_t[]> symbolFrequency;// 1020
    std::unique_ptr<uint16_t[]> symbolCodes;    // 511
    std::unique_ptr<uint16_t[]> smallCodes;     // 129

    // Bit state.
    uint16_t bitBuffer = 0;        // next 16 stream bits, next bit on top
    uint8_t pendingByte = 0;       // bits not yet in bitBuffer, top-aligned
    uint8_t pendingBitCount = 0;   // reader: bits left in pendingByte; writer: free bits
    uint16_t blockCounter = 0;     // symbols left in the current block

    // Allocates the set for one direction and resets the bit state. The
    // buffers hold zeros, so that no run ever reads undefined memory.
    void Lh5AllocBuffers(bool forCompression);
    // Releases every buffer; safe after a partial allocation.
    void Lh5FreeBuffers();
};
