// The LZH model shared by the expander and the compressor: the adaptive
// Huffman code (the frequency tree) with its start, update and rebuild
// rules, and the fixed position code of match offsets. The constants of the
// stream format are in LzhFormat.h.
//
// Both sides run the model step for step in the same way; any difference in
// the start, update or rebuild rules makes streams undecodable. The update is
// inline because it runs once per symbol on both sides: it touches one node
// per tree level, with at most one exchange per level whose search runs only
// over the nodes of one weight; at the leaf, where exchanges are frequent,
// the exchange is made without a branch. The rebuild halves every weight
// and is rare.
//
// One TLzhFrequencyTree belongs to one codec run (or to a test's stream
// builder); nothing here is global or mutable between runs, so runs on
// different threads never meet.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "instcompress/lzh/LzhFormat.h"

namespace zki {

// The frequency tree: nodes 0..626 with their weights rising with the
// index, the root at 626. Construction builds the start tree, every symbol
// of weight 1.
struct TLzhFrequencyTree {
    TLzhFrequencyTree();

    // Node weights, then the sentinel kLzhSentinelWeight, which stops the
    // update's searches for the last node of a weight.
    std::vector<uint16_t> NodeWeight = std::vector<uint16_t>(kLzhWeightEntries);
    // Per node: its first child (the second is next to it), or 627 + symbol
    // for a leaf.
    std::vector<int16_t> NodeChild = std::vector<int16_t>(kLzhChildEntries);
    // Per node its parent (the root's is 0), then per symbol its leaf node.
    std::vector<int16_t> NodeParent = std::vector<int16_t>(kLzhParentEntries);
};

// Rebuilds the tree from its leaves with every weight halved (rounded up).
// Called only by LzhUpdateFrequencyTree.
void LzhRebuildFrequencyTree(TLzhFrequencyTree& tree);

// Exchanges the subtrees below nodes n and m, weights aside; n == m
// changes nothing.
inline void LzhExchangeSubtrees(int16_t* child, int16_t* parent, intptr_t n, intptr_t m)
{
    const intptr_t a = child[n];
    const intptr_t b = child[m];
    // A first child has its sibling behind it; a leaf entry has not, and is
    // written twice instead.
    parent[a] = static_cast<int16_t>(m);
    parent[a + (a < LzhNodeCount)] = static_cast<int16_t>(m);
    parent[b] = static_cast<int16_t>(n);
    parent[b + (b < LzhNodeCount)] = static_cast<int16_t>(n);
    child[m] = static_cast<int16_t>(a);
    child[n] = static_cast<int16_t>(b);
}

// Counts one more occurrence of symbol (0..313), moving nodes so that the
// weights keep rising with the index. Rebuilds first when the root weight
// has reached LzhRebuildWeight. Called exactly once per symbol, right after
// its code was sent or read.
inline void LzhUpdateFrequencyTree(TLzhFrequencyTree& tree, uint16_t symbol)
{
    uint16_t* const weight = tree.NodeWeight.data();
    if (weight[LzhRootNode] == LzhRebuildWeight) LzhRebuildFrequencyTree(tree);
    int16_t* const child = tree.NodeChild.data();
    int16_t* const parent = tree.NodeParent.data();

    // Node numbers are pointer-wide, so that a loaded link indexes as it is.
    intptr_t n = parent[LzhNodeCount + symbol];
    if (std::endian::native == std::endian::little && n + 5 <= LzhNodeCount) {
        // The leaf has equals above it more often than at any other level,
        // too often for a branch to guess: count them four at a time and
        // move the leaf's subtree past them without a branch (a move to
        // itself changes nothing). Nodes of equal weight are next to each
        // other, so the equals end at the first weight that differs.
        const uint16_t w = weight[n];
        uint64_t next4;  // weights n + 1 .. n + 4, n + 1 lowest
        std::memcpy(&next4, &weight[n + 1], sizeof next4);
        const uint64_t x = next4 ^ (w * uint64_t {0x0001000100010001});
        // The top bit of a 16-bit lane set where the lane of x is not 0.
        const uint64_t differs = (((x & 0x7FFF7FFF7FFF7FFF) + 0x7FFF7FFF7FFF7FFF) | x) & 0x8000800080008000;
        intptr_t m;
        if (differs != 0) {
            m = n + (std::countr_zero(differs) >> 4);
        } else {
            // The sentinel stops the search.
            m = n + 5;
            while (weight[m] == w) ++m;
            --m;
        }
        weight[m] = static_cast<uint16_t>(w + 1);
        LzhExchangeSubtrees(child, parent, n, m);
        n = parent[m];
    }
    // Node 0, the lightest, is never a parent: the root's parent entry 0
    // ends the walk after the root itself was counted.
    do {
        const uint16_t k = static_cast<uint16_t>(weight[n] + 1);
        if (weight[n + 1] < k) {
            // Every node from n + 1 up to the last one below k has the old
            // weight k - 1 of n: move n's subtree to the last of them; the
            // sentinel stops the search. Node n keeps the weight k - 1.
            intptr_t m = n + 2;
            while (weight[m] < k) ++m;
            --m;
            weight[m] = k;
            LzhExchangeSubtrees(child, parent, n, m);
            n = m;
        } else {
            weight[n] = k;
        }
        // Index the parent links with n itself rather than with the byte
        // offset of the weight, so that each level waits for one load only.
        intptr_t up = n;
#if defined(__GNUC__)
        asm("" : "+r"(up));
#endif
        n = parent[up];
    } while (n != 0);
}

// --- position code -------------------------------------------------------------

// The prefix code of the high six bits h of an offset, canonical in the
// order of h: code lengths 3..8, codes left-aligned in 8 bits, code(0) = 0.
struct TLzhPositionTables {
    // Compressor: by h.
    uint8_t codeLength[kLzhOffsetHighCount];
    uint8_t codeValue[kLzhOffsetHighCount];
    // Expander: by the next eight stream bits.
    uint8_t highOfBits[256];
    uint8_t lengthOfBits[256];
};

constexpr TLzhPositionTables MakeLzhPositionTables()
{
    // How many values of h take each code length 3..8.
    constexpr int kCountOfLength[9] = {0, 0, 0, 1, 3, 8, 12, 24, 16};
    TLzhPositionTables t {};
    int h = 0;
    int code = 0;
    for (int length = 3; length <= 8; ++length) {
        for (int i = 0; i < kCountOfLength[length]; ++i, ++h) {
            t.codeLength[h] = static_cast<uint8_t>(length);
            t.codeValue[h] = static_cast<uint8_t>(code);
            const int span = 1 << (8 - length);
            for (int v = code; v < code + span; ++v) {
                t.highOfBits[v] = static_cast<uint8_t>(h);
                t.lengthOfBits[v] = static_cast<uint8_t>(length);
            }
            code += span;
        }
    }
    return t;
}

inline constexpr TLzhPositionTables kLzhPositionTables = MakeLzhPositionTables();

static_assert(kLzhPositionTables.codeValue[63] == 0xFF, "the position code fills all eight-bit values");
static_assert(kLzhPositionTables.highOfBits[0x2F] == 1 && kLzhPositionTables.lengthOfBits[0x20] == 4);
static_assert(kLzhPositionTables.highOfBits[0x58] == 5 && kLzhPositionTables.lengthOfBits[0x5F] == 5);

}  // namespace zki
