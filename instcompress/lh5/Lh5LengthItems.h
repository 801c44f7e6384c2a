// The symbol-alphabet section's items: the code lengths of the symbol
// alphabet as length-alphabet symbols, zero runs folded. The block writer
// counts and writes them, and the block cost counts their bits, from this
// one walk, so the three always agree.
#pragma once

#include <cstdint>

#include "instcompress/lh5/Lh5Format.h"

namespace zki {

// The first n symbol lengths as length-alphabet items in stream order:
// item(symbol, extraBits, extra) once for each, extraBits 0 when the symbol
// has no extra field. A run of 19 zeros, which neither run symbol covers,
// goes as one zero and a run of 18.
template <typename TItem>
void ForEachLengthItem(const uint8_t* lengths, uint16_t n, TItem&& item)
{
    uint16_t i = 0;
    while (i < n) {
        const uint8_t L = lengths[i++];
        if (L != 0) {
            item(static_cast<uint16_t>(L + kLh5LengthItemBias), 0, uint16_t {0});
            continue;
        }
        int run = 1;
        while (i < n && lengths[i] == 0) {
            ++i;
            ++run;
        }
        if (run < kLh5ShortRunMin) {
            for (int k = 0; k < run; ++k) item(kLh5LengthItemZero, 0, uint16_t {0});
        } else if (run <= kLh5ShortRunMax) {
            item(kLh5LengthItemShortRun, kLh5ShortRunBits, static_cast<uint16_t>(run - kLh5ShortRunMin));
        } else if (run == kLh5ShortRunMax + 1) {
            item(kLh5LengthItemZero, 0, uint16_t {0});
            item(kLh5LengthItemShortRun, kLh5ShortRunBits, static_cast<uint16_t>(kLh5ShortRunMax - kLh5ShortRunMin));
        } else {
            item(kLh5LengthItemLongRun, kLh5LongRunBits, static_cast<uint16_t>(run - kLh5LongRunMin));
        }
    }
}

}  // namespace zki
