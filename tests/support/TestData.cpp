// Generated test inputs: see TestData.h for each generator's contract.
#include "support/TestData.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

namespace zki {

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(size);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

std::vector<uint8_t> TextLike(size_t size, uint32_t seed, std::span<const char* const> words)
{
    if (words.empty()) throw std::invalid_argument("TextLike needs words");
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    while (out.size() < size) {
        const std::string w = words[rng() % words.size()];
        out.insert(out.end(), w.begin(), w.end());
    }
    out.resize(size);
    return out;
}

std::vector<uint8_t> BinaryLike(size_t size, uint32_t seed, const TBinaryLikeShape& shape)
{
    enum TPiece : uint32_t { kRecord, kNoise, kPattern, kZeroRun, kCopy };
    const uint32_t pieces = shape.zeroRunSpan == 0 ? 4 : 5;
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    uint32_t counter = 0;
    while (out.size() < size) {
        uint32_t piece = rng() % pieces;
        if (pieces == 4 && piece == kZeroRun) piece = kCopy;
        switch (piece) {
        case kRecord:
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(counter >> (8 * i)));
            ++counter;
            break;
        case kNoise: out.push_back(static_cast<uint8_t>(rng())); break;
        case kPattern: out.insert(out.end(), {0x8B, 0x45, 0xFC, 0x89, 0x04, 0x24}); break;
        case kZeroRun: out.insert(out.end(), rng() % shape.zeroRunSpan, 0); break;
        default:
            if (out.size() > shape.copiesAfter && out.size() > 1) {
                const size_t from = out.size() - 1 - rng() % std::min(out.size() - 1, shape.maxDistance);
                const size_t n = 3 + rng() % shape.copyLengthSpan;
                for (size_t i = 0; i < n; ++i) out.push_back(out[from + i]);
            }
            break;
        }
    }
    out.resize(size);
    return out;
}

} // namespace zki
