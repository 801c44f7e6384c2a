// LH5 Huffman code builder: tie rules, the 16-bit limit, canonical codes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "instcompress/lh5/Lh5BuildCode.h"

using namespace zki;

namespace {

constexpr uint16_t kNoneUsed = 0xFFFF;  // marks child-array entries not written

struct TBuilt {
    uint16_t result;
    std::vector<uint16_t> counts;  // with the node sums
    std::vector<uint8_t> lengths;
    std::vector<uint16_t> codes;
    std::vector<uint16_t> left;
    std::vector<uint16_t> right;
};

// Counts is padded to 2n-1 entries so the n-1 possible internal nodes can store their sums after
// the n symbols. Lengths and codes start as 0xAA and 0xAAAA, and left and right as kNoneUsed, so
// the tests can tell which entries the builder wrote.
TBuilt Build(uint16_t n, std::vector<uint16_t> symbolCounts)
{
    TBuilt b;
    b.counts = symbolCounts;
    b.counts.resize(2 * n - 1, 0);
    b.lengths.assign(n, 0xAA);
    b.codes.assign(n, 0xAAAA);
    b.left.assign(2 * n, kNoneUsed);
    b.right.assign(2 * n, kNoneUsed);
    b.result = Lh5BuildCode(n, b.counts.data(), b.lengths.data(), b.codes.data(), b.left.data(), b.right.data());
    return b;
}

// Adds 2^(16-L) for each used length, so a complete prefix code of at most 16 bits sums to exactly
// 65536. For example, four length-2 codes give 4 * 16384.
uint32_t CodeSpace(const std::vector<uint8_t>& lengths)
{
    uint32_t sum = 0;
    for (uint8_t L : lengths) {
        if (L != 0) sum += 1u << (16 - L);
    }
    return sum;
}

// A result below n is a symbol index rather than a tree node. In both cases no child entry may be
// written.
TEST(Lh5BuildCode, SingleCodeCases)
{
    // No symbol in use: result 0, nothing of the tree touched.
    TBuilt none = Build(14, {});
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(none.lengths, std::vector<uint8_t>(14, 0));
    // Only symbol 0's code is checked, because here no symbol has a length.
    EXPECT_EQ(none.codes[0], 0);
    EXPECT_EQ(none.left, std::vector<uint16_t>(28, kNoneUsed));

    // One symbol: it is the result and carries the block's count.
    std::vector<uint16_t> counts(510, 0);
    counts[377] = 9;
    TBuilt one = Build(510, counts);
    EXPECT_EQ(one.result, 377);
    EXPECT_EQ(one.counts[one.result], 9);
    EXPECT_EQ(one.lengths, std::vector<uint8_t>(510, 0));
    EXPECT_EQ(one.codes[377], 0);
    EXPECT_EQ(one.left, std::vector<uint16_t>(1020, kNoneUsed));
}

// Result is the root node index, n + used - 2, since each merge of the used symbols adds one node
// from index n on. For 2-1-1-1, n = 14 gives 16.
struct TCodeCase {
    const char* what;
    uint16_t n;
    std::vector<uint16_t> counts;
    uint16_t result;
    std::vector<uint8_t> lengths;  // of the first lengths.size() symbols; the rest 0
    std::vector<uint16_t> codes;   // of the first codes.size() symbols
};

// Codes are left-aligned in 16 bits and canonical. Shorter lengths take smaller codes, and equal
// lengths go in symbol order. In 2-1-1-1, symbol 0 gets 0 (0x0000), symbol 2 gets 10 (0x8000), and
// symbols 1 and 3 get 110 and 111 (0xC000, 0xE000). In the limited Fibonacci case, lengths 1 to 14
// fill 65532 of the space and four length-16 codes fill the last 4.
const TCodeCase kCodeCases[] = {
    {"two symbols get length 1 whatever the counts",
     19,
     {0, 0, 50, 0, 0, 0, 0, 1},
     19,
     {0, 0, 1, 0, 0, 0, 0, 1},
     {0, 0, 0x0000, 0, 0, 0, 0, 0x8000}},
    {"2-1-1-1", 14, {2, 1, 1, 1}, 16, {1, 3, 2, 3}, {0x0000, 0xC000, 0x8000, 0xE000}},
    {"four equal", 14, {5, 5, 5, 5}, 16, {2, 2, 2, 2}, {0x0000, 0x4000, 0x8000, 0xC000}},
    {"Fibonacci, 18 counts: limited to 16",
     19,
     {1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597, 2584},
     19 + 16,
     {16, 16, 16, 16, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
     {0xFFFC, 0xFFFD, 0xFFFE, 0xFFFF, 0xFFF8, 0xFFF0, 0xFFE0, 0xFFC0, 0xFF80, 0xFF00, 0xFE00, 0xFC00, 0xF800, 0xF000,
      0xE000, 0xC000, 0x8000, 0x0000}},
    {"Fibonacci, 17 counts: no limiting needed",
     19,
     {1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597},
     19 + 15,
     {16, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0},
     {0xFFFE, 0xFFFF, 0xFFFC, 0xFFF8, 0xFFF0, 0xFFE0, 0xFFC0, 0xFF80, 0xFF00, 0xFE00, 0xFC00, 0xF800, 0xF000, 0xE000,
      0xC000, 0x8000, 0x0000}},
};

TEST(Lh5BuildCode, KnownCodes)
{
    for (const auto& c : kCodeCases) {
        SCOPED_TRACE(c.what);
        TBuilt b = Build(c.n, c.counts);
        EXPECT_EQ(b.result, c.result);
        std::vector<uint8_t> expected = c.lengths;
        expected.resize(c.n, 0);
        EXPECT_EQ(b.lengths, expected);
        // Codes of unused symbols are not defined, so only used symbols are compared.
        for (size_t s = 0; s < c.codes.size(); ++s) {
            if (expected[s] != 0) {
                EXPECT_EQ(b.codes[s], c.codes[s]) << "symbol " << s;
            }
        }
        uint32_t total = 0;
        for (uint16_t k : c.counts) total += k;
        // The root's sum must equal the sum of all symbol counts.
        EXPECT_EQ(b.counts[b.result], total);
    }
}

// 2-1-1-1: the heap yields 1 and 3 first (node 14), then 2 and 14 (node
// 15), then 0 and 15 (node 16): leaf order 1, 3, 2, 0.
TEST(Lh5BuildCode, TreeFollowsTheHeapTieRules)
{
    TBuilt b = Build(14, {2, 1, 1, 1});
    EXPECT_EQ(b.left[14], 1);
    EXPECT_EQ(b.right[14], 3);
    EXPECT_EQ(b.left[15], 2);
    EXPECT_EQ(b.right[15], 14);
    EXPECT_EQ(b.left[16], 0);
    EXPECT_EQ(b.right[16], 15);
    // Each internal node holds the sum of its two children's counts: 1+1, 1+2, then 2+3.
    EXPECT_EQ(b.counts[14], 2);
    EXPECT_EQ(b.counts[15], 3);
    EXPECT_EQ(b.counts[16], 5);
    // With four symbols there are only three merges, so index 17 stays untouched.
    EXPECT_EQ(b.left[17], kNoneUsed);
}

TEST(Lh5BuildCode, LengthsFillTheCodeSpaceExactly)
{
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        const uint16_t n = round % 3 == 0 ? 510 : (round % 3 == 1 ? 19 : 14);
        std::vector<uint16_t> counts(n, 0);
        // Skewed counts (some exponential) to reach the 16-bit limit often;
        // the total stays below 65536 as in a real block.
        uint32_t total = 0;
        // Draws may pick the same symbol twice, so fewer distinct symbols may end up used, even
        // just one.
        const int used = 2 + static_cast<int>(random() % (n - 1));
        for (int k = 0; k < used; ++k) {
            const uint16_t s = static_cast<uint16_t>(random() % n);
            const uint32_t shape = random() % 4;
            uint32_t v = shape == 0 ? 1 : (shape == 1 ? 1 + random() % 10 : 1u << (random() % 12));
            // A large draw falls back to 1, and the loop stops once even 1 no longer fits. This
            // keeps the total at most 65000 and each count within uint16_t.
            if (total + v > 65000) v = 1;
            if (total + v > 65000) break;
            counts[s] = static_cast<uint16_t>(counts[s] + v);
            total += v;
        }
        int inUse = 0;
        for (uint16_t k : counts) inUse += k != 0;
        TBuilt b = Build(n, counts);
        // With fewer than two symbols in use no tree is built, so only the symbol-index result is
        // checked.
        if (inUse < 2) {
            EXPECT_LT(b.result, n);
            continue;
        }
        SCOPED_TRACE(round);
        EXPECT_GE(b.result, n);
        EXPECT_EQ(b.counts[b.result], total);
        EXPECT_EQ(CodeSpace(b.lengths), 65536u);
        // Every used symbol has a length of 1..16; unused ones have none;
        // codes are distinct prefixes.
        for (uint16_t s = 0; s < n; ++s) {
            EXPECT_EQ(b.lengths[s] != 0, counts[s] != 0) << s;
            EXPECT_LE(b.lengths[s], 16) << s;
        }
        for (uint16_t s = 0; s < n; ++s) {
            if (b.lengths[s] == 0) continue;
            for (uint16_t t = static_cast<uint16_t>(s + 1); t < n; ++t) {
                if (b.lengths[t] == 0) continue;
                const int shorter = std::min(b.lengths[s], b.lengths[t]);
                // The mask keeps the top bits of the shorter code. Equal masked bits would mean
                // one code is a prefix of the other.
                const uint16_t mask = static_cast<uint16_t>(0xFFFF << (16 - shorter));
                EXPECT_NE(b.codes[s] & mask, b.codes[t] & mask) << s << " and " << t;
            }
        }
    }
}

// The deepest possible trees: Fibonacci counts up to the largest block make
// leaves far below 16 and must still come back to a complete code.
TEST(Lh5BuildCode, DeepTreeIsLimited)
{
    std::vector<uint16_t> counts(510, 0);
    uint32_t a = 1, b = 1, total = 0;
    // Counts go into every 20th symbol while the total stays below 65536. That gives 22 Fibonacci
    // counts at symbols 0 to 420, totalling 46367. The next count, 28657, would pass the limit.
    for (uint16_t s = 0; total + a < 65536; s = static_cast<uint16_t>(s + 20)) {
        counts[s] = static_cast<uint16_t>(a);
        total += a;
        const uint32_t next = a + b;
        a = b;
        b = next;
    }
    TBuilt built = Build(510, counts);
    EXPECT_EQ(CodeSpace(built.lengths), 65536u);
    uint8_t longest = 0;
    for (uint8_t L : built.lengths) longest = std::max(longest, L);
    // The longest code must reach exactly 16 bits, which shows that limiting happened and that the
    // full depth is used.
    EXPECT_EQ(longest, 16);
}

}  // namespace
