// LH5 hash-chain match finder.
//
// Positions are chained in bulk when a chunk arrives: previous_[p] is the
// last position before p whose three bytes hash alike, so a search at p
// walks previous_ from p itself and never needs the chain heads; a chunk can
// therefore be searched as often as a parser likes. At a slide the window,
// the links and the heads all move down by the same amount, and a link that
// would fall below the window becomes kNone.
#include "instcompress/lh5/Lh5HashChains.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zki {

TLh5HashChains::TLh5HashChains(TCodecRun& run)
        : run_(run), window_(new uint8_t[kCapacity + kSlack]()), previous_(new int32_t[kCapacity]),
          head_(new int32_t[size_t {1} << kHashBits]), runLength_(new uint16_t[kCapacity]()),
          previousRun_(new int32_t[kCapacity]), runHead_(new int32_t[size_t {1} << kHashBits])
{
    std::fill_n(previous_.get(), kCapacity, kNone);
    std::fill_n(head_.get(), size_t {1} << kHashBits, kNone);
    std::fill_n(previousRun_.get(), kCapacity, kNone);
    std::fill_n(runHead_.get(), size_t {1} << kHashBits, kNone);
}

void TLh5HashChains::Slide(int32_t shift)
{
    std::memmove(window_.get(), window_.get() + shift, static_cast<size_t>(end_ - shift));
    const auto moved = [shift](int32_t link) { return link < shift ? kNone : link - shift; };
    for (int32_t i = 0; i + shift < chained_; ++i) {
        previous_[i] = moved(previous_[i + shift]);
        previousRun_[i] = moved(previousRun_[i + shift]);
        runLength_[i] = runLength_[i + shift];
    }
    for (size_t h = 0; h < (size_t {1} << kHashBits); ++h) {
        head_[h] = moved(head_[h]);
        runHead_[h] = moved(runHead_[h]);
    }
    end_ -= shift;
    chained_ -= shift;
}

void TLh5HashChains::Fill()
{
    uint8_t* window = window_.get();
    while (!sourceDone_ && end_ < kCapacity) {
        const uint8_t b = run_.GetSourceByte();
        if (run_.EndOfSource) {
            sourceDone_ = true;
        } else {
            window[end_++] = b;
        }
    }
}

int32_t TLh5HashChains::Advance(int32_t from)
{
    if (from > kLh5WindowSize) {
        const int32_t shift = from - kLh5WindowSize;
        Slide(shift);
        from -= shift;
    }
    Fill();
    chunkLimit_ = from + kChunkSize;
    // A run length is final once kLh5MaxMatch bytes behind it are in.
    const int32_t limit = sourceDone_ ? end_ - (kLh5MinMatch - 1) : end_ - kLh5MaxMatch;
    if (limit > chained_) {
        const uint8_t* window = window_.get();
        int run = 1;
        for (int32_t q = limit; q < end_ && run < kLh5MaxMatch && window[q] == window[limit - 1]; ++q) ++run;
        runLength_[limit - 1] = static_cast<uint16_t>(run);
        for (int32_t p = limit - 2; p >= chained_; --p) {
            runLength_[p] =
                static_cast<uint16_t>(window[p] == window[p + 1] ? std::min(runLength_[p + 1] + 1, kLh5MaxMatch) : 1);
        }
        for (; chained_ < limit; ++chained_) Chain(chained_);
    }
    return from;
}

void TLh5HashChains::Chain(int32_t p)
{
    const uint8_t* window = window_.get();
    const uint32_t h = HashAt(window + p);
    previous_[p] = head_[h];
    head_[h] = p;
    if (runLength_[p] >= kLh5MinMatch) {
        const int32_t after = p + runLength_[p];
        const uint32_t r = RunHash(window[p], runLength_[p], after < end_ ? window[after] : 256u);
        previousRun_[p] = runHead_[r];
        runHead_[r] = p;
    }
}

int TLh5HashChains::MatchLength(const uint8_t* a, const uint8_t* b, int limit) const
{
    int n = 0;
    while (n + 8 <= limit) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
            const uint64_t diff = x ^ y;
            // The first differing byte in memory order.
            if constexpr (std::endian::native == std::endian::little) {
                return n + std::countr_zero(diff) / 8;
            } else {
                return n + std::countl_zero(diff) / 8;
            }
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

template <typename TFound>
int TLh5HashChains::Search(int32_t p, int maxLength, int depth, int niceLength, TFound&& found) const
{
    if (maxLength < kLh5MinMatch) return 0;
    const uint8_t* window = window_.get();
    const int32_t nearest = p - kMaxDistance;
    const int32_t lowest = std::max(nearest, 0);  // the first position a match may start at
    const int run = runLength_[p];
    int best = kLh5MinMatch - 1;
    // Lengths up to the run (all of them when p starts no run) from the
    // chain of the three-byte prefix.
    const int firstLimit = run >= kLh5MinMatch ? std::min(run, maxLength) : maxLength;
    for (int32_t c = previous_[p]; c >= 0 && c >= nearest && depth > 0 && best < firstLimit;
         c = previous_[c], --depth) {
        if (run >= kLh5MinMatch && window[c] == window[p] && runLength_[c] > best && runLength_[c] < firstLimit) {
            // c lies in an earlier run of p's byte that is shorter from c on
            // than p's run: it matches exactly its run, and each position
            // before it in that run one byte more. Those are the nearest
            // distances of those lengths, taken here in one step rather
            // than one chain link each.
            for (int length = runLength_[c];; ++length, --c) {
                best = length;
                found(length, p - c);
                if (length >= niceLength) return best;
                if (c - 1 < lowest || window[c - 1] != window[p] || runLength_[c - 1] >= firstLimit) break;
            }
            if (c - 1 < lowest || window[c - 1] != window[p]) continue;
            --c;  // its run reaches p's: measured below
        }
        if (window[c + best] != window[p + best] || window[c] != window[p]) continue;
        const int length = MatchLength(window + c, window + p, maxLength);
        if (length > best) {
            best = length;
            found(length, p - c);
            if (length >= niceLength || length >= maxLength) return best;
        }
    }
    if (run < kLh5MinMatch || best >= maxLength) return best >= kLh5MinMatch ? best : 0;
    // Longer ones only where a run of the same byte and length starts.
    for (int32_t c = previousRun_[p]; c >= 0 && c >= nearest && depth > 0; c = previousRun_[c], --depth) {
        if (runLength_[c] != run || window[c] != window[p] || window[c + best] != window[p + best]) continue;
        const int length = MatchLength(window + c, window + p, maxLength);
        if (length > best) {
            best = length;
            found(length, p - c);
            if (length >= niceLength || length >= maxLength) break;
        }
    }
    return best >= kLh5MinMatch ? best : 0;
}

int TLh5HashChains::LongestMatch(int32_t p, int maxLength, int depth, int niceLength, int& distance) const
{
    return Search(p, maxLength, depth, niceLength, [&distance](int, int d) { distance = d; });
}

int TLh5HashChains::AllMatches(int32_t p, int maxLength, int depth, int niceLength, TLh5Match* out) const
{
    int count = 0;
    Search(p, maxLength, depth, niceLength, [&](int length, int d) {
        out[count++] = {static_cast<uint16_t>(length), static_cast<uint16_t>(d)};
    });
    return count;
}

}  // namespace zki
