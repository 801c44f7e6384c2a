// LH5 block writer: exact streams, zero runs, the small sections' fields and
// where a full block buffer ends a block.
//
// The writer runs on a TCodecRun made in the Expand direction: its output
// budget is 0x7FFFFFFF, so the sink takes streams longer than their source
// (the compress direction would stop them at the source size).
#include <gtest/gtest.h>

#include <vector>

#include "instcompress/CodecEngine.h"
#include "instcompress/lh5/Lh5WriteBlock.h"
#include "support/Lh5StreamWalk.h"

using namespace zki;

namespace {

class TWriterFixture {
public:
    TWriterFixture() : run_({.Codecs = kExpanders, .Settings = component_, .Sink = sink_, .Source = source_})
    {
        writer_.Lh5StartBlocks();
    }

    TLh5BlockWriter& Writer() { return writer_; }

    void Literal(uint8_t c) { writer_.Lh5BufferItem(c, 0); }
    void Match(int length, uint16_t offset) { writer_.Lh5BufferItem(static_cast<uint16_t>(length + 253), offset); }

    // The last block and the closing bits, then everything the sink got.
    std::vector<uint8_t> Finish()
    {
        writer_.Lh5WriteBlock();
        writer_.Lh5WriteBits(7, 0);
        return Bytes();
    }
    std::vector<uint8_t> Bytes()
    {
        run_.FlushOutput();
        return sink_.Bytes();
    }

private:
    TZKInstCompress component_;
    TMemoryStream sink_;
    TMemoryStream source_;
    TCodecRun run_;
    TLh5BlockWriter writer_ {run_};
};

TEST(Lh5WriteBlock, ExactStreams)
{
    {
        TWriterFixture f;
        f.Literal(0x41);
        // One literal: count 1, both sections single-code, position 0 and 0.
        EXPECT_EQ(f.Finish(), (std::vector<uint8_t> {0x00, 0x01, 0x00, 0x00, 0x04, 0x10, 0x00}));
    }
    {
        TWriterFixture f;
        f.Literal('a');
        f.Literal('b');
        f.Literal('c');
        // "abc": lengths 2, 1, 2 after a zero run of 97.
        EXPECT_EQ(f.Finish(), (std::vector<uint8_t> {0x00, 0x03, 0x28, 0x08, 0x44, 0xC9, 0x13, 0x58, 0x02, 0x60}));
    }
}

TEST(Lh5WriteBlock, BitWriter)
{
    struct TBitsCase {
        const char* what;
        std::vector<std::pair<uint8_t, uint16_t>> writes;  // Lh5WriteBits(n, v)
        std::vector<uint8_t> bytes;
    };
    const TBitsCase cases[] = {
        {"closing bits send nothing when no bits pend", {{8, 0xAB}, {7, 0}}, {0xAB}},
        {"closing bits complete a pending bit", {{1, 1}, {7, 0}}, {0x80}},
        {"only the low bits are sent", {{4, 0xFFF5}, {4, 0x3}}, {0x53}},
        {"16 bits across three bytes", {{3, 0x7}, {16, 0x8001}, {5, 0}}, {0xF0, 0x00, 0x20}},
        {"zero bits write nothing", {{0, 0xFFFF}, {8, 0x12}}, {0x12}},
    };
    for (const auto& c : cases) {
        TWriterFixture f;
        for (auto [n, v] : c.writes) f.Writer().Lh5WriteBits(n, v);
        EXPECT_EQ(f.Bytes(), c.bytes) << c.what;
    }
}

// Runs of zero symbol lengths between two used literals, as the symbol
// section sends them. Symbol length 1 is length-alphabet symbol 3.
TEST(Lh5WriteBlock, ZeroRuns)
{
    struct TRunCase {
        const char* what;
        uint16_t first, second;  // the two literals / symbols in use
        std::vector<TLh5WalkLengthItem> items;
    };
    const TRunCase cases[] = {
        {"run of 2", 0, 3, {{3, -1}, {0, -1}, {0, -1}, {3, -1}}},
        {"run of 3", 0, 4, {{3, -1}, {1, 0}, {3, -1}}},
        {"run of 18", 0, 19, {{3, -1}, {1, 15}, {3, -1}}},
        {"run of 19", 0, 20, {{3, -1}, {0, -1}, {1, 15}, {3, -1}}},
        {"run of 20", 0, 21, {{3, -1}, {2, 0}, {3, -1}}},
        {"run of 508 inside", 0, 509, {{3, -1}, {2, 488}, {3, -1}}},
        {"run of 508 ahead", 508, 509, {{2, 488}, {3, -1}, {3, -1}}},
        {"run of 1", 0, 2, {{3, -1}, {0, -1}, {3, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TWriterFixture f;
        std::vector<uint8_t> expected;
        for (uint16_t s : {c.first, c.second}) {
            if (s < 256) {
                f.Literal(static_cast<uint8_t>(s));
                expected.push_back(static_cast<uint8_t>(s));
            } else {
                f.Match(s - 253, 0);
                expected.insert(expected.end(), static_cast<size_t>(s - 253),
                                expected.empty() ? 0x20 : expected.back());
            }
        }
        const std::vector<uint8_t> stream = f.Finish();
        const TLh5Walk walk = WalkLh5Stream(stream, expected.size());
        ASSERT_EQ(walk.blocks.size(), 1u);
        EXPECT_EQ(walk.blocks[0].symbolLengthItems, c.items);
        EXPECT_EQ(walk.expanded, expected);
    }
}

// The zero-run field after entry 2 of the length-alphabet section.
TEST(Lh5WriteBlock, LengthSectionZeroRunField)
{
    {
        // 16 literals once each: symbol lengths all 4 (length symbol 6) after
        // a run of 97 (symbol 2): entries 3..5 are 0, entry 6 is not.
        TWriterFixture f;
        std::vector<uint8_t> expected;
        for (uint8_t c = 'a'; c <= 'p'; ++c) {
            f.Literal(c);
            expected.push_back(c);
        }
        const TLh5Walk walk = WalkLh5Stream(f.Finish(), expected.size());
        const TLh5WalkSmallSection& s = walk.blocks.at(0).lengthSection;
        EXPECT_EQ(s.count, 7);
        EXPECT_EQ(s.zeroRun, 3);
        EXPECT_EQ(s.lengths, (std::vector<uint8_t> {0, 0, 1, 1}));
        EXPECT_EQ(walk.expanded, expected);
    }
    {
        // "abc": entry 3 (symbol length 1) is in use, so the field is 0.
        TWriterFixture f;
        for (uint8_t c : {'a', 'b', 'c'}) f.Literal(c);
        const TLh5Walk walk = WalkLh5Stream(f.Finish(), 3);
        const TLh5WalkSmallSection& s = walk.blocks.at(0).lengthSection;
        EXPECT_EQ(s.count, 5);
        EXPECT_EQ(s.zeroRun, 0);
        EXPECT_EQ(s.lengths, (std::vector<uint8_t> {0, 0, 2, 2, 1}));
    }
}

// Small-alphabet lengths 7 and more are sent as 111, ones, and a zero; a
// position alphabet with lengths up to 12 shows them.
TEST(Lh5WriteBlock, LongSmallLengths)
{
    TWriterFixture f;
    f.Literal('x');
    // Offsets with position symbols 1..13, counts doubling: a deep code.
    std::vector<uint8_t> expected {'x'};
    for (uint16_t j = 1; j <= 13; ++j) {
        const uint16_t offset = static_cast<uint16_t>(1u << (j - 1));
        for (int k = 0; k < (1 << (j - 1)) && k < 600; ++k) f.Match(3, offset);
    }
    const std::vector<uint8_t> stream = f.Finish();
    // Expansion is not checked here (offsets reach before the start); the
    // walk checks the sections and the position code.
    size_t items = 1;
    for (uint16_t j = 1; j <= 13; ++j) items += std::min(1 << (j - 1), 600);
    const TLh5Walk walk = WalkLh5Stream(stream, 1 + 3 * (items - 1));
    const TLh5WalkSmallSection& s = walk.blocks.at(0).positionSection;
    EXPECT_EQ(s.count, 14);
    EXPECT_EQ(s.zeroRun, -1);
    uint8_t longest = 0;
    for (uint8_t L : s.lengths) longest = std::max(longest, L);
    EXPECT_GE(longest, 7);
    size_t matches = 0;
    for (const auto& item : walk.blocks[0].items) {
        if (item.symbol >= 256) {
            ++matches;
            EXPECT_EQ(item.symbol, 256);
        }
    }
    EXPECT_EQ(matches, items - 1);
}

// A group that starts at fill index 16359 still belongs to the block; one
// that would start at 16360 opens the next block. Groups of 8 literals take
// 9 bytes, groups of 8 matches 25.
TEST(Lh5WriteBlock, BlockEndsAtGroupStart16360)
{
    struct TBoundaryCase {
        int literalGroups;
        int matchGroups;
        std::vector<uint16_t> blockCounts;
    };
    const TBoundaryCase cases[] = {
        {1801, 6, {1801 * 8 + 6 * 8 + 1}},  // 9 * 1801 + 25 * 6 = 16359
        {1815, 1, {1815 * 8 + 8, 1}},       // 9 * 1815 + 25 = 16360
        {1818, 0, {14544, 1}},              // the largest all-literal block
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literalGroups);
        TWriterFixture f;
        std::vector<uint8_t> expected;
        for (int g = 0; g < c.literalGroups; ++g) {
            for (int k = 0; k < 8; ++k) {
                const uint8_t b = static_cast<uint8_t>(g * 8 + k);
                f.Literal(b);
                expected.push_back(b);
            }
        }
        for (int g = 0; g < c.matchGroups * 8; ++g) {
            f.Match(4, 99);
            for (int k = 0; k < 4; ++k) expected.push_back(expected[expected.size() - 100]);
        }
        f.Literal(0xEE);  // the item at the next group start
        expected.push_back(0xEE);
        const TLh5Walk walk = WalkLh5Stream(f.Finish(), expected.size());
        std::vector<uint16_t> counts;
        for (const auto& block : walk.blocks) counts.push_back(block.count);
        EXPECT_EQ(counts, c.blockCounts);
        EXPECT_EQ(walk.expanded, expected);
        EXPECT_TRUE(walk.paddingIsZero);
        EXPECT_EQ((walk.bitsUsed + 7) / 8, f.Bytes().size());
    }
}

// A block whose only symbol is a match: the symbol section takes the
// single-code form, the position section is sent as usual.
TEST(Lh5WriteBlock, SingleMatchSymbolBlock)
{
    TWriterFixture f;
    f.Match(10, 0);
    f.Match(10, 5);
    const TLh5Walk walk = WalkLh5Stream(f.Finish(), 20);
    const TLh5WalkBlock& b = walk.blocks.at(0);
    EXPECT_EQ(b.count, 2);
    EXPECT_EQ(b.lengthSection.count, 0);
    EXPECT_EQ(b.lengthSection.singleValue, 0);
    EXPECT_EQ(b.symbolSectionCount, 0);
    EXPECT_EQ(b.symbolSingleValue, 263);
    EXPECT_EQ(b.positionSection.count, 4);  // symbols 0 and 3 in use
    ASSERT_EQ(b.items.size(), 2u);
    EXPECT_EQ(b.items[1].offset, 5);
    EXPECT_EQ(walk.expanded, std::vector<uint8_t>(20, 0x20));
}

TEST(Lh5WriteBlock, PositionSymbols)
{
    const std::pair<uint16_t, uint16_t> cases[] = {{0, 0}, {1, 1},     {2, 2},     {3, 2},
                                                   {4, 3}, {4095, 12}, {4096, 13}, {8191, 13}};
    for (auto [p, j] : cases) EXPECT_EQ(Lh5PositionSymbol(p), j) << p;
}

}  // namespace
