// LH5 match finder.
//
// Node numbers are 16-bit: 1..8191 internal nodes (from a free list),
// 8192 + c the root for byte c, 8192..16383 the leaves (a leaf's number is
// the window index at which its position was entered, OR 8192). The child of
// node q for byte c sits in the sibling list headed at next link
// 16384 + (((c * 0x5BD1) mod 32768) XOR q); lists may be shared, so a child
// is recognised by its parent. The factor is odd, so for one q the heads of
// different bytes differ and the child found is the one for c. Spreading
// the byte over all 15 bits keeps the pairs of a text's few letters and
// the low node numbers from crowding into few buckets (c << 7 put the
// letters onto the same bits as the node number's upper part), while the
// heads of one byte's children still lie near each other for near nodes. Each internal node keeps a recent position of its
// strings, so a match is read off the node without walking down to a leaf;
// bit 15 of that entry (the propagate flag) says the position has not yet
// been passed to the node's parent, and walks over flagged nodes carry it
// further lazily.
//
// Entering a position whose predecessor matched 4 or more bytes starts from
// that match, one byte shorter, instead of from the root: a long run of
// matching positions is not searched again byte by byte.
//
// The trie, the positions it records and the order of every update are
// those of TLh5ReferenceMatchFinder; only the bucket of a (node, byte) pair
// and the way bytes are compared differ, and neither changes an answer.
#include "instcompress/lh5/Lh5MatchFinder.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "instcompress/lh5/Lh5Format.h"

namespace zki {

namespace {

constexpr uint16_t kPropagateFlag = 0x8000;  // position entry: not yet passed to the parent
constexpr uint16_t kPositionMask = 0x7FFF;   // position entry: the position, in leaf-number form
constexpr int16_t kShortestRestart = 4;      // a match this long seeds the next insertion

constexpr int kBucketHeadBase = kLh5LastLeaf + 1;  // 16384: next link of bucket 0
constexpr uint32_t kBucketByteFactor = 0x5BD1;     // odd: distinct bytes give distinct spreads
constexpr int kBucketCount = 1 << 15;
constexpr int kNextEntries = kBucketHeadBase + kBucketCount;
static_assert(kNextEntries - 1 <= 0xFFFF, "bucket heads are 16-bit link values");
static_assert(kLh5RootBase + kLh5RootCount <= kBucketCount, "a node number XOR a spread stays below kBucketCount");

inline uint16_t Bucket(uint16_t q, uint8_t c)
{
    const uint32_t spread = (c * kBucketByteFactor) & (kBucketCount - 1);
    return static_cast<uint16_t>(kBucketHeadBase + (spread ^ q));
}

// Puts node fresh where node old stands in its doubly linked sibling list;
// old's own links are left as they were.
inline void TakeSiblingPlace(uint16_t* next, uint16_t* prev, uint16_t old, uint16_t fresh)
{
    const uint16_t before = prev[old];
    prev[fresh] = before;
    next[before] = fresh;
    const uint16_t after = next[old];
    next[fresh] = after;
    prev[after] = fresh;
}

// The first k in [from, limit) at which a[k] != b[k], or limit. Reads only
// bytes below limit.
inline int FirstDifference(const uint8_t* a, const uint8_t* b, int from, int limit)
{
    int k = from;
    while (k + 8 <= limit) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + k, 8);
        std::memcpy(&y, b + k, 8);
        const uint64_t d = x ^ y;
        if (d != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return k + std::countr_zero(d) / 8;
            else
                return k + std::countl_zero(d) / 8;
        }
        k += 8;
    }
    while (k < limit && a[k] == b[k]) ++k;
    return k;
}

}  // namespace

TLh5MatchFinder::TLh5MatchFinder(const uint8_t* window) : window_(window), next_(kNextEntries) {}

void TLh5MatchFinder::Lh5InitMatchFinder()
{
    for (uint16_t r = kLh5RootBase; r < kLh5RootBase + kLh5RootCount; ++r) {
        depth_[r] = 1;
        position_[r] = 0;
    }
    std::fill(parent_.begin() + kLh5LeafBase, parent_.end(), uint16_t {0});
    uint16_t* next = next_.data();
    freeNodeHead_ = 1;
    for (uint16_t i = 1; i < kLh5LastNode; ++i) next[i] = static_cast<uint16_t>(i + 1);
    next[kLh5LastNode] = 0;
    std::fill(next + kBucketHeadBase, next + kNextEntries, uint16_t {0});
}

uint16_t TLh5MatchFinder::Lh5FindChild(uint16_t q, uint8_t c)
{
    const uint16_t* next = next_.data();
    uint16_t r = next[Bucket(q, c)];
    parent_[0] = q;  // sentinel: the walk stops at the end of the list
    while (parent_[r] != q) r = next[r];
    return r;
}

void TLh5MatchFinder::Lh5AddChild(uint16_t q, uint8_t c, uint16_t r)
{
    uint16_t* next = next_.data();
    uint16_t* prev = prev_.data();
    const uint16_t h = Bucket(q, c);
    const uint16_t t = next[h];
    next[h] = r;
    next[r] = t;
    prev[t] = r;
    prev[r] = h;
    parent_[r] = q;
    ++childCount_[q];
}

void TLh5MatchFinder::Lh5SplitEdge(uint16_t old)
{
    uint16_t* next = next_.data();
    const int16_t m = MatchLength;
    const uint16_t fresh = freeNodeHead_;
    assert(fresh != 0 && "the free list never runs dry");
    freeNodeHead_ = next[fresh];
    childCount_[fresh] = 0;
    TakeSiblingPlace(next, prev_.data(), old, fresh);

    parent_[fresh] = parent_[old];
    depth_[fresh] = static_cast<uint8_t>(m);
    position_[fresh] = static_cast<uint16_t>(CurrentPosition);
    Lh5AddChild(fresh, window_[MatchPosition + m], old);
    Lh5AddChild(fresh, window_[CurrentPosition + m], static_cast<uint16_t>(CurrentPosition));
}

void TLh5MatchFinder::PropagatePosition(uint16_t q)
{
    uint16_t* position = position_.data();
    uint16_t t = q;
    while (position[t] & kPropagateFlag) {
        position[t] = static_cast<uint16_t>(CurrentPosition);
        t = parent_[t];
    }
    if (t < kLh5LeafBase) position[t] = static_cast<uint16_t>(CurrentPosition | kPropagateFlag);
}

void TLh5MatchFinder::Lh5InsertPosition()
{
    const uint16_t* parent = parent_.data();
    const int16_t p = CurrentPosition;

    if (MatchLength >= kShortestRestart) {
        // The previous match, one byte shorter, is a prefix here.
        --MatchLength;
        const uint16_t* next = next_.data();
        uint16_t r = static_cast<uint16_t>((MatchPosition + 1) | kLh5LeafBase);
        while (parent[r] == 0) r = next[r];  // follow replacements to the leaf in the trie
        uint16_t q = parent[r];
        while (depth_[q] >= MatchLength) {
            r = q;
            q = parent[q];
        }
        PropagatePosition(q);
        MatchFrom(q, r);
        return;
    }

    const uint16_t q = static_cast<uint16_t>(kLh5RootBase + window_[p]);
    const uint8_t c = window_[p + 1];
    const uint16_t r = Lh5FindChild(q, c);
    if (r == 0) {
        Lh5AddChild(q, c, static_cast<uint16_t>(p));
        MatchLength = 1;
        return;
    }
    MatchLength = 2;
    MatchFrom(q, r);
}

void TLh5MatchFinder::MatchFrom(uint16_t q, uint16_t r)
{
    const uint8_t* window = window_;
    const int16_t p = CurrentPosition;
    const uint8_t* here = window + p;
    for (;;) {
        int limit;
        int16_t matchPosition;
        if (r >= kLh5LeafBase) {
            limit = kLh5MaxMatch;
            matchPosition = static_cast<int16_t>(r);
        } else {
            limit = depth_[r];
            matchPosition = static_cast<int16_t>(position_[r] & kPositionMask);
        }
        if (matchPosition >= p) matchPosition = static_cast<int16_t>(matchPosition - kLh5WindowSize);
        MatchPosition = matchPosition;

        const int length =
            MatchLength < limit ? FirstDifference(here, window + matchPosition, MatchLength, limit) : MatchLength;
        MatchLength = static_cast<int16_t>(length);
        if (length < limit) {
            Lh5SplitEdge(r);
            return;
        }
        if (length == kLh5MaxMatch) break;

        position_[r] = static_cast<uint16_t>(p);
        q = r;
        const uint8_t c = here[length];
        r = Lh5FindChild(q, c);
        if (r == 0) {
            Lh5AddChild(q, c, static_cast<uint16_t>(p));
            return;
        }
        ++MatchLength;
    }

    // Leaf r holds the same 256 bytes: the current position replaces it, and
    // r's next link leads to its replacement.
    uint16_t* next = next_.data();
    const uint16_t leaf = static_cast<uint16_t>(p);
    TakeSiblingPlace(next, prev_.data(), r, leaf);
    parent_[leaf] = q;
    parent_[r] = 0;
    next[r] = leaf;
}

void TLh5MatchFinder::Lh5DeleteOldest()
{
    uint16_t* next = next_.data();
    uint16_t* prev = prev_.data();
    uint16_t* parent = parent_.data();
    uint16_t* position = position_.data();
    const int16_t p = CurrentPosition;
    const uint16_t leaf = static_cast<uint16_t>(p);

    if (parent[leaf] == 0) return;
    next[prev[leaf]] = next[leaf];
    prev[next[leaf]] = prev[leaf];
    const uint16_t r = parent[leaf];
    parent[leaf] = 0;
    --childCount_[r];
    if (r >= kLh5RootBase || childCount_[r] > 1) return;

    // r keeps one child and goes; its position moves up first.
    int16_t t = static_cast<int16_t>(position[r] & kPositionMask);
    if (t >= p) t = static_cast<int16_t>(t - kLh5WindowSize);
    int16_t s = t;
    uint16_t q = parent[r];
    while (position[q] & kPropagateFlag) {
        int16_t u = static_cast<int16_t>(position[q] & kPositionMask);
        if (u >= p) u = static_cast<int16_t>(u - kLh5WindowSize);
        if (u > s) s = u;
        position[q] = static_cast<uint16_t>(s | kLh5LeafBase);
        q = parent[q];
    }
    if (q < kLh5RootBase) {
        int16_t u = static_cast<int16_t>(position[q]);
        if (u >= p) u = static_cast<int16_t>(u - kLh5WindowSize);
        if (u > s) s = u;
        position[q] = static_cast<uint16_t>(s | kLh5LeafBase | kPropagateFlag);
    }

    const uint16_t child = Lh5FindChild(r, window_[t + depth_[r]]);
    assert(child != 0 && "a node that goes keeps one child");
    next[prev[child]] = next[child];
    prev[next[child]] = prev[child];

    next[prev[r]] = child;
    prev[child] = prev[r];
    prev[next[r]] = child;
    next[child] = next[r];
    parent[child] = parent[r];
    parent[r] = 0;

    next[r] = freeNodeHead_;
    freeNodeHead_ = r;
}

}  // namespace zki
