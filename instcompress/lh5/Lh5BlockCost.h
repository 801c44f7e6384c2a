// The exact size of an LH5 block from its counts: the block count, the
// three code-length sections and the coded items, bit for bit what
// TLh5BlockWriter (Lh5WriteBlock.h) writes for a block with these counts.
// The optimal parse uses it to choose block boundaries and among parses.
#pragma once

#include <cstdint>

#include "instcompress/lh5/Lh5Format.h"

namespace zki {

// The symbol and position counts of one block (at least one item, fewer than
// 65536 in all).
struct TLh5BlockCounts {
    uint32_t Symbol[kLh5SymbolCount] = {};
    uint32_t Position[kLh5PositionCount] = {};
};

// The code lengths a block with given counts is written with; 0 for a
// symbol without a code (and for the only symbol of a single-code alphabet).
struct TLh5BlockCode {
    uint8_t SymbolLength[kLh5SymbolCount] = {};
    uint8_t PositionLength[kLh5PositionCount] = {};
};

// Bits of the block with counts; fills code with its code lengths when given.
uint32_t Lh5BlockBits(const TLh5BlockCounts& counts, TLh5BlockCode* code = nullptr);

// The same size, several times faster, for comparing many candidate blocks:
// the symbol code is an optimal code built by sorting, so the coded items
// take exactly their bits, but where counts tie its lengths may differ from
// the writer's and the symbol-length section by a few bits.
uint32_t Lh5BlockBitsQuick(const TLh5BlockCounts& counts);

}  // namespace zki
