// The LZH model: start tree, update, rebuild and the position-code tables.
#include <gtest/gtest.h>

#include <string>

#include "instcompress/lzh/LzhModel.h"

using namespace zki;

namespace {

class LzhModelTest : public ::testing::Test {
protected:
    uint16_t RootWeight() const { return tree.NodeWeight[LzhRootNode]; }
    uint16_t LeafWeight(int symbol) const { return tree.NodeWeight[tree.NodeParent[LzhNodeCount + symbol]]; }

    // The code of symbol, read from its leaf up to the root.
    std::string CodeOf(int symbol) const
    {
        std::string code;
        int n = tree.NodeParent[LzhNodeCount + symbol];
        while (n != LzhRootNode) {
            code.insert(code.begin(), (n & 1) ? '1' : '0');
            n = tree.NodeParent[n];
        }
        return code;
    }

    // The symbol the bits lead to from the root, walking child links, or -1
    // when they end inside the tree.
    int SymbolOf(const std::string& bits) const
    {
        int n = tree.NodeChild[LzhRootNode];
        for (char bit : bits) {
            if (n >= LzhNodeCount) return -2;  // leaf reached before the last bit
            n = tree.NodeChild[n + (bit == '1' ? 1 : 0)];
        }
        return n >= LzhNodeCount ? n - LzhNodeCount : -1;
    }

    // The four invariants that hold between updates.
    void ExpectTreeIsSound() const
    {
        const uint16_t* w = tree.NodeWeight.data();
        const int16_t* child = tree.NodeChild.data();
        const int16_t* parent = tree.NodeParent.data();
        int leaves = 0;
        for (int i = 0; i < LzhRootNode; ++i) ASSERT_LE(w[i], w[i + 1]) << "weights fall at node " << i;
        ASSERT_EQ(w[LzhNodeCount], kLzhSentinelWeight);
        for (int n = 0; n < LzhNodeCount; ++n) {
            const int c = child[n];
            if (c >= LzhNodeCount) {
                ++leaves;
                ASSERT_LT(c - LzhNodeCount, LzhSymbolCount);
                ASSERT_EQ(parent[c], n) << "leaf link of node " << n;
                ASSERT_GE(w[n], 1);
            } else {
                ASSERT_EQ(c % 2, 0) << "first child of node " << n << " at an odd index";
                ASSERT_LT(c, n);
                ASSERT_EQ(parent[c], n);
                ASSERT_EQ(parent[c + 1], n);
                ASSERT_EQ(w[n], static_cast<uint16_t>(w[c] + w[c + 1])) << "node " << n;
            }
        }
        ASSERT_EQ(leaves, LzhSymbolCount);
    }

    TLzhFrequencyTree tree;
};

TEST_F(LzhModelTest, StartTreeCodes)
{
    struct TCodeCase {
        int symbol;
        const char* code;
    };
    const TCodeCase cases[] = {
        {0, "110001100"}, {0x20, "110101100"}, {255, "10001011"}, {256, "10001100"}, {313, "11000101"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodeOf(c.symbol), c.code) << "symbol " << c.symbol;
        EXPECT_EQ(SymbolOf(c.code), c.symbol) << "symbol " << c.symbol;
    }
    for (int s = 0; s < LzhSymbolCount; ++s) {
        EXPECT_EQ(CodeOf(s).size(), s < 116 ? 9u : 8u) << "symbol " << s;
    }
    EXPECT_EQ(RootWeight(), LzhSymbolCount);
    ExpectTreeIsSound();
}

TEST_F(LzhModelTest, RootGainsOnePerUpdateAndRebuildsAtTheUpdateThatFindsItFull)
{
    // Symbols of every kind: literals, lengths, a heavy one and rare ones.
    auto symbolOf = [](int i) { return static_cast<uint16_t>((i % 7 == 0) ? 'e' : (i * 37) % LzhSymbolCount); };
    const int kUpdatesBeforeFull = LzhRebuildWeight - LzhSymbolCount;  // 32454
    for (int i = 0; i < kUpdatesBeforeFull; ++i) {
        LzhUpdateFrequencyTree(tree, symbolOf(i));
        if (i % 4096 == 0) {
            ASSERT_NO_FATAL_FAILURE(ExpectTreeIsSound());
        }
        ASSERT_EQ(RootWeight(), LzhSymbolCount + i + 1);
    }
    ASSERT_EQ(RootWeight(), LzhRebuildWeight);
    ASSERT_NO_FATAL_FAILURE(ExpectTreeIsSound());

    // The 32455th update halves first, then counts its symbol.
    uint32_t halvedSum = 0;
    for (int s = 0; s < LzhSymbolCount; ++s) halvedSum += (LeafWeight(s) + 1u) / 2;
    const uint16_t heavy = LeafWeight('e');
    LzhUpdateFrequencyTree(tree, 'e');
    EXPECT_EQ(RootWeight(), halvedSum + 1);
    EXPECT_EQ(LeafWeight('e'), (heavy + 1) / 2 + 1);
    ExpectTreeIsSound();
}

TEST_F(LzhModelTest, RebuildHalvesWeightsRoundingUp)
{
    // Weights 1, 2, 3 and 100 for four symbols; the others stay at 1.
    struct THalving {
        uint16_t symbol;
        int updates;
        uint16_t before;
        uint16_t after;
    };
    const THalving cases[] = {{10, 0, 1, 1}, {20, 1, 2, 1}, {300, 2, 3, 2}, {'x', 99, 100, 50}};
    for (const auto& c : cases) {
        for (int i = 0; i < c.updates; ++i) LzhUpdateFrequencyTree(tree, c.symbol);
    }
    for (const auto& c : cases) ASSERT_EQ(LeafWeight(c.symbol), c.before) << "symbol " << c.symbol;
    LzhRebuildFrequencyTree(tree);
    for (const auto& c : cases) EXPECT_EQ(LeafWeight(c.symbol), c.after) << "symbol " << c.symbol;
    EXPECT_EQ(RootWeight(), 1 + 1 + 2 + 50 + (LzhSymbolCount - 4));
    ExpectTreeIsSound();
}

TEST_F(LzhModelTest, RebuildPlacesANewNodeAboveItsEquals)
{
    // Every leaf of the start tree weighs 1 and stays 1; each joined pair
    // lands above the pairs of equal weight made before it, which builds
    // the start tree again, code for code.
    std::string before[LzhSymbolCount];
    for (int s = 0; s < LzhSymbolCount; ++s) before[s] = CodeOf(s);
    LzhRebuildFrequencyTree(tree);
    for (int s = 0; s < LzhSymbolCount; ++s) ASSERT_EQ(CodeOf(s), before[s]) << "symbol " << s;
    ExpectTreeIsSound();
}

TEST_F(LzhModelTest, UpdateMovesAGrowingLeafPastItsEqualsOnly)
{
    // From the start tree all leaves weigh 1; the first update of symbol 0
    // moves its leaf (node 0) to the last node of weight 1, node 313, whose
    // symbol takes node 0.
    LzhUpdateFrequencyTree(tree, 0);
    EXPECT_EQ(tree.NodeParent[LzhNodeCount + 0], 313);
    EXPECT_EQ(tree.NodeParent[LzhNodeCount + 313], 0);
    EXPECT_EQ(LeafWeight(0), 2);
    EXPECT_EQ(RootWeight(), LzhSymbolCount + 1);
    ExpectTreeIsSound();
}

TEST(LzhPositionCode, TablesFollowTheCodeLengths)
{
    // Length and left-aligned code of h for the first and last h of each length.
    struct THigh {
        int high;
        int length;
        uint8_t code;
    };
    const THigh cases[] = {
        {0, 3, 0x00},  {1, 4, 0x20},  {3, 4, 0x40},  {4, 5, 0x50},  {11, 5, 0x88}, {12, 6, 0x90},
        {23, 6, 0xBC}, {24, 7, 0xC0}, {47, 7, 0xEE}, {48, 8, 0xF0}, {63, 8, 0xFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kLzhPositionTables.codeLength[c.high], c.length) << "h " << c.high;
        EXPECT_EQ(kLzhPositionTables.codeValue[c.high], c.code) << "h " << c.high;
    }
    // Every eight-bit value decodes to the h whose code begins it.
    for (int v = 0; v < 256; ++v) {
        const int h = kLzhPositionTables.highOfBits[v];
        const int length = kLzhPositionTables.lengthOfBits[v];
        EXPECT_EQ(length, kLzhPositionTables.codeLength[h]) << "bits " << v;
        EXPECT_EQ(v >> (8 - length), kLzhPositionTables.codeValue[h] >> (8 - length)) << "bits " << v;
    }
}

}  // namespace
