// LH5 hash-chain match finder for the levels other than 6: the source read
// a chunk at a time into a window that keeps the last 8192 bytes of history,
// every position chained to the previous one with the same three bytes, and
// a search that reports every match length 3..256 with its nearest distance.
//
// Runs of one byte value would make the chains of their three-byte prefix
// long and useless: a position that starts a run of r equal bytes matches a
// candidate with another run length in min(r, its run) bytes only. So each
// such position is also chained to the previous one with the same byte, the
// same run length and the same byte after the run, and a search past r
// bytes follows that chain. A search up to r bytes that meets an earlier,
// shorter run of the byte takes all of that run's lengths in one step.
//
// The window holds kLh5WindowSize bytes of history, a chunk of positions to
// code and kLh5MaxMatch bytes of look-ahead behind it. Memory is fixed at
// construction and does not grow with the source.
#pragma once

#include <cstdint>
#include <memory>

#include "instcompress/CodecEngine.h"
#include "instcompress/lh5/Lh5Format.h"

namespace zki {

// One match: lengths up to Length (and longer than the match before it in a
// list) are found at Distance (1..kLh5WindowSize).
struct TLh5Match {
    uint16_t Length;
    uint16_t Distance;
};

class TLh5HashChains {
public:
    static constexpr int kChunkSize = 60000;  // positions coded between two slides
    static constexpr int kMaxDistance = kLh5WindowSize;

    explicit TLh5HashChains(TCodecRun& run);
    TLh5HashChains(const TLh5HashChains&) = delete;
    TLh5HashChains& operator=(const TLh5HashChains&) = delete;

    // Moves the window so that position from is at most kLh5WindowSize bytes
    // in, tops it up from the byte source and chains every position with
    // three bytes known. Returns the new index of from. After it, positions
    // from on up to End() hold source bytes.
    int32_t Advance(int32_t from);

    // One past the last source byte in the window.
    int32_t End() const { return end_; }
    // One past the last position of the current chunk.
    int32_t ChunkEnd() const { return end_ < chunkLimit_ ? end_ : chunkLimit_; }
    // True when the byte source is spent and every byte is in the window.
    bool SourceDone() const { return sourceDone_; }
    const uint8_t* Window() const { return window_.get(); }

    // The longest match at position p of at most maxLength bytes, trying up
    // to depth earlier positions, nearest first, and stopping at niceLength.
    // Returns its length (0 when below kLh5MinMatch) and sets distance.
    int LongestMatch(int32_t p, int maxLength, int depth, int niceLength, int& distance) const;

    // Every match at position p of at most maxLength bytes: for each length
    // 3..longest its nearest distance, as a list of matches of rising
    // length. Writes at most kLh5MaxMatch - kLh5MinMatch + 1 entries to out
    // and returns their number.
    int AllMatches(int32_t p, int maxLength, int depth, int niceLength, TLh5Match* out) const;

    // The bytes at position p, at most maxLength, that equal those distance
    // bytes back.
    int LengthAt(int32_t p, int distance, int maxLength) const
    {
        return MatchLength(window_.get() + p - distance, window_.get() + p, maxLength);
    }

private:
    static constexpr int kHashBits = 15;
    static constexpr int32_t kNone = -1;
    static constexpr int kCapacity = kLh5WindowSize + kChunkSize + kLh5MaxMatch;
    static constexpr int kSlack = 8;  // the compare loop reads 8 bytes at a time

    // next: the byte after the run, or 256 where the source ends there.
    static uint32_t RunHash(uint8_t value, int run, uint32_t next)
    {
        return (((static_cast<uint32_t>(run) << 9 | next) << 8 | value) * 2654435761u) >> (32 - kHashBits);
    }
    // Chains position p, whose run length is known.
    void Chain(int32_t p);
    // The search of AllMatches and LongestMatch: calls found(length, distance)
    // for each match longer than the ones before, nearest first, and returns
    // the longest length.
    template <typename TFound>
    int Search(int32_t p, int maxLength, int depth, int niceLength, TFound&& found) const;

    static uint32_t HashAt(const uint8_t* p)
    {
        const uint32_t v =
            static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
        return (v * 2654435761u) >> (32 - kHashBits);
    }
    // Bytes equal at a and b, at most limit.
    int MatchLength(const uint8_t* a, const uint8_t* b, int limit) const;
    void Slide(int32_t shift);
    void Fill();

    TCodecRun& run_;
    std::unique_ptr<uint8_t[]> window_;
    std::unique_ptr<int32_t[]> previous_;     // per window index: the previous position with its hash
    std::unique_ptr<int32_t[]> head_;         // per hash: the latest position chained
    std::unique_ptr<uint16_t[]> runLength_;   // per window index: equal bytes from there on, at most 256
    std::unique_ptr<int32_t[]> previousRun_;  // the previous position with the same byte and run
    std::unique_ptr<int32_t[]> runHead_;      // per run hash: the latest position chained
    int32_t end_ = 0;
    int32_t chained_ = 0;     // positions below it are chained
    int32_t chunkLimit_ = 0;  // positions of this chunk are below it
    bool sourceDone_ = false;
};

}  // namespace zki
