// Decode tables of the LH5 codec: a direct table indexed by the top
// tableBits bits of the bit buffer, and for codes longer than tableBits a
// binary tree in the decoder's child arrays (TLh5DecodeTree).
#pragma once

#include <cstdint>
#include <vector>

#include "instcompress/lh5/Lh5Format.h"

namespace zki {

// The child arrays of the trees below the table entries of one decoder.
// Node numbers run from the alphabet size up, below twice the largest
// alphabet (see Lh5MakeTable), so the arrays hold kLh5ChildEntries nodes.
// Filled with zeros at construction; each table built overwrites the nodes
// it uses.
struct TLh5DecodeTree {
    std::vector<uint16_t> LeftChild = std::vector<uint16_t>(kLh5ChildEntries);   // bit 0
    std::vector<uint16_t> RightChild = std::vector<uint16_t>(kLh5ChildEntries);  // bit 1
};

// Builds the decode table of an alphabet of nchar symbols (19, 14 or 510)
// from its code lengths (nchar entries) into table (2^tableBits entries,
// tableBits 8 or 12). A table entry below nchar is a symbol; an entry of
// nchar or more is a tree node, whose children are tree.LeftChild (bit 0)
// and tree.RightChild (bit 1). Nodes are numbered from nchar on.
//
// Only a complete prefix code is accepted: every length from 0 to 16 and
// the sum of 2^(16 - L) over the nonzero lengths exactly 2^16. Anything else
// raises ELZHBadDecodeTable before the table or the child arrays are
// touched. That covers the sums that are not 0 modulo 2^16, and also the
// all-zero sets, the over-full sets (2^17 and more) and lengths above 16,
// which a plain sum taken modulo 2^16 would let through and which would
// leave the table stale or walk outside it. With a complete code every table
// entry is written, every node has both children, and fewer than 2 * nchar
// node numbers are used, so the child arrays (1020 entries) always suffice.
void Lh5MakeTable(TLh5DecodeTree& tree, uint16_t nchar, const uint8_t* lengths, int tableBits, uint16_t* table);

// The expander's table entries, joined with the code lengths. A symbol's
// entry is its code length (0 to 12) in the low six bits and the symbol
// above them; a tree root's entry is kLh5NodeMark | node. One load gives
// both the symbol and its length, and the entry as it is serves as the
// count of a 64-bit shift, which takes only the low six bits.
constexpr uint16_t kLh5NodeMark = 0x8000u;
constexpr unsigned kLh5EntryLengthBits = 6;
constexpr unsigned kLh5EntryLengthMask = (1u << kLh5EntryLengthBits) - 1;
static_assert(kLh5SymbolTableBits < (1 << kLh5EntryLengthBits) &&
                  (kLh5SymbolCount << kLh5EntryLengthBits) <= kLh5NodeMark && kLh5ChildEntries < kLh5NodeMark,
              "a joined entry holds a length, a symbol or a node number");

// The position alphabet's joined entries also carry the extra bits that
// follow position code j (j - 1 of them, none for 0 and 1): in the low six
// bits the code length plus the extra bits, all that the position takes,
// then j, then the code length (0 to 8).
constexpr unsigned kLh5PositionSymbolShift = kLh5EntryLengthBits;
constexpr unsigned kLh5PositionLengthShift = kLh5PositionSymbolShift + 4;
static_assert(kLh5PositionCount <= 16 && (kLh5SmallTableBits << kLh5PositionLengthShift) < kLh5NodeMark,
              "a position entry holds its fields");

constexpr unsigned Lh5PositionExtraBits(unsigned j) { return j == 0 ? 0u : j - 1u; }
constexpr uint16_t Lh5PositionEntry(unsigned j, unsigned len)
{
    return static_cast<uint16_t>(len << kLh5PositionLengthShift | j << kLh5PositionSymbolShift |
                                 (len + Lh5PositionExtraBits(j)));
}

// Lh5MakeTable with joined entries in table: the same checks, the same
// trees in the child arrays. Lh5MakePositionTable builds the position
// alphabet's form.
void Lh5MakeJoinedTable(TLh5DecodeTree& tree, uint16_t nchar, const uint8_t* lengths, int tableBits, uint16_t* table);
void Lh5MakePositionTable(TLh5DecodeTree& tree, uint16_t nchar, const uint8_t* lengths, int tableBits, uint16_t* table);

// Follows node (a table entry of nchar or more) down the tree, testing
// BitBuffer from mask on, until a symbol below nchar is reached. Only trees
// of complete codes exist (Lh5MakeTable), so the walk ends within 16 levels.
// REQUIRES: node was read from a table that Lh5MakeTable built for nchar.
inline uint16_t Lh5WalkTree(const TLh5DecodeTree& tree, uint16_t node, uint16_t nchar, uint16_t bitBuffer,
                            unsigned mask)
{
    const uint16_t* const left = tree.LeftChild.data();
    const uint16_t* const right = tree.RightChild.data();
    do {
        node = (bitBuffer & mask) ? right[node] : left[node];
        mask >>= 1;
    } while (node >= nchar);
    return node;
}

}  // namespace zki
