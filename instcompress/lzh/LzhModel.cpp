// The start and rebuild of the LZH frequency tree.
#include "instcompress/lzh/LzhModel.h"

#include <cstring>

namespace zki {

TLzhFrequencyTree::TLzhFrequencyTree()
{
    uint16_t* const weight = NodeWeight.data();
    int16_t* const child = NodeChild.data();
    int16_t* const parent = NodeParent.data();

    for (int s = 0; s < LzhSymbolCount; ++s) {
        weight[s] = 1;
        child[s] = static_cast<int16_t>(LzhNodeCount + s);
        parent[LzhNodeCount + s] = static_cast<int16_t>(s);
    }
    for (int n = LzhSymbolCount; n < LzhNodeCount; ++n) {
        const int i = 2 * (n - LzhSymbolCount);
        weight[n] = static_cast<uint16_t>(weight[i] + weight[i + 1]);
        child[n] = static_cast<int16_t>(i);
        parent[i] = parent[i + 1] = static_cast<int16_t>(n);
    }
    weight[LzhNodeCount] = kLzhSentinelWeight;
    parent[LzhRootNode] = 0;
}

void LzhRebuildFrequencyTree(TLzhFrequencyTree& tree)
{
    uint16_t* const weight = tree.NodeWeight.data();
    int16_t* const child = tree.NodeChild.data();
    int16_t* const parent = tree.NodeParent.data();

    // Gather the leaves into nodes 0..313 in their order, weights halved and
    // rounded up so that none drops to 0.
    int j = 0;
    for (int i = 0; i < LzhNodeCount; ++i) {
        if (child[i] >= LzhNodeCount) {
            weight[j] = static_cast<uint16_t>((static_cast<uint32_t>(weight[i]) + 1) / 2);
            child[j] = child[i];
            ++j;
        }
    }

    // Join the lightest pairs; each new node lands above every node of equal
    // weight. f is at least the weight of every node up to i + 1, so the
    // downward scan stops above i + 1 and the move never touches the pair.
    for (int n = LzhSymbolCount; n < LzhNodeCount; ++n) {
        const int i = 2 * (n - LzhSymbolCount);
        const uint16_t f = static_cast<uint16_t>(weight[i] + weight[i + 1]);
        int m = n - 1;
        while (weight[m] > f) --m;
        const int moved = n - 1 - m;
        std::memmove(&weight[m + 2], &weight[m + 1], sizeof(weight[0]) * static_cast<size_t>(moved));
        std::memmove(&child[m + 2], &child[m + 1], sizeof(child[0]) * static_cast<size_t>(moved));
        weight[m + 1] = f;
        child[m + 1] = static_cast<int16_t>(i);
    }

    // Parent links from the child links.
    for (int i = 0; i < LzhNodeCount; ++i) {
        const int k = child[i];
        if (k >= LzhNodeCount) {
            parent[k] = static_cast<int16_t>(i);
        } else {
            parent[k] = parent[k + 1] = static_cast<int16_t>(i);
        }
    }
}

}  // namespace zki
