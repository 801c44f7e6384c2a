// Constants of the LZH codec, method 2: the stream format that expander and
// compressor share (window, symbol alphabet, frequency tree, position code),
// the compressor's match-tree layout, and the entry counts of the codec's
// arrays.
//
// This is the one place where they are defined. The names without the k
// prefix are the stream format's own; derived values are written as
// expressions of what they derive from, and the relations the code relies
// on are checked at compile time.
#pragma once

#include <bit>
#include <cstdint>

namespace zki {

// --- stream format -------------------------------------------------------------

constexpr int LzhWindowSize = 4096;                   // window cells; positions are taken modulo this
constexpr int LzhMaxMatch = 60;                       // longest match and the compressor's look-ahead
constexpr int LzhThreshold = 2;                       // a match is longer than this
constexpr int LzhSymbolCount = 314;                   // 256 literals and 58 match lengths
constexpr int LzhNodeCount = 2 * LzhSymbolCount - 1;  // 627: nodes of the frequency tree
constexpr int LzhRootNode = LzhNodeCount - 1;         // 626: index of the root node
constexpr uint16_t LzhRebuildWeight = 0x8000;         // root weight that triggers a rebuild

constexpr int kLzhWindowMask = LzhWindowSize - 1;
// Cell of the entry's first byte; the cells below it start as spaces.
constexpr int kLzhFirstCell = LzhWindowSize - LzhMaxMatch;
constexpr uint8_t kLzhSpace = 0x20;                             // what the window holds before the first byte
constexpr int kLzhLiteralCount = 256;                           // symbols 0..255 are literal bytes
constexpr int kLzhMinMatch = LzhThreshold + 1;                  // shortest match
constexpr int kLzhMatchBias = kLzhLiteralCount - kLzhMinMatch;  // symbol of a match of length L is L + 253
constexpr uint16_t kLzhSentinelWeight = 0xFFFF;                 // weight entry past the root: stops the update's search

// The longest code a frequency tree of root weight w can hold. The weights
// rise with the node index and siblings sit side by side at an even and the
// next odd index, so the sibling of a node's parent weighs at least as much
// as the node: along a path the weights grow at least like the Fibonacci
// numbers, and a leaf at depth d needs a root weight of Fib(d + 2) or more.
constexpr int LzhLongestCode(uint32_t w)
{
    uint32_t f = 1;  // Fib(d + 2)
    uint32_t g = 2;  // Fib(d + 3)
    int d = 0;
    while (g <= w) {
        const uint32_t h = f + g;
        f = g;
        g = h;
        ++d;
    }
    return d;
}
// A code is read before the update that rebuilds a root of LzhRebuildWeight.
constexpr int kLzhMaxCodeLength = LzhLongestCode(LzhRebuildWeight);

// Position code of a 12-bit offset: the high six bits prefix-coded
// (kLzhPositionTables, LzhModel.h), the low six bits as they are.
constexpr int kLzhOffsetBits = std::bit_width(unsigned {kLzhWindowMask});  // 12
constexpr int kLzhOffsetLowBits = 6;
constexpr int kLzhOffsetLowMask = (1 << kLzhOffsetLowBits) - 1;
constexpr int kLzhOffsetHighCount = 1 << (kLzhOffsetBits - kLzhOffsetLowBits);  // 64 values of the high bits

// --- the compressor's match trees ------------------------------------------------

// Every window position sits in one of 4096 binary search trees, chosen by
// its first byte and a 4-bit hash of the next two, and keyed by the 60 bytes
// that start there. Window cells behind cell 4095 repeat cells 0..58, so
// that a key is read without wrapping.
constexpr int kLzhKeyLength = LzhMaxMatch;            // bytes of a key
constexpr int kLzhRepeatedCells = kLzhKeyLength - 1;  // 59 cells repeated behind the window
constexpr int LzhNil = LzhWindowSize;                 // the empty link
constexpr int kLzhRootHashBits = 4;
constexpr int kLzhRootSlotCount = kLzhLiteralCount << kLzhRootHashBits;  // 4096: a tree per first byte and hash
constexpr int kLzhRootSlotBase = LzhNil + 1;  // 4097: right-child index of the first tree's root slot

// --- entry counts of the codec's arrays --------------------------------------------

// Each array holds the entries its owner indexes.
constexpr int kLzhWeightEntries = LzhNodeCount + 1;               // 628: nodes and the sentinel
constexpr int kLzhChildEntries = LzhNodeCount;                    // 627
constexpr int kLzhParentEntries = LzhNodeCount + LzhSymbolCount;  // 941: parents, then the leaf of each symbol
// The compressor's window holds the repeated cells behind the 4096.
constexpr int kLzhCompressWindowBytes = LzhWindowSize + kLzhRepeatedCells;  // 4155
// Match trees: right links of positions, nil (unused) and root slots; left
// links of positions; parents of positions and nil, whose entry takes the
// writes meant for an empty child.
constexpr int kLzhRightChildEntries = kLzhRootSlotBase + kLzhRootSlotCount;  // 8193
constexpr int kLzhLeftChildEntries = LzhWindowSize;                          // 4096
constexpr int kLzhParentPosEntries = LzhWindowSize + 1;                      // 4097
constexpr int kLzhPrefixLengthEntries = LzhWindowSize;                       // 4096

// --- relations the code relies on --------------------------------------------------

static_assert(std::has_single_bit(unsigned {LzhWindowSize}), "window positions wrap with a mask");
static_assert(LzhSymbolCount == kLzhLiteralCount + LzhMaxMatch - LzhThreshold, "a symbol for every match length");
static_assert(kLzhOffsetLowBits + 2 == 8, "an offset's eight-bit peek holds its code and the first low bits");
static_assert(LzhLongestCode(2) == 1 && LzhLongestCode(4) == 2 && LzhLongestCode(5) == 3, "one, two and three levels");
static_assert(kLzhMaxCodeLength == 21, "Fib(23) <= 0x8000 < Fib(24)");
static_assert(kLzhRightChildEntries == 8193 && kLzhCompressWindowBytes == 4155, "the match trees' sizes");
static_assert(kLzhRootSlotBase + kLzhRootSlotCount <= UINT16_MAX, "links are 16-bit");

}  // namespace zki
