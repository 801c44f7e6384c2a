// LH5 reference match finder: the plain form of the trie that
// TLh5MatchFinder (Lh5MatchFinder.h) implements faster. It is kept to check
// the fast finder against, match for match; only tests and the fuzz target
// compress with it (Lh5CompressWithReference).
//
// A trie of the window's positions that answers, for the
// position being entered, the longest earlier occurrence (up to 256 bytes)
// of the bytes that follow it.
//
// One root per byte value, internal nodes that record the depth at which
// their strings part and a recent position, one leaf per position. Children
// are found through hash buckets of doubly linked sibling lists. The window
// buffer is the compressor's: positions run 8192..16383 and the window slides
// down by 8192 bytes when they reach 16384; a leaf keeps its number across a
// slide, and a number at or above the current position stands for the index
// 8192 lower.
//
// One TLh5ReferenceMatchFinder belongs to one compression and owns the
// trie's arrays (depth, child count, position, parent, previous and next
// links); it reads the compressor's window.
#pragma once

#include <cstdint>
#include <vector>

#include "instcompress/lh5/Lh5Format.h"

namespace zki {

class TLh5ReferenceMatchFinder {
public:
    // window: the compressor's kLh5WindowEnd bytes, which outlive the
    // finder.
    explicit TLh5ReferenceMatchFinder(const uint8_t* window) : window_(window) {}
    TLh5ReferenceMatchFinder(const TLh5ReferenceMatchFinder&) = delete;
    TLh5ReferenceMatchFinder& operator=(const TLh5ReferenceMatchFinder&) = delete;

    // Empties the trie: roots, leaves, the free list of internal nodes and
    // the bucket heads.
    void Lh5InitMatchFinder();

    // Enters the current position, starting from the match left by the
    // previous position, and leaves the longest earlier match in MatchLength
    // (1..256) and MatchPosition. The window must hold 256 bytes from the
    // current position on.
    void Lh5InsertPosition();

    // Removes the position 8192 bytes back, whose leaf number is the current
    // position, if it is in the trie.
    void Lh5DeleteOldest();

    int16_t CurrentPosition = 0;  // window index being entered, 8192..16383
    int16_t MatchPosition = 0;    // window index of the match found
    int16_t MatchLength = 0;      // its length, 0..256

private:
    uint16_t Lh5FindChild(uint16_t q, uint8_t c);
    void Lh5AddChild(uint16_t q, uint8_t c, uint16_t r);
    void Lh5SplitEdge(uint16_t old);
    // Passes the current position to the nodes above q that wait for one.
    void PropagatePosition(uint16_t q);
    // The matching loop from node q and its child r on the current path.
    void MatchFrom(uint16_t q, uint16_t r);

    const uint8_t* const window_;
    // Per internal node and root.
    std::vector<uint8_t> depth_ = std::vector<uint8_t>(kLh5NodeEntries);
    std::vector<uint8_t> childCount_ = std::vector<uint8_t>(kLh5NodeEntries);
    std::vector<uint16_t> position_ = std::vector<uint16_t>(kLh5NodeEntries);
    // Per node and leaf; parent entry 0 is the sentinel of a sibling walk.
    std::vector<uint16_t> parent_ = std::vector<uint16_t>(kLh5LinkEntries);
    std::vector<uint16_t> prev_ = std::vector<uint16_t>(kLh5LinkEntries);
    // Next links of nodes and leaves, then the bucket heads.
    std::vector<uint16_t> next_ = std::vector<uint16_t>(kLh5NextLinkEntries);
    uint16_t freeNodeHead_ = 0;
};

}  // namespace zki
