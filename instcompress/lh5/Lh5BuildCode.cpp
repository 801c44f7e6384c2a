// LH5 Huffman code builder.
//
// A binary min-heap of node numbers ordered by count gives the Huffman tree;
// the leaves are noted in the order they leave the heap (smallest counts
// first). A walk of the tree counts the leaves per depth, deeper than 16
// counted at 16; the surplus this makes in the code space is taken back by
// splitting the deepest leaves above 16, one at a time. The lengths are then
// dealt out along the leaf order, longest first, and the canonical codes
// follow from the lengths alone. Nothing is allocated: all working state is
// a fixed-size record on the stack.
#include "instcompress/lh5/Lh5BuildCode.h"

#include <cassert>

#include "instcompress/lh5/Lh5Format.h"

namespace zki {

namespace {

// The working state of one Lh5BuildCode call.
class TLh5CodeBuilder {
public:
    TLh5CodeBuilder(uint16_t n, uint16_t* counts, uint8_t* lengths, uint16_t* codes, uint16_t* leftChild,
                    uint16_t* rightChild)
            : n_(n), counts_(counts), lengths_(lengths), codes_(codes), leftChild_(leftChild), rightChild_(rightChild)
    {
    }

    uint16_t Build();

private:
    void Lh5SiftDown(int i);
    void Lh5CountDepths(uint16_t node, int depth);
    void Lh5LimitLengths(uint16_t root);
    void Lh5AssignCodes();

    const uint16_t n_;
    uint16_t* const counts_;
    uint8_t* const lengths_;
    uint16_t* const codes_;  // holds the leaf order until the codes are given out
    uint16_t* const leftChild_;
    uint16_t* const rightChild_;

    int16_t heap_[kLh5SymbolCount + 1] = {};  // slots 1..heapSize_
    int heapSize_ = 0;
    int leafOrderSize_ = 0;
    uint16_t histogram_[kLh5MaxCodeLength + 1] = {};  // leaves per depth, 16 and deeper at 16
};

uint16_t TLh5CodeBuilder::Build()
{
    uint16_t nextNode = n_;
    heap_[1] = 0;
    for (uint16_t s = 0; s < n_; ++s) {
        lengths_[s] = 0;
        if (counts_[s] != 0) heap_[++heapSize_] = static_cast<int16_t>(s);
    }
    if (heapSize_ < 2) {
        const uint16_t only = static_cast<uint16_t>(heap_[1]);
        codes_[only] = 0;
        return only;
    }
    for (int i = heapSize_ / 2; i >= 1; --i) Lh5SiftDown(i);

    uint16_t k = 0;
    while (heapSize_ > 1) {
        const uint16_t i = static_cast<uint16_t>(heap_[1]);
        if (i < n_) codes_[leafOrderSize_++] = i;
        heap_[1] = heap_[heapSize_--];
        Lh5SiftDown(1);
        const uint16_t j = static_cast<uint16_t>(heap_[1]);
        if (j < n_) codes_[leafOrderSize_++] = j;
        k = nextNode++;
        counts_[k] = static_cast<uint16_t>(counts_[i] + counts_[j]);
        heap_[1] = static_cast<int16_t>(k);
        Lh5SiftDown(1);
        leftChild_[k] = i;
        rightChild_[k] = j;
    }
    Lh5LimitLengths(k);
    Lh5AssignCodes();
    return k;
}

void TLh5CodeBuilder::Lh5SiftDown(int i)
{
    const int16_t v = heap_[i];
    const uint16_t count = counts_[v];
    for (;;) {
        int j = 2 * i;
        if (j > heapSize_) break;
        if (j < heapSize_ && counts_[heap_[j]] > counts_[heap_[j + 1]]) ++j;
        if (count <= counts_[heap_[j]]) break;
        heap_[i] = heap_[j];
        i = j;
    }
    heap_[i] = v;
}

void TLh5CodeBuilder::Lh5CountDepths(uint16_t node, int depth)
{
    if (node < n_) {
        ++histogram_[depth < kLh5MaxCodeLength ? depth : kLh5MaxCodeLength];
        return;
    }
    Lh5CountDepths(leftChild_[node], depth + 1);
    Lh5CountDepths(rightChild_[node], depth + 1);
}

void TLh5CodeBuilder::Lh5LimitLengths(uint16_t root)
{
    Lh5CountDepths(root, 0);

    // The code space is 2^16; a complete tree within 16 levels fills it
    // exactly, so the 16-bit sum wraps to 0.
    uint16_t excess = 0;
    for (int L = 1; L <= kLh5MaxCodeLength; ++L) {
        excess = static_cast<uint16_t>(excess + (histogram_[L] << (kLh5MaxCodeLength - L)));
    }
    if (excess != 0) {
        histogram_[kLh5MaxCodeLength] = static_cast<uint16_t>(histogram_[kLh5MaxCodeLength] - excess);
        for (uint16_t step = 0; step < excess; ++step) {
            for (int L = kLh5MaxCodeLength - 1; L >= 1; --L) {
                if (histogram_[L] != 0) {
                    --histogram_[L];
                    histogram_[L + 1] = static_cast<uint16_t>(histogram_[L + 1] + 2);
                    break;
                }
            }
        }
    }

    // Leaves that left the heap first (smallest counts) get the longest codes.
    int next = 0;
    for (int L = kLh5MaxCodeLength; L >= 1; --L) {
        for (int c = 0; c < histogram_[L]; ++c) {
            assert(next < leafOrderSize_);
            lengths_[codes_[next++]] = static_cast<uint8_t>(L);
        }
    }
}

void TLh5CodeBuilder::Lh5AssignCodes()
{
    uint16_t start[kLh5MaxCodeLength + 1];
    uint16_t weight[kLh5MaxCodeLength + 1];
    uint16_t code = 0;
    for (int L = 1; L <= kLh5MaxCodeLength; ++L) {
        start[L] = code;
        weight[L] = static_cast<uint16_t>(1u << (kLh5MaxCodeLength - L));
        code = static_cast<uint16_t>(code + histogram_[L] * weight[L]);
    }
    for (uint16_t s = 0; s < n_; ++s) {
        const uint8_t L = lengths_[s];
        if (L == 0) continue;
        codes_[s] = start[L];
        start[L] = static_cast<uint16_t>(start[L] + weight[L]);
    }
}

}  // namespace

uint16_t Lh5BuildCode(uint16_t n, uint16_t* counts, uint8_t* lengths, uint16_t* codes, uint16_t* leftChild,
                      uint16_t* rightChild)
{
    TLh5CodeBuilder builder(n, counts, lengths, codes, leftChild, rightChild);
    return builder.Build();
}

}  // namespace zki
