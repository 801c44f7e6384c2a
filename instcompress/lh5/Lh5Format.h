// Constants of the LH5 codec, method 4: the stream format that expander and
// compressor share, the compressor's window and trie layout, the block
// writer's buffer layout, and the entry counts of the codec's arrays.
//
// This is the one place where they are defined; every other file of the
// codec reads them from here. Derived values are written as expressions of
// what they derive from, and the relations the code relies on are checked
// at compile time at the end.
#pragma once

#include <bit>
#include <cstdint>

namespace zki {

// --- stream format -------------------------------------------------------------

constexpr int kLh5WindowSize = 8192;                            // history a match can reach: distances 1..8192
constexpr uint16_t kLh5WindowMask = kLh5WindowSize - 1;         // window positions are taken modulo the size
constexpr uint8_t kLh5WindowFill = 0x20;                        // history before the first byte: spaces
constexpr uint8_t kLh5ClosingBits = 7;                          // zero bits after the last block: end the last byte
constexpr int kLh5LiteralCount = 256;                           // symbols 0..255 are literal bytes
constexpr int kLh5MinMatch = 3;                                 // shortest match
constexpr int kLh5MaxMatch = 256;                               // longest match
constexpr int kLh5MatchBias = kLh5LiteralCount - kLh5MinMatch;  // a match symbol less 253 is its length
// 510 symbols: the literals, then the match lengths 3..256.
constexpr int kLh5SymbolCount = kLh5LiteralCount + kLh5MaxMatch - kLh5MinMatch + 1;
// 14 position symbols: the number of significant bits of an offset, 0..13.
constexpr int kLh5PositionCount = std::bit_width(unsigned {kLh5WindowMask}) + 1;
constexpr int kLh5MaxCodeLength = 16;                   // longest code of any alphabet
constexpr int kLh5LengthCount = 3 + kLh5MaxCodeLength;  // 19: three zero-run items, then lengths 1..16
constexpr int kLh5BlockCountBits = 16;                  // symbols in a block; 0 stands for 65536
constexpr int kLh5SymbolCountBits = 9;                  // count and single-code fields, symbol section
constexpr int kLh5LengthCountBits = 5;                  // the same, length-alphabet section
constexpr int kLh5PositionCountBits = 4;                // the same, position section
constexpr int kLh5SymbolTableBits = 12;                 // index bits of the symbol alphabet's direct table
constexpr int kLh5SmallTableBits = 8;                   // index bits of the small alphabets' direct table

// --- code-length sections ------------------------------------------------------

// A small-alphabet length of 0..6 is a 3-bit field; 7 or more is 111, then
// L - 7 one-bits and a zero-bit (L - 3 bits in all).
constexpr int kLh5ShortLengthBits = 3;
constexpr int kLh5UnaryLengthEscape = (1 << kLh5ShortLengthBits) - 1;  // 111 starts a unary-coded length
constexpr int kLh5LongestShortLength = kLh5UnaryLengthEscape - 1;      // longest length sent in 3 bits
// The length alphabet's zero-run field: 2 bits right after entry 2, making
// up to 3 of the entries 3..5 zero.
constexpr int kLh5ZeroRunBits = 2;
constexpr int16_t kLh5LengthZeroRunAfter = 3;  // the field follows this many entries
constexpr int16_t kLh5NoZeroRun = -1;          // the position section has no such field
constexpr int kLh5ZeroRunLimit = kLh5LengthZeroRunAfter + (1 << kLh5ZeroRunBits) - 1;  // one past the entries it covers
// Items of the symbol section, coded with the length alphabet.
constexpr uint16_t kLh5LengthItemZero = 0;      // one length 0
constexpr uint16_t kLh5LengthItemShortRun = 1;  // 4 extra bits e: 3 + e lengths 0
constexpr uint16_t kLh5LengthItemLongRun = 2;   // 9 extra bits e: 20 + e lengths 0
constexpr uint16_t kLh5LengthItemBias = 2;      // item c from 3 on is the length c - 2
constexpr int kLh5ShortRunBits = 4;
constexpr int kLh5ShortRunMin = 3;
constexpr int kLh5ShortRunMax = kLh5ShortRunMin + (1 << kLh5ShortRunBits) - 1;  // 18
constexpr int kLh5LongRunBits = 9;
constexpr int kLh5LongRunMin = kLh5ShortRunMax + 2;  // 20: a run of 19 goes as one zero and a run of 18

// --- the compressor's window and trie --------------------------------------------

// The window buffer holds two frames of kLh5WindowSize positions and the
// look-ahead behind them. Positions run through the upper frame; at the
// slide point the window moves down by one frame and is refilled.
constexpr int kLh5FillSize = kLh5WindowSize;                          // bytes read by the first fill and by each refill
constexpr int16_t kLh5FirstPosition = kLh5WindowSize + kLh5MaxMatch;  // 8448: window index of the first source byte
constexpr int16_t kLh5SlidePoint = 2 * kLh5WindowSize;                // 16384: the current position at which it slides
constexpr int kLh5WindowEnd = kLh5SlidePoint + kLh5MaxMatch;          // 16640: one past the last window index in use
constexpr int kLh5SlideMove = kLh5WindowEnd - kLh5WindowSize;         // 8448: bytes moved down at a slide
// Node numbers of the trie (16-bit): 1..8191 internal nodes, 8192 + c the
// root of byte c, 8192..16383 leaves (a position's leaf is its window index
// OR 8192). The sibling list of node q's children for byte c is headed at
// next link kLh5BucketBase + q + kLh5BucketStride * c.
constexpr uint16_t kLh5LastNode = kLh5WindowSize - 1;  // internal nodes 1..8191
constexpr uint16_t kLh5RootBase = kLh5WindowSize;      // root of byte c: kLh5RootBase + c
constexpr int kLh5RootCount = 256;                     // one root per byte value
constexpr uint16_t kLh5LeafBase = kLh5WindowSize;      // first leaf number
constexpr uint16_t kLh5LastLeaf = kLh5SlidePoint - 1;  // 16383
constexpr uint16_t kLh5BucketBase = kLh5LastLeaf + 1;  // 16384: next-link index of bucket 0
constexpr uint16_t kLh5BucketStride = 16;              // buckets between the bytes of one node
constexpr uint16_t kLh5BucketEnd =                     // 28912: one past the last bucket head
    kLh5BucketBase + (kLh5RootBase + kLh5RootCount - 1) + kLh5BucketStride * (kLh5RootCount - 1) + 1;

// --- the block writer's buffer ---------------------------------------------------

// Groups of one flag byte and up to 8 items; a literal takes one byte, a
// match three (length - 3, offset high byte, offset low byte).
constexpr int kLh5ItemsPerGroup = 8;
constexpr int kLh5LargestGroup = 1 + 3 * kLh5ItemsPerGroup;  // 25 bytes
constexpr int kLh5BlockBufferInUse = 16384;                  // bytes of the block buffer that items fill
// 16360: a group that would start here or beyond opens a new block.
constexpr uint16_t kLh5BlockLimit = kLh5BlockBufferInUse - kLh5LargestGroup + 1;
// The optimal parse (levels 7 to 9) writes larger blocks when that is
// cheaper: a decoder reads a block's items one by one up to its 16-bit
// count, so the buffer size is the encoder's own choice. 65000 bytes hold
// at most 57778 items.
constexpr int kLh5LargeBlockBufferInUse = 65000;
constexpr uint16_t kLh5LargeBlockLimit = kLh5LargeBlockBufferInUse - kLh5LargestGroup + 1;

// --- entry counts of the codec's arrays ------------------------------------------

// Each array holds the entries its owner indexes.
constexpr int kLh5ChildEntries = 2 * kLh5SymbolCount;  // 1020: decode-tree nodes below 2 * 510
// A small section's count field may exceed its alphabet (up to 31 in the
// length section); the surplus lengths are read into these entries and
// ignored (Lh5ReadLengths.cpp).
constexpr int kLh5SmallLengthEntries = (1 << kLh5LengthCountBits) - 1;  // 31
// The trie: depth, child count and position of the internal nodes and the
// roots; parent and previous link of the nodes and leaves (parent entry 0 is
// the sibling walk's sentinel); the reference finder's next links, nodes and
// leaves, then the bucket heads.
constexpr int kLh5NodeEntries = kLh5RootBase + kLh5RootCount;  // 8448
constexpr int kLh5LinkEntries = kLh5LastLeaf + 1;              // 16384
constexpr int kLh5NextLinkEntries = kLh5BucketEnd;             // 28912
// Symbol counts, then the sums of the code tree's internal nodes, numbered
// n to 2n - 2 (Lh5BuildCode.h); the writer's child arrays have as many.
constexpr int kLh5SymbolFrequencyEntries = 2 * kLh5SymbolCount - 1;      // 1019
constexpr int kLh5LengthFrequencyEntries = 2 * kLh5LengthCount - 1;      // 37
constexpr int kLh5PositionFrequencyEntries = 2 * kLh5PositionCount - 1;  // 27

// --- relations the code relies on --------------------------------------------------

static_assert(std::has_single_bit(unsigned {kLh5WindowSize}), "window positions wrap with a mask");
static_assert(kLh5SymbolCount == 510 && kLh5PositionCount == 14 && kLh5LengthCount == 19, "the stream's alphabets");
static_assert(kLh5SymbolCount < (1 << kLh5SymbolCountBits), "a full symbol count fits its field");
static_assert(kLh5PositionCount < (1 << kLh5PositionCountBits) && kLh5LengthCount < (1 << kLh5LengthCountBits),
              "a full small-alphabet count fits its field");
static_assert((1 << kLh5LengthCountBits) - 1 <= kLh5SmallLengthEntries &&
                  (1 << kLh5PositionCountBits) - 1 <= kLh5SmallLengthEntries,
              "an over-long small-alphabet count stays inside the small lengths");
static_assert(kLh5LengthItemBias + kLh5MaxCodeLength == kLh5LengthCount - 1, "items 3..18 are lengths 1..16");
static_assert(kLh5SymbolTableBits < kLh5MaxCodeLength && kLh5SmallTableBits < kLh5MaxCodeLength,
              "codes longer than a table index hang below it as a tree");
static_assert(kLh5FirstPosition + kLh5FillSize == kLh5WindowEnd, "the first fill ends where the window does");
static_assert(kLh5SlideMove + kLh5FillSize == kLh5WindowEnd, "a refill ends where the window does");
static_assert(kLh5BucketEnd == 28912 && kLh5NodeEntries == 8448 && kLh5LinkEntries == 16384, "the trie's arrays");
static_assert(kLh5BlockBufferInUse < (1 << kLh5BlockCountBits), "a block's item count fits its 16-bit field");
static_assert(kLh5BlockLimit - 1 + kLh5LargestGroup <= kLh5BlockBufferInUse, "the last group fits the buffer");
static_assert(kLh5LargeBlockBufferInUse < (1 << kLh5BlockCountBits) &&
                  kLh5LargeBlockLimit - 1 + kLh5LargestGroup <= kLh5LargeBlockBufferInUse,
              "a large block's item count fits its field and its last group the buffer");

}  // namespace zki
