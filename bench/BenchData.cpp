/*
 * Builds benchmark inputs of exactly the requested size from a private xorshift32 generator that
 * each call starts again from the same seed, so equal sizes always give equal bytes. Each
 * generator appends whole pieces until the buffer reaches the size: a word with its separator, or
 * a record, padding, back-copy or noise run. It then cuts off the overshoot, so a size of 0 gives
 * an empty vector.
 */
#include "BenchData.h"

#include <cstring>
#include <string>

namespace zki {

namespace {

// xorshift32: small, fixed and the same everywhere.
struct TRandom {
    // The seed must not be zero: each shift-and-xor maps zero to zero, so a zero state would yield
    // only zeros.
    uint32_t state = 2463534242u;
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

}  // namespace

std::vector<uint8_t> MakeTextLikeData(size_t size)
{
    static const char* const kWords[] = {
        "the",  "installer", "package", "archive", "entry",    "window", "match",    "length", "of",       "and",
        "to",   "a",         "is",      "in",      "that",     "file",   "with",     "for",    "stream",   "block",
        "code", "tree",      "symbol",  "literal", "position", "offset", "checksum", "key",    "launcher", "directory"};
    TRandom random;
    std::vector<uint8_t> out;
    // The last word can run past size by at most 11 bytes ("directory", punctuation and a
    // separator), so the extra room avoids a reallocation.
    out.reserve(size + 32);
    size_t lineLength = 0;
    while (out.size() < size) {
        const char* word = kWords[random.Next() % (sizeof(kWords) / sizeof(kWords[0]))];
        out.insert(out.end(), word, word + std::strlen(word));
        // Counts the word plus one for its separator but not punctuation; once the count passes 70
        // the separator becomes a newline, so a line holds at most 80 counted characters.
        lineLength += std::strlen(word) + 1;
        // Values 0 and 1 of 16 add a comma or a period, each after about one word in 16.
        const uint32_t r = random.Next() % 16;
        if (r == 0) out.push_back(',');
        if (r == 1) out.push_back('.');
        if (lineLength > 70) {
            out.push_back('\n');
            lineLength = 0;
        } else {
            out.push_back(' ');
        }
    }
    out.resize(size);
    return out;
}

std::vector<uint8_t> MakeBinaryLikeData(size_t size)
{
    TRandom random;
    std::vector<uint8_t> out;
    out.reserve(size + 64);
    while (out.size() < size) {
        // The four kinds are chosen evenly. Kind 2 waits until 256 bytes exist and falls through
        // to noise before that.
        const uint32_t kind = random.Next() % 4;
        if (kind == 0) {  // a record of little-endian small integers
            for (int i = 0; i < 8; ++i) {
                const uint32_t v = random.Next() % 1024;
                for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
            }
        } else if (kind == 1) {  // padding
            out.insert(out.end(), 16 + random.Next() % 48, 0);
        } else if (kind == 2 && out.size() > 256) {  // a repeated structure from earlier
            // The back distance is below min(size - 1, 8000). For example, at size 300 it is
            // 0..298, so from lies in 1..299.
            const size_t from = out.size() - 1 - random.Next() % (out.size() < 8000 ? out.size() - 1 : 8000);
            const size_t length = 8 + random.Next() % 56;
            // The copy may overlap the bytes it appends, repeating a short pattern. Every read
            // index stays below the current size, because each push moves the end one past it.
            for (size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
        } else {  // noise
            for (int i = 0; i < 24; ++i) out.push_back(static_cast<uint8_t>(random.Next()));
        }
    }
    // Drops the overshoot of the last piece, at most 63 bytes from padding or a back-copy.
    out.resize(size);
    return out;
}

}  // namespace zki
