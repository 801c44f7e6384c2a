// Generated test inputs: see TestData.h for each generator's contract.
#include "support/TestData.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/ByteOrder.h"

namespace zki {

std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed)
{
    // std::mt19937 has a standard output sequence, so a seed always yields the same bytes; each
    // byte is the low 8 bits of one output.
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
    // Whole words are appended until size is reached, then the last word is cut.
    while (out.size() < size) {
        const std::string w = words[rng() % words.size()];
        out.insert(out.end(), w.begin(), w.end());
    }
    out.resize(size);
    return out;
}

std::vector<uint8_t> ArchiveText(size_t size, uint32_t seed)
{
    static const char* const kWords[] = {"the ",    "archive ", "entry ", "window ",    "of ",      "and ", "code ",
                                         "length ", "block ",   "match ", "installer ", "package ", "\n",   ", "};
    return TextLike(size, seed, kWords);
}

std::vector<uint8_t> BinaryLike(size_t size, uint32_t seed, const TBinaryLikeShape& shape)
{
    enum TPiece : uint32_t { kRecord, kNoise, kPattern, kZeroRun, kCopy };
    // With zeroRunSpan 0 only four pieces are drawn, and a draw of kZeroRun becomes a copy, so
    // rng() % 0 is never taken.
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
            // Copies start only once more than copiesAfter bytes exist. With 10 bytes and
            // maxDistance 4, from is 6 to 9, and the byte-by-byte loop may read bytes it just
            // appended: from 9 with n 5 repeats the last byte five times.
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

std::vector<uint8_t> Skewed(size_t size, uint32_t seed, int alphabet)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> out(size);
    for (uint8_t& b : out) {
        const uint32_t v = gen();
        // Three of four draws give 'a' outright; the rest pick among alphabet letters starting at
        // 'a', so with alphabet 4, 'a' has probability 3/4 + 1/16.
        b = (v & 3) != 0 ? uint8_t {'a'} : static_cast<uint8_t>('a' + (v >> 2) % alphabet);
    }
    return out;
}

std::vector<uint8_t> Periodic(size_t size, const std::vector<uint8_t>& pattern)
{
    std::vector<uint8_t> out(size);
    // pattern must not be empty when size is above 0.
    for (size_t i = 0; i < size; ++i) out[i] = pattern[i % pattern.size()];
    return out;
}

std::vector<uint8_t> Runs(size_t size, uint32_t seed, uint32_t maxRun, uint32_t values)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> out;
    while (out.size() < size) {
        const auto b = static_cast<uint8_t>(gen() % values);
        // Each run is 1 to maxRun copies of one value below values; the last run stops at size.
        const uint32_t n = 1 + gen() % maxRun;
        for (uint32_t k = 0; k < n && out.size() < size; ++k) out.push_back(b);
    }
    return out;
}

std::vector<uint8_t> RepeatedAt(size_t distance, size_t copies, uint32_t seed)
{
    std::vector<uint8_t> block = RandomBytes(distance, seed);
    std::vector<uint8_t> out;
    for (size_t c = 0; c < copies; ++c) {
        out.insert(out.end(), block.begin(), block.end());
        // Each copy differs from the one before in one byte, at (c * 977) mod distance, so the
        // output repeats at exactly distance except for that byte.
        block[(c * 977) % distance] ^= 0x5A;
    }
    return out;
}

std::vector<uint8_t> With32(std::vector<uint8_t> bytes, size_t at, uint32_t value)
{
    // Takes bytes by value and returns the changed copy; at + 4 must not exceed the size.
    PutLE32(bytes.data() + at, value);
    return bytes;
}

}  // namespace zki
