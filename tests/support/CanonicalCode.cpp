// Canonical codes by their definition: one pass per length, the symbols in
// order, so that the tests' codes share nothing with the codec's tables.
#include "support/CanonicalCode.h"

#include <cstddef>

namespace zki {

std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths, TCodeAlignment alignment)
{
    std::vector<uint16_t> codes(lengths.size());
    uint32_t code = 0;
    for (unsigned len = 1; len <= 16; ++len) {
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] != len) continue;
            const uint32_t aligned = alignment == TCodeAlignment::Left ? code << (16 - len) : code;
            codes[s] = static_cast<uint16_t>(aligned);
            ++code;
        }
        code <<= 1;
    }
    return codes;
}

}  // namespace zki
