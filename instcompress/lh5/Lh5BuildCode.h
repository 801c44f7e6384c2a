// LH5 Huffman code builder: from the symbol counts of one block to code
// lengths of at most 16 bits and canonical codes, left-aligned in 16 bits.
//
// The builder is deterministic: equal counts leave the heap in the order its
// layout gives (the left slot wins a tie between children, and a node never
// sinks below a node of equal count), and the stream's bits depend on it.
#pragma once

#include <cstdint>

namespace zki {

// Builds the code of an alphabet of n symbols (510, 19 or 14).
//
// counts: at least 2n - 1 entries; 0..n-1 are read (0 = symbol unused), and
//   entry k of each internal node k (n upward) receives the node's sum. The
//   caller keeps the total below 65536.
// lengths: n entries written, 0 for a symbol without a code.
// codes: n entries written; each used symbol gets its left-aligned code.
// leftChild, rightChild: the tree's child arrays (at least 2n - 1 entries);
//   only the entries of the internal nodes are written.
//
// Returns the root (n or above) when two or more symbols are in use.
// Otherwise returns the one used symbol, or 0 when none is used; then every
// length is 0 and codes[result] is 0. counts[result] is the block's total
// in both cases.
uint16_t Lh5BuildCode(uint16_t n, uint16_t* counts, uint8_t* lengths, uint16_t* codes, uint16_t* leftChild,
                      uint16_t* rightChild);

}  // namespace zki
