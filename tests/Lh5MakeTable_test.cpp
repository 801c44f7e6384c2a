// LH5 decode-table builder: which length sets it accepts, and that the
// table with its trees decodes every canonical code to its symbol.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "instcompress/Errors.h"
#include "instcompress/lh5/Lh5MakeTable.h"
#include "support/CanonicalCode.h"

using namespace zki;

namespace {

struct TTables {
    TLh5DecodeTree tree;
    std::vector<uint16_t> table = std::vector<uint16_t>(4096, 0xBEEF);
};

// Decodes a 16-bit bit buffer as the decoders do: the top tableBits bits
// index the table, further bits walk the tree. Returns the symbol and its
// code length, or fails the test on a walk that leaves the child arrays.
std::pair<uint16_t, int> Decode(const TTables& t, uint16_t nchar, const std::vector<uint8_t>& lengths, int tableBits,
                                uint16_t bitBuffer)
{
    uint16_t j = t.table[static_cast<size_t>(bitBuffer >> (16 - tableBits))];
    for (unsigned mask = 0x8000u >> tableBits; j >= nchar; mask >>= 1) {
        if (mask == 0 || j >= kLh5ChildEntries) {
            ADD_FAILURE() << "walk left the tree at node " << j;
            return {0, 0};
        }
        j = (bitBuffer & mask) ? t.tree.RightChild[j] : t.tree.LeftChild[j];
    }
    return {j, lengths[j]};
}

// Every symbol's code, with any bits after it, decodes to the symbol and
// its length.
void ExpectDecodesAll(uint16_t nchar, const std::vector<uint8_t>& lengths, int tableBits)
{
    TTables t;
    Lh5MakeTable(t.tree, nchar, lengths.data(), tableBits, t.table.data());
    const std::vector<uint16_t> codes = CanonicalCodes(lengths, TCodeAlignment::Left);
    std::mt19937 rng(nchar);
    for (uint16_t s = 0; s < nchar; ++s) {
        if (lengths[s] == 0) continue;
        for (int trial = 0; trial < 4; ++trial) {
            const uint16_t tail = static_cast<uint16_t>(trial == 0 ? 0 : (rng() & 0xFFFFu) >> lengths[s]);
            const auto [symbol, length] = Decode(t, nchar, lengths, tableBits, static_cast<uint16_t>(codes[s] | tail));
            ASSERT_EQ(symbol, s) << "code length " << int(lengths[s]);
            ASSERT_EQ(length, lengths[s]);
        }
    }
}

// A random complete code over nchar symbols with at most maxLength bits,
// made by splitting random leaves; `used` symbols get a length.
std::vector<uint8_t> RandomCompleteLengths(size_t nchar, size_t used, int maxLength, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> leaves {0};
    while (leaves.size() < used) {
        uint8_t& leaf = leaves[rng() % leaves.size()];
        if (leaf >= maxLength) continue;
        ++leaf;
        const uint8_t len = leaf;
        leaves.push_back(len);
    }
    leaves.resize(nchar, 0);
    std::shuffle(leaves.begin(), leaves.end(), rng);
    return leaves;
}

struct TSetCase {
    const char* what;
    std::vector<uint8_t> lengths;
    bool accepted;
};

TEST(Lh5MakeTable, AcceptsOnlyCompleteCodes)
{
    const TSetCase cases[] = {
        {"{1, 2}: sum 0xC000", {1, 2}, false},
        {"{1, 1, 1}: 0x8000 modulo 2^16", {1, 1, 1}, false},
        {"{1, 2, 2}", {1, 2, 2}, true},
        {"{1, 1}", {1, 1}, true},
        {"{2, 2, 2}: incomplete", {2, 2, 2}, false},
        {"all zero: sum 0", {0, 0, 0, 0}, false},
        {"{1, 1, 1, 1}: exactly 2^17", {1, 1, 1, 1}, false},
        {"six 1s: 3 * 2^16", {1, 1, 1, 1, 1, 1}, false},
        {"{1, 1, 17}: 17 is left out of a plain sum", {1, 1, 17}, false},
        {"{1, 2, 3, 20, 3}", {1, 2, 3, 20, 3}, false},
        {"{1, 2, ..., 15, 16, 16}", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16}, true},
        {"single 16-bit codes missing", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, false},
    };
    for (const TSetCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> lengths = c.lengths;
        lengths.resize(19, 0);
        if (c.accepted) {
            ExpectDecodesAll(19, lengths, 8);
        } else {
            TTables t;
            const std::vector<uint16_t> before = t.table;
            const std::vector<uint16_t> leftBefore(t.tree.LeftChild.data(), t.tree.LeftChild.data() + 1020);
            EXPECT_THROW(Lh5MakeTable(t.tree, 19, lengths.data(), 8, t.table.data()), ELZHBadDecodeTable);
            // refused before anything is written
            EXPECT_EQ(t.table, before);
            EXPECT_TRUE(std::equal(leftBefore.begin(), leftBefore.end(), t.tree.LeftChild.data()));
        }
    }
}

TEST(Lh5MakeTable, RefusedWithItsMessage)
{
    TTables t;
    const uint8_t lengths[14] = {1, 2};
    try {
        Lh5MakeTable(t.tree, 14, lengths, 8, t.table.data());
        FAIL() << "no exception";
    } catch (const ELZHBadDecodeTable& e) {
        EXPECT_STREQ(e.what(), "Bad decode table in archive!");
    }
}

TEST(Lh5MakeTable, OverFullSymbolSetsAreRefused)
{
    // 256 codes of 7 bits (2^17) would fill twice the table; 510 codes of
    // 8 bits are 510 / 256 of it.
    TTables t;
    std::vector<uint8_t> lengths(510, 0);
    std::fill(lengths.begin(), lengths.begin() + 256, 7);
    EXPECT_THROW(Lh5MakeTable(t.tree, 510, lengths.data(), 12, t.table.data()), ELZHBadDecodeTable);
    std::fill(lengths.begin(), lengths.end(), 8);
    EXPECT_THROW(Lh5MakeTable(t.tree, 510, lengths.data(), 12, t.table.data()), ELZHBadDecodeTable);
}

// Complete codes of every shape decode through table and tree: codes
// shorter than, equal to and longer than the table bits, for the three
// alphabets and their table sizes.
TEST(Lh5MakeTable, DecodesEveryCode)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        ExpectDecodesAll(510, RandomCompleteLengths(510, 2 + seed * 12, 16, seed), 12);
        ExpectDecodesAll(510, RandomCompleteLengths(510, 510, 16, seed + 100), 12);
        ExpectDecodesAll(19, RandomCompleteLengths(19, 2 + seed % 18, 16, seed), 8);
        ExpectDecodesAll(14, RandomCompleteLengths(14, 2 + seed % 13, 16, seed), 8);
    }
    // no code longer than the table index: no tree at all
    ExpectDecodesAll(510, RandomCompleteLengths(510, 510, 12, 7), 12);
    ExpectDecodesAll(19, RandomCompleteLengths(19, 19, 8, 8), 8);
}

// The expander's joined tables hold, entry for entry, what the plain table
// holds: a symbol with its code length (a position also with its extra
// bits), or the same tree root; the trees are the same. A refused set
// leaves the joined table untouched too.
TEST(Lh5MakeTable, JoinedEntriesMatchThePlainTable)
{
    struct TJoinedCase {
        const char* what;
        uint16_t nchar;
        int tableBits;
        std::vector<uint8_t> lengths;
        bool position;  // Lh5MakePositionTable, else Lh5MakeJoinedTable
    };
    const TJoinedCase cases[] = {
        {"symbols, every length", 510, 12, RandomCompleteLengths(510, 510, 16, 21), false},
        {"symbols, a few long codes", 510, 12, RandomCompleteLengths(510, 40, 16, 22), false},
        {"symbols, no tree", 510, 12, RandomCompleteLengths(510, 510, 12, 23), false},
        {"symbols, two codes", 510, 12, RandomCompleteLengths(510, 2, 16, 24), false},
        {"lengths alphabet", 19, 8, RandomCompleteLengths(19, 19, 16, 25), false},
        {"positions", 14, 8, RandomCompleteLengths(14, 14, 16, 26), true},
        {"positions, no tree", 14, 8, RandomCompleteLengths(14, 9, 8, 27), true},
        {"positions, two codes", 14, 8, RandomCompleteLengths(14, 2, 8, 28), true},
        {"incomplete", 14, 8, {2, 2, 2}, true},
        {"over-full", 19, 8, {1, 1, 1, 1}, false},
    };
    const auto makeJoined = [](const TJoinedCase& c, TTables& t, const uint8_t* lengths) {
        if (c.position)
            Lh5MakePositionTable(t.tree, c.nchar, lengths, c.tableBits, t.table.data());
        else
            Lh5MakeJoinedTable(t.tree, c.nchar, lengths, c.tableBits, t.table.data());
    };
    for (const TJoinedCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> lengths = c.lengths;
        lengths.resize(c.nchar, 0);
        TTables plain;
        TTables joined;
        bool plainRefused = false;
        try {
            Lh5MakeTable(plain.tree, c.nchar, lengths.data(), c.tableBits, plain.table.data());
        } catch (const ELZHBadDecodeTable&) {
            plainRefused = true;
        }
        if (plainRefused) {
            const std::vector<uint16_t> before = joined.table;
            EXPECT_THROW(makeJoined(c, joined, lengths.data()), ELZHBadDecodeTable);
            EXPECT_EQ(joined.table, before);
            continue;
        }
        makeJoined(c, joined, lengths.data());
        const size_t size = size_t {1} << c.tableBits;
        for (size_t i = 0; i < size; ++i) {
            const uint16_t t = plain.table[i];
            uint16_t expected = static_cast<uint16_t>(kLh5NodeMark | t);
            if (t < c.nchar) {
                expected = c.position ? Lh5PositionEntry(t, lengths[t])
                                      : static_cast<uint16_t>(t << kLh5EntryLengthBits | lengths[t]);
            }
            ASSERT_EQ(joined.table[i], expected) << "entry " << i;
        }
        EXPECT_TRUE(std::all_of(joined.table.begin() + static_cast<ptrdiff_t>(size), joined.table.end(),
                                [](uint16_t v) { return v == 0xBEEF; }))
            << "written past the table";
        EXPECT_TRUE(std::equal(plain.tree.LeftChild.data(), plain.tree.LeftChild.data() + kLh5ChildEntries,
                               joined.tree.LeftChild.data()));
        EXPECT_TRUE(std::equal(plain.tree.RightChild.data(), plain.tree.RightChild.data() + kLh5ChildEntries,
                               joined.tree.RightChild.data()));
    }
}

// The position tree (nodes from 14) may overwrite the length-alphabet tree
// (nodes from 19) but never the symbol tree (nodes from 510), which must
// keep decoding after both small tables are rebuilt.
TEST(Lh5MakeTable, SmallTreesLeaveTheSymbolTreeAlone)
{
    TTables symbols;
    const std::vector<uint8_t> symLen = RandomCompleteLengths(510, 510, 16, 3);
    Lh5MakeTable(symbols.tree, 510, symLen.data(), 12, symbols.table.data());
    std::vector<uint16_t> small(256);
    const std::vector<uint8_t> lenLen = RandomCompleteLengths(19, 19, 16, 4);
    const std::vector<uint8_t> posLen = RandomCompleteLengths(14, 14, 16, 5);
    Lh5MakeTable(symbols.tree, 19, lenLen.data(), 8, small.data());
    Lh5MakeTable(symbols.tree, 14, posLen.data(), 8, small.data());
    const std::vector<uint16_t> codes = CanonicalCodes(symLen, TCodeAlignment::Left);
    for (uint16_t s = 0; s < 510; ++s) {
        EXPECT_EQ(Decode(symbols, 510, symLen, 12, codes[s]).first, s);
    }
}

}  // namespace
