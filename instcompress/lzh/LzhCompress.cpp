// LZH compressor, method 2: turns an entry's bytes into an LZH stream.
//
// Greedy parsing: at each step the longest match of at least 3 bytes that
// the match finder found for the current cell is coded (the most recent one
// among equally long matches), or else one literal. Symbols are sent with the
// adaptive code of the frequency tree, offsets with the fixed position code.
//
// The match finder keeps every window position in one of 4096 binary search
// trees, chosen by the position's first byte and a 4-bit hash of the next
// two, keyed by the 60 bytes starting there. Each position caches how many
// leading bytes its key shares with its parent's, so that a descent compares
// only bytes not yet known to agree: a visited position whose cached length
// differs from the length known so far costs at most one byte comparison.
// Cells 4096..4154 repeat cells 0..58, so keys are read without wrapping.
//
// Every array starts as zeros and the window's first 4036 cells as spaces,
// so the cells a short input never writes hold the same bytes on every run:
// the same input gives the same stream everywhere.
#include "instcompress/lzh/LzhCompress.h"

#include <bit>
#include <cstring>
#include <vector>

#include "instcompress/CodecEngine.h"
#include "instcompress/lzh/LzhModel.h"

namespace zki {

namespace {

// The first offset from start on (start <= 60) at which the keys at a and b
// differ, or 60 when they agree up to the key's end. Compares eight bytes
// at a time; no read goes past the key's last byte.
inline int LzhKeyMismatch(const uint8_t* a, const uint8_t* b, int start)
{
    int i = start;
    for (; i + 8 <= kLzhKeyLength; i += 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        const uint64_t diff = x ^ y;
        if (diff != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                return i + std::countr_zero(diff) / 8;
            } else {
                return i + std::countl_zero(diff) / 8;
            }
        }
    }
    while (i < kLzhKeyLength && a[i] == b[i]) ++i;
    return i;
}

class TLzhCompressor {
public:
    explicit TLzhCompressor(TCodecRun& run) : run_(run) {}

    void Compress()
    {
        LzhInitMatchTrees();

        uint32_t s = 0;
        uint32_t r = kLzhFirstCell;
        std::memset(window_.data(), kLzhSpace, kLzhFirstCell);

        // Fill the lookahead.
        int len = 0;
        while (len < LzhMaxMatch) {
            const uint8_t c = run_.GetSourceByte();
            if (run_.EndOfSource) break;
            window_[kLzhFirstCell + len] = c;
            ++len;
        }
        if (len == 0) return;  // empty source: empty stream

        for (int i = 1; i <= LzhMaxMatch; ++i) LzhInsertString(r - static_cast<uint32_t>(i));
        LzhInsertString(r);

        while (len > 0) {
            if (matchLength_ > len) matchLength_ = static_cast<uint16_t>(len);
            if (matchLength_ <= LzhThreshold) {
                matchLength_ = 1;
                LzhEncodeSymbol(window_[r]);
            } else {
                LzhEncodeSymbol(static_cast<uint16_t>(matchLength_ + kLzhMatchBias));
                LzhEncodeOffset(matchOffset_);
            }
            const int last = matchLength_;
            int i = 0;
            for (; i < last; ++i) {
                const uint8_t c = run_.GetSourceByte();
                if (run_.EndOfSource) break;
                LzhDeleteString(s);
                window_[s] = c;
                if (s < kLzhRepeatedCells) window_[s + LzhWindowSize] = c;
                s = (s + 1) & kLzhWindowMask;
                r = (r + 1) & kLzhWindowMask;
                LzhInsertString(r);
            }
            // The source is exhausted: the lookahead shrinks by one per byte.
            for (; i < last; ++i) {
                LzhDeleteString(s);
                s = (s + 1) & kLzhWindowMask;
                r = (r + 1) & kLzhWindowMask;
                --len;
                if (len > 0) LzhInsertString(r);
            }
        }
        LzhFlushBits();
    }

private:
    // --- bit output ------------------------------------------------------

    // Sends the top count (1..16) bits of value; its other bits are 0.
    void LzhPutBits(int count, uint16_t value)
    {
        uint16_t buffer = static_cast<uint16_t>(bitBuffer_ | (value >> bitCount_));
        int bits = bitCount_ + count;
        if (bits >= 8) {
            run_.PutSinkByte(static_cast<uint8_t>(buffer >> 8));
            bits -= 8;
            if (bits >= 8) {
                run_.PutSinkByte(static_cast<uint8_t>(buffer));
                bits -= 8;
                const int shift = count - bits;
                buffer = shift >= 16 ? 0 : static_cast<uint16_t>(value << shift);
            } else {
                buffer = static_cast<uint16_t>(buffer << 8);
            }
        }
        bitBuffer_ = buffer;
        bitCount_ = static_cast<uint8_t>(bits);
    }

    // Writes the pending bits, completed with zero bits, as one last byte.
    void LzhFlushBits()
    {
        if (bitCount_ != 0) run_.PutSinkByte(static_cast<uint8_t>(bitBuffer_ >> 8));
    }

    // Sends the code of symbol (0..313) and counts it in the tree. The code
    // is the path from the root to the leaf; it is gathered from the leaf
    // upward into the top of a 32-bit accumulator. A tree whose root weighs
    // at most 0x8000 is far shallower than 32 levels.
    void LzhEncodeSymbol(uint16_t symbol)
    {
        const int16_t* const parent = tree_.NodeParent.data();
        uint32_t code = 0;
        int length = 0;
        int n = parent[LzhNodeCount + symbol];
        do {
            code >>= 1;
            if (n & 1) code |= 0x80000000u;
            ++length;
            n = parent[n];
        } while (n != LzhRootNode);
        if (length > 16) {
            LzhPutBits(16, static_cast<uint16_t>(code >> 16));
            LzhPutBits(length - 16, static_cast<uint16_t>(code));
        } else {
            LzhPutBits(length, static_cast<uint16_t>(code >> 16));
        }
        LzhUpdateFrequencyTree(tree_, symbol);
    }

    // Sends the position code of offset (0..4095).
    void LzhEncodeOffset(uint16_t offset)
    {
        const int high = offset >> kLzhOffsetLowBits;
        LzhPutBits(kLzhPositionTables.codeLength[high], static_cast<uint16_t>(kLzhPositionTables.codeValue[high] << 8));
        LzhPutBits(kLzhOffsetLowBits, static_cast<uint16_t>((offset & kLzhOffsetLowMask) << (16 - kLzhOffsetLowBits)));
    }

    // --- match trees -------------------------------------------------------

    void LzhInitMatchTrees()
    {
        for (int i = kLzhRootSlotBase; i < kLzhRootSlotBase + kLzhRootSlotCount; ++i) rightChild_[i] = LzhNil;
        for (int i = 0; i < LzhWindowSize; ++i) parentPos_[i] = LzhNil;
    }

    // The root slot of position p: its first byte and the XOR of the four
    // nibbles of the next two bytes.
    uint32_t RootSlot(uint32_t p) const
    {
        const uint32_t x = static_cast<uint32_t>(window_[p + 1] ^ window_[p + 2]);
        const uint32_t h = (x ^ (x >> 4)) & ((1u << kLzhRootHashBits) - 1);
        return kLzhRootSlotBase + window_[p] + kLzhLiteralCount * h;
    }

    // Puts r into its tree and leaves the best match for r's key in
    // matchLength_ and matchOffset_.
    void LzhInsertString(uint32_t r)
    {
        const uint8_t* const key = &window_[r];
        leftChild_[r] = rightChild_[r] = LzhNil;
        uint32_t bestLength = 0;
        uint32_t bestOffset = matchOffset_;
        int cur = 1;
        bool right = true;
        uint32_t at = RootSlot(r);
        for (;;) {
            uint16_t* const link = right ? &rightChild_[at] : &leftChild_[at];
            if (*link == LzhNil) {
                *link = static_cast<uint16_t>(r);
                parentPos_[r] = static_cast<uint16_t>(at);
                prefixLength_[r] = static_cast<uint8_t>(cur);
                matchLength_ = static_cast<uint16_t>(bestLength);
                matchOffset_ = static_cast<uint16_t>(bestOffset);
                return;
            }
            at = *link;
            const uint8_t* const other = &window_[at];
            const int p = prefixLength_[at];
            if (p < cur) {
                cur = p;
                right = key[cur] >= other[cur];
            } else if (p == cur) {
                cur = LzhKeyMismatch(key, other, cur);
                if (cur < kLzhKeyLength) right = key[cur] > other[cur];
            }
            // p > cur: at differs from r at cur just as its parent did.
            if (cur >= kLzhMinMatch) {
                const uint32_t d = ((r - at) & kLzhWindowMask) - 1;
                if (static_cast<uint32_t>(cur) > bestLength) {
                    bestOffset = d;
                    bestLength = static_cast<uint32_t>(cur);
                    if (cur >= kLzhKeyLength) break;
                } else if (static_cast<uint32_t>(cur) == bestLength && d < bestOffset) {
                    bestOffset = d;
                }
            }
        }
        matchLength_ = static_cast<uint16_t>(bestLength);
        matchOffset_ = static_cast<uint16_t>(bestOffset);
        // Equal keys: r takes at's place.
        prefixLength_[r] = prefixLength_[at];
        parentPos_[r] = parentPos_[at];
        leftChild_[r] = leftChild_[at];
        rightChild_[r] = rightChild_[at];
        parentPos_[leftChild_[at]] = static_cast<uint16_t>(r);
        parentPos_[rightChild_[at]] = static_cast<uint16_t>(r);
        ReplaceChild(parentPos_[at], at, r);
        parentPos_[at] = LzhNil;
    }

    // In parent, the link that held child now holds replacement. A root
    // slot has only its right link.
    void ReplaceChild(uint32_t parent, uint32_t child, uint32_t replacement)
    {
        if (rightChild_[parent] == child) {
            rightChild_[parent] = static_cast<uint16_t>(replacement);
        } else {
            leftChild_[parent] = static_cast<uint16_t>(replacement);
        }
    }

    // Sets n's prefix length by comparing its key with its parent q's from
    // offset start on.
    void LzhMeasurePrefix(int start, uint32_t q, uint32_t n)
    {
        if (q >= LzhWindowSize) {
            prefixLength_[n] = 1;
            return;
        }
        prefixLength_[n] = static_cast<uint8_t>(LzhKeyMismatch(&window_[q], &window_[n], start));
    }

    // n, a child of old, takes old's place under q.
    void LzhInheritPrefix(uint32_t q, uint32_t old, uint32_t n)
    {
        const int a = prefixLength_[old];
        const int b = prefixLength_[n];
        if (a == b) {
            LzhMeasurePrefix(a, q, n);
        } else if (a < b) {
            prefixLength_[n] = static_cast<uint8_t>(a);
        }
    }

    // Takes p out of its tree; nothing when p is not in one.
    void LzhDeleteString(uint32_t p)
    {
        if (parentPos_[p] == LzhNil) return;
        uint32_t q;
        if (rightChild_[p] == LzhNil) {
            q = leftChild_[p];
            if (q != LzhNil) LzhInheritPrefix(parentPos_[p], p, q);
        } else if (leftChild_[p] == LzhNil) {
            q = rightChild_[p];
            LzhInheritPrefix(parentPos_[p], p, q);
        } else {
            q = leftChild_[p];
            if (rightChild_[q] != LzhNil) {
                // The greatest key of p's left subtree takes p's place.
                do q = rightChild_[q];
                while (rightChild_[q] != LzhNil);
                if (leftChild_[q] != LzhNil) LzhInheritPrefix(parentPos_[q], q, leftChild_[q]);
                LzhMeasurePrefix(1, q, leftChild_[p]);
                rightChild_[parentPos_[q]] = leftChild_[q];
                parentPos_[leftChild_[q]] = parentPos_[q];
                leftChild_[q] = leftChild_[p];
                parentPos_[leftChild_[p]] = static_cast<uint16_t>(q);
            }
            LzhMeasurePrefix(1, parentPos_[p], q);
            LzhMeasurePrefix(1, q, rightChild_[p]);
            rightChild_[q] = rightChild_[p];
            parentPos_[rightChild_[p]] = static_cast<uint16_t>(q);
        }
        parentPos_[q] = parentPos_[p];
        ReplaceChild(parentPos_[p], p, q);
        parentPos_[p] = LzhNil;
    }

    TCodecRun& run_;
    TLzhFrequencyTree tree_;
    uint16_t bitBuffer_ = 0;  // pending output bits at the top, zeros below
    uint8_t bitCount_ = 0;    // 0..7 between calls
    // The 4096 cells and the repeated cells behind them.
    std::vector<uint8_t> window_ = std::vector<uint8_t>(kLzhCompressWindowBytes);
    // The match trees (LzhFormat.h): greater keys, with the root slots from
    // 4097 on; smaller keys; parent position or root slot, LzhNil when out;
    // leading bytes shared with the parent's key.
    std::vector<uint16_t> rightChild_ = std::vector<uint16_t>(kLzhRightChildEntries);
    std::vector<uint16_t> leftChild_ = std::vector<uint16_t>(kLzhLeftChildEntries);
    std::vector<uint16_t> parentPos_ = std::vector<uint16_t>(kLzhParentPosEntries);
    std::vector<uint8_t> prefixLength_ = std::vector<uint8_t>(kLzhPrefixLengthEntries);
    // Result of the last LzhInsertString: length 0 when no match of at
    // least 3 bytes was found.
    uint16_t matchLength_ = 0;
    uint16_t matchOffset_ = 0;
};

}  // namespace

void LzhCompress(TCodecRun& run) { TLzhCompressor(run).Compress(); }

}  // namespace zki
