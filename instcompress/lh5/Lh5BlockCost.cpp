// The size of an LH5 block, counted the way the block writer writes it: the
// codes come from the same builder, the symbol section from the same walk
// over the lengths (Lh5LengthItems.h), and the small sections follow the
// writer's trimming and zero-run field. The quick size builds the symbol
// code by sorting instead.
#include "instcompress/lh5/Lh5BlockCost.h"

#include <algorithm>

#include "instcompress/lh5/Lh5BuildCode.h"
#include "instcompress/lh5/Lh5LengthItems.h"

namespace zki {

namespace {

// Builds the code of an alphabet of n symbols from counts (each below 65536
// and their total too); returns the builder's root or single symbol.
struct TCodeBuilder {
    uint16_t counts[kLh5ChildEntries];
    uint16_t codes[kLh5SymbolCount];
    uint16_t left[kLh5ChildEntries];
    uint16_t right[kLh5ChildEntries];

    template <typename T>
    uint16_t Build(uint16_t n, const T* source, uint8_t* lengths)
    {
        for (uint16_t s = 0; s < n; ++s) counts[s] = static_cast<uint16_t>(source[s]);
        return Lh5BuildCode(n, counts, lengths, codes, left, right);
    }
};

// Bits of a small-alphabet section as the writer sends it.
uint32_t SmallSectionBits(const uint8_t* lengths, int n, int countBits, int special)
{
    while (n > 0 && lengths[n - 1] == 0) --n;
    uint32_t bits = static_cast<uint32_t>(countBits);
    int i = 0;
    while (i < n) {
        const uint8_t L = lengths[i++];
        bits += L <= kLh5LongestShortLength ? kLh5ShortLengthBits : static_cast<uint32_t>(L - 3);
        if (i == special) {
            while (i < kLh5ZeroRunLimit && lengths[i] == 0) ++i;
            bits += kLh5ZeroRunBits;
        }
    }
    return bits;
}

// Optimal code lengths for the symbol alphabet by sorting and merging in
// two queues. Equal counts may get their lengths in another order than the
// writer's builder gives them, and the lengths may form another optimal
// code; the coded items take the same bits either way. Returns the number
// of symbols in use; with two or more, false in *tooLong when a length
// passes the longest code (the lengths are then not usable).
int QuickSymbolLengths(const uint32_t* counts, uint8_t* lengths, bool* tooLong)
{
    constexpr int kNodes = 2 * kLh5SymbolCount;
    uint64_t leaves[kLh5SymbolCount];  // count << 16 | symbol, ascending
    int used = 0;
    for (int s = 0; s < kLh5SymbolCount; ++s) {
        lengths[s] = 0;
        if (counts[s] != 0) leaves[used++] = static_cast<uint64_t>(counts[s]) << 16 | static_cast<uint64_t>(s);
    }
    *tooLong = false;
    if (used < 2) return used;
    std::sort(leaves, leaves + used);
    // Nodes 0..used-1 are the leaves in order, used.. the merged nodes in
    // the order they are made, whose weights never fall.
    uint64_t weight[kNodes];
    uint16_t parent[kNodes];
    for (int i = 0; i < used; ++i) weight[i] = leaves[i] >> 16;
    int nextLeaf = 0;
    int nextNode = used;
    const auto take = [&](int made) {
        if (nextLeaf < used && (nextNode == made || weight[nextLeaf] <= weight[nextNode])) return nextLeaf++;
        return nextNode++;
    };
    int made = used;
    for (; made < 2 * used - 1; ++made) {
        const int a = take(made);
        const int b = take(made);
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = static_cast<uint16_t>(made);
    }
    // Depths from the root (the last node made) down.
    uint8_t depth[kNodes];
    depth[made - 1] = 0;
    for (int node = made - 2; node >= 0; --node) {
        depth[node] = static_cast<uint8_t>(std::min(255, depth[parent[node]] + 1));
        if (node < used && depth[node] > kLh5MaxCodeLength) *tooLong = true;
    }
    for (int i = 0; i < used; ++i) lengths[leaves[i] & 0xFFFF] = depth[i];
    return used;
}

// The block's bits once its symbol code is known: symbolLengths of a code
// of two or more symbols, or singleCode for a block of one distinct symbol.
uint32_t BlockBitsWith(const TLh5BlockCounts& counts, const uint8_t* symbolLengths, bool singleCode,
                       TCodeBuilder& builder, TLh5BlockCode* code)
{
    uint8_t smallLengths[kLh5SmallLengthEntries] = {};
    uint32_t bits = kLh5BlockCountBits;
    if (!singleCode) {
        uint16_t n = kLh5SymbolCount;
        while (n > 0 && symbolLengths[n - 1] == 0) --n;
        uint32_t itemCounts[kLh5LengthCount] = {};
        uint32_t extraBits = 0;
        ForEachLengthItem(symbolLengths, n, [&](uint16_t item, int extra, uint16_t) {
            ++itemCounts[item];
            extraBits += static_cast<uint32_t>(extra);
        });
        const uint16_t lengthRoot = builder.Build(kLh5LengthCount, itemCounts, smallLengths);
        if (lengthRoot >= kLh5LengthCount) {
            bits += SmallSectionBits(smallLengths, kLh5LengthCount, kLh5LengthCountBits, kLh5LengthZeroRunAfter);
        } else {
            bits += 2 * kLh5LengthCountBits;
        }
        bits += kLh5SymbolCountBits + extraBits;
        for (int item = 0; item < kLh5LengthCount; ++item) bits += itemCounts[item] * smallLengths[item];
        for (int s = 0; s < kLh5SymbolCount; ++s) bits += counts.Symbol[s] * symbolLengths[s];
    } else {
        // One distinct symbol: both sections in the single-code form, items free.
        bits += 2 * kLh5LengthCountBits + 2 * kLh5SymbolCountBits;
    }

    std::fill_n(smallLengths, kLh5SmallLengthEntries, uint8_t {0});
    const uint16_t positionRoot = builder.Build(kLh5PositionCount, counts.Position, smallLengths);
    bits += positionRoot >= kLh5PositionCount
                ? SmallSectionBits(smallLengths, kLh5PositionCount, kLh5PositionCountBits, kLh5NoZeroRun)
                : 2 * kLh5PositionCountBits;
    for (int j = 0; j < kLh5PositionCount; ++j) {
        bits += counts.Position[j] * (smallLengths[j] + static_cast<uint32_t>(j > 1 ? j - 1 : 0));
    }

    if (code != nullptr) {
        std::copy_n(symbolLengths, kLh5SymbolCount, code->SymbolLength);
        std::copy_n(smallLengths, kLh5PositionCount, code->PositionLength);
    }
    return bits;
}

}  // namespace

uint32_t Lh5BlockBits(const TLh5BlockCounts& counts, TLh5BlockCode* code)
{
    TCodeBuilder builder;
    uint8_t symbolLengths[kLh5SymbolCount];
    const uint16_t root = builder.Build(kLh5SymbolCount, counts.Symbol, symbolLengths);
    return BlockBitsWith(counts, symbolLengths, root < kLh5SymbolCount, builder, code);
}

uint32_t Lh5BlockBitsQuick(const TLh5BlockCounts& counts)
{
    TCodeBuilder builder;
    uint8_t symbolLengths[kLh5SymbolCount];
    bool tooLong = false;
    const int used = QuickSymbolLengths(counts.Symbol, symbolLengths, &tooLong);
    if (tooLong) return Lh5BlockBits(counts);
    return BlockBitsWith(counts, symbolLengths, used < 2, builder, nullptr);
}

}  // namespace zki
