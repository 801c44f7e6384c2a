// Canonical Huffman codes of a set of code lengths, as the LH5 format
// assigns them: shorter codes first, and within one length the symbols in
// ascending order, each code one more than the last.
#pragma once

#include <cstdint>
#include <vector>

namespace zki {

// Where a code's bits sit in the 16-bit value CanonicalCodes gives.
enum class TCodeAlignment {
    Right,  // the code's value, as a bit writer puts it
    Left,   // the code in the top bits, as a 16-bit bit buffer holds it
};

// The code of every symbol; 0 for a symbol of length 0.
// REQUIRES: every length is at most 16 and the lengths fit a prefix code.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths,
                                     TCodeAlignment alignment = TCodeAlignment::Right);

}  // namespace zki
