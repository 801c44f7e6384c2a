// LH5 optimal parse.
//
// The source goes through the hash chains a chunk (60000 positions) at a
// time. For each position of the chunk the chains give every match length
// 3..256 with its nearest distance in the full window (a list of matches of
// rising length, the longest kept). A shortest-path pass over the chunk
// then finds the parse of least cost, where a literal costs its symbol's
// price and a match its length symbol's price plus its position symbol's
// price and extra bits. A symbol's price is its information content,
// log2(items / its count), in sixteenths of a bit, from the counts of an
// earlier parse.
//
// Each pass prices the next by its own counts, so the passes settle on a
// parse that is cheapest under its own statistics; where they settle
// depends on where they start. The starts are the last block written (none
// for the first chunk), a greedy parse of the chunk (the longest match
// wherever there is one) and a lazy parse (a literal where the next
// position has a longer match); each runs the level's passes, and the chunk
// keeps the parse whose items take the fewest bits under one code of their
// own.
//
// The chunk's items, behind the last block of the chunk before (held back
// so that a block may span chunks), are then cut into blocks: at every
// kGroupItems items a boundary may fall, and a second shortest path over
// those boundaries picks the cut whose blocks, each with its own codes,
// take the fewest bits in all (by the quick size of Lh5BlockCost.h), within
// the large block buffer. At level 9 each block is parsed again with its
// own prices, up to eight times, as long as the new parse makes the block
// smaller.
//
// A match as long as the level's nice length is not searched inside: its
// positions get only the match at the same distance while that is still
// nice long, which keeps long runs fast and still lets a parse that enters
// the match in its middle go on; the positions of its last nice length
// bytes are searched as any other.
#include "instcompress/lh5/Lh5OptimalParse.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "instcompress/lh5/Lh5BlockCost.h"
#include "instcompress/lh5/Lh5HashChains.h"
#include "instcompress/lh5/Lh5WriteBlock.h"

namespace zki {

namespace {

constexpr int kChunk = TLh5HashChains::kChunkSize;
static_assert(kChunk < (1 << 16), "the items of one chunk are counted in the code builder's 16 bits");
constexpr int kKeptMatches = 12;  // matches kept per position, the longest
constexpr int kMaxMatches = kLh5MaxMatch - kLh5MinMatch + 1;
constexpr size_t kGroupItems = 1024;  // a block boundary may fall after every so many items
constexpr uint32_t kUnreached = UINT32_MAX / 2;
constexpr int kLiteralBufferBytes = 1;  // block buffer bytes of a literal
constexpr int kMatchBufferBytes = 3;    // and of a match

struct TItem {
    uint16_t Symbol;  // a literal byte, or a match length plus kLh5MatchBias
    uint16_t Offset;  // a match's distance less one
};

bool IsMatch(const TItem& item) { return item.Symbol >= kLh5LiteralCount; }
int BytesCovered(const TItem& item) { return IsMatch(item) ? item.Symbol - kLh5MatchBias : 1; }
// The block buffer bytes of an item, its flag bit aside.
int ItemBytes(const TItem& item) { return IsMatch(item) ? kMatchBufferBytes : kLiteralBufferBytes; }
int ExtraBits(int positionSymbol) { return positionSymbol > 1 ? positionSymbol - 1 : 0; }

// The block buffer bytes items take, flag bytes included.
size_t BufferBytes(size_t items, size_t itemBytes)
{
    return itemBytes + (items + kLh5ItemsPerGroup - 1) / kLh5ItemsPerGroup;
}

// The source bytes items cover.
int BytesCovered(const TItem* first, const TItem* last)
{
    int covered = 0;
    for (const TItem* item = first; item != last; ++item) covered += BytesCovered(*item);
    return covered;
}

// The block buffer bytes of a block of items.
size_t BlockBufferBytes(const std::vector<TItem>& items)
{
    size_t itemBytes = 0;
    for (const TItem& item : items) itemBytes += static_cast<size_t>(ItemBytes(item));
    return BufferBytes(items.size(), itemBytes);
}

void CountItems(const TItem* first, const TItem* last, TLh5BlockCounts& counts)
{
    for (const TItem* item = first; item != last; ++item) {
        ++counts.Symbol[item->Symbol];
        if (IsMatch(*item)) ++counts.Position[Lh5PositionSymbol(item->Offset)];
    }
}

// 16 * log2(x) rounded down, for x >= 1, in integers so that every build
// prices alike: the four fraction bits come from squaring the mantissa.
uint32_t Log2Sixteenths(uint64_t x)
{
    const int exponent = std::bit_width(x) - 1;
    uint64_t mantissa = x << (63 - exponent) >> 32;  // in [2^31, 2^32): 1.0 to 2.0 in 31 fraction bits
    uint32_t result = static_cast<uint32_t>(exponent) * 16;
    for (uint32_t bit = 8; bit != 0; bit >>= 1) {
        mantissa = mantissa * mantissa >> 31;
        if (mantissa >= (uint64_t {1} << 32)) {
            result += bit;
            mantissa >>= 1;
        }
    }
    return result;
}

// Bit prices of symbols, in sixteenths of a bit.
struct TPrices {
    static constexpr uint32_t kScale = 16;
    uint32_t Symbol[kLh5SymbolCount];
    uint32_t Position[kLh5PositionCount];  // extra bits included

    // The information content of each symbol among counts. A symbol without
    // a count is priced as one count in twice the items: it would need a
    // code of its own. No price is below one bit or above the longest code.
    void FromCounts(const TLh5BlockCounts& counts)
    {
        Fill(counts.Symbol, kLh5SymbolCount, Symbol);
        Fill(counts.Position, kLh5PositionCount, Position);
        for (int j = 0; j < kLh5PositionCount; ++j) Position[j] += static_cast<uint32_t>(ExtraBits(j)) * kScale;
    }

private:
    static void Fill(const uint32_t* counts, int n, uint32_t* prices)
    {
        uint64_t total = 0;
        for (int s = 0; s < n; ++s) total += counts[s];
        const uint32_t all = Log2Sixteenths(std::max<uint64_t>(total, 1));
        const uint32_t unused = Log2Sixteenths(2 * total + 2);
        for (int s = 0; s < n; ++s) {
            const uint32_t bits = counts[s] != 0 ? all - Log2Sixteenths(counts[s]) : unused;
            prices[s] = std::clamp(bits, kScale, kLh5MaxCodeLength * kScale);
        }
    }
};

class TLh5OptimalCompressor {
public:
    TLh5OptimalCompressor(TCodecRun& run, const TLh5LevelParams& params)
            : params_(params), writer_(run, kLh5LargeBlockLimit), chains_(run), cost_(new uint32_t[kChunk + 1]),
              fromLength_(new uint16_t[kChunk + 1]), fromDistance_(new uint16_t[kChunk + 1]),
              matchStart_(new uint32_t[kChunk + 1]), matches_(new TLh5Match[static_cast<size_t>(kChunk) * kKeptMatches])
    {
        items_.reserve(kChunk + kLh5LargeBlockLimit);
        trial_.reserve(kChunk);
        block_.reserve(kChunk);
        best_.reserve(kChunk);
    }

    void Run();

private:
    void FindMatches(int32_t base, int n);
    // The counts of a greedy parse of the chunk, or a lazy one.
    TLh5BlockCounts QuickParseCounts(int32_t base, int n, bool lazy) const;
    // The longest match at chunk offset i, 0 without one.
    int LongestAt(int i) const
    {
        return matchStart_[i + 1] > matchStart_[i] ? matches_[matchStart_[i + 1] - 1].Length : 0;
    }
    // Parses the chunk, passes times, from the prices in prices_, each pass
    // priced by the one before; keeps in best_ the parse that is cheapest
    // under its own code when it beats bestBits.
    void Settle(int32_t base, int n, int passes, uint32_t& bestBits);
    // The cheapest parse of chunk offsets [a, b) into out.
    void Parse(int32_t base, int a, int b, std::vector<TItem>& out);
    // Item indices where blocks end, the last one items_.size().
    std::vector<size_t> CutBlocks() const;
    // Parses chunk offsets [from, to) of the block [first, last) again with
    // the block's own prices, behind its first kept items, as long as that
    // makes the block smaller and it fits the buffer; [first, last) ends as
    // the smallest block's items (in best_ when a new parse won).
    void ReparseBlock(int32_t base, int from, int to, size_t kept, const TItem*& first, const TItem*& last);
    void WriteBlock(const TItem* first, const TItem* last);

    const TLh5LevelParams& params_;
    TLh5BlockWriter writer_;
    TLh5HashChains chains_;
    // One chunk's parse arrays, indexed by chunk offset.
    std::unique_ptr<uint32_t[]> cost_;
    std::unique_ptr<uint16_t[]> fromLength_;
    std::unique_ptr<uint16_t[]> fromDistance_;
    std::unique_ptr<uint32_t[]> matchStart_;  // offset i's matches are matches_[matchStart_[i] .. matchStart_[i + 1])
    std::unique_ptr<TLh5Match[]> matches_;
    std::vector<TItem> items_;
    std::vector<TItem> trial_;
    std::vector<TItem> block_;  // the last block of a chunk, carried into the next
    std::vector<TItem> best_;
    TPrices prices_ {};
    bool priced_ = false;  // prices_ hold the codes of a block written
};

void TLh5OptimalCompressor::FindMatches(int32_t base, int n)
{
    TLh5Match found[kMaxMatches];
    uint32_t count = 0;
    int niceDistance = 0;  // while nonzero: the distance of the last nice match, which goes on here
    for (int i = 0; i < n; ++i) {
        matchStart_[i] = count;
        const int maxLength = std::min(kLh5MaxMatch, n - i);
        if (niceDistance != 0) {
            // Inside a nice match: its distance only, not searched again,
            // as long as what is left of it is nice. Its tail is searched:
            // another distance may go on where this one ends.
            const int length = chains_.LengthAt(base + i, niceDistance, maxLength);
            if (length >= params_.NiceLength) {
                // Where the match runs through a run of one byte, the
                // previous byte matches too, at the cheapest distance.
                const int run = niceDistance == 1 ? 0 : chains_.LengthAt(base + i, 1, maxLength);
                if (run >= length) niceDistance = 1;
                if (run >= kLh5MinMatch) matches_[count++] = {static_cast<uint16_t>(run), 1};
                if (run < length) {
                    matches_[count++] = {static_cast<uint16_t>(length), static_cast<uint16_t>(niceDistance)};
                }
                continue;
            }
            niceDistance = 0;
        }
        const int k = chains_.AllMatches(base + i, maxLength, params_.ChainDepth, params_.NiceLength, found);
        const int first = std::max(0, k - kKeptMatches);
        for (int m = first; m < k; ++m) matches_[count++] = found[m];
        if (k > 0 && found[k - 1].Length >= params_.NiceLength) niceDistance = found[k - 1].Distance;
    }
    matchStart_[n] = count;
}

TLh5BlockCounts TLh5OptimalCompressor::QuickParseCounts(int32_t base, int n, bool lazy) const
{
    // Prices from the bytes alone would make the frequent bytes look cheaper
    // as literals than inside matches, and the passes would keep that choice.
    TLh5BlockCounts counts;
    const uint8_t* window = chains_.Window();
    for (int i = 0; i < n;) {
        const int longest = LongestAt(i);
        if (longest != 0 && !(lazy && i + 1 < n && LongestAt(i + 1) > longest)) {
            const TLh5Match match = matches_[matchStart_[i + 1] - 1];
            ++counts.Symbol[match.Length + kLh5MatchBias];
            ++counts.Position[Lh5PositionSymbol(static_cast<uint16_t>(match.Distance - 1))];
            i += match.Length;
        } else {
            ++counts.Symbol[window[base + i]];
            ++i;
        }
    }
    return counts;
}

void TLh5OptimalCompressor::Settle(int32_t base, int n, int passes, uint32_t& bestBits)
{
    for (int pass = 0; pass < passes; ++pass) {
        trial_.clear();
        Parse(base, 0, n, trial_);
        TLh5BlockCounts counts;
        CountItems(trial_.data(), trial_.data() + trial_.size(), counts);
        const uint32_t bits = Lh5BlockBits(counts);
        if (bits < bestBits) {
            bestBits = bits;
            best_.assign(trial_.begin(), trial_.end());
        }
        prices_.FromCounts(counts);
    }
}

void TLh5OptimalCompressor::Parse(int32_t base, int a, int b, std::vector<TItem>& out)
{
    const uint8_t* window = chains_.Window();
    uint32_t* cost = cost_.get();
    std::fill(cost + a + 1, cost + b + 1, kUnreached);
    cost[a] = 0;
    for (int i = a; i < b; ++i) {
        const uint32_t here = cost[i];
        const uint32_t literal = here + prices_.Symbol[window[base + i]];
        if (literal < cost[i + 1]) {
            cost[i + 1] = literal;
            fromLength_[i + 1] = 1;
        }
        const int limit = std::min(kLh5MaxMatch, b - i);
        int shorter = kLh5MinMatch - 1;
        for (uint32_t m = matchStart_[i]; m < matchStart_[i + 1] && shorter < limit; ++m) {
            const TLh5Match match = matches_[m];
            const int longest = std::min<int>(match.Length, limit);
            const uint16_t offset = static_cast<uint16_t>(match.Distance - 1);
            const uint32_t start = here + prices_.Position[Lh5PositionSymbol(offset)];
            for (int length = shorter + 1; length <= longest; ++length) {
                const uint32_t total = start + prices_.Symbol[length + kLh5MatchBias];
                if (total < cost[i + length]) {
                    cost[i + length] = total;
                    fromLength_[i + length] = static_cast<uint16_t>(length);
                    fromDistance_[i + length] = match.Distance;
                }
            }
            shorter = std::max(shorter, longest);
        }
    }
    const size_t first = out.size();
    for (int j = b; j > a;) {
        const int length = fromLength_[j];
        if (length == 1) {
            out.push_back({window[base + j - 1], 0});
        } else {
            out.push_back({static_cast<uint16_t>(length + kLh5MatchBias), static_cast<uint16_t>(fromDistance_[j] - 1)});
        }
        j -= length;
    }
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

std::vector<size_t> TLh5OptimalCompressor::CutBlocks() const
{
    const size_t itemCount = items_.size();
    const size_t groups = (itemCount + kGroupItems - 1) / kGroupItems;
    const auto boundary = [&](size_t k) { return std::min(k * kGroupItems, itemCount); };
    std::vector<TLh5BlockCounts> prefix(groups + 1);
    std::vector<size_t> prefixBytes(groups + 1, 0);
    for (size_t k = 1; k <= groups; ++k) {
        prefix[k] = prefix[k - 1];
        CountItems(items_.data() + boundary(k - 1), items_.data() + boundary(k), prefix[k]);
        prefixBytes[k] = prefixBytes[k - 1];
        for (size_t i = boundary(k - 1); i < boundary(k); ++i) {
            prefixBytes[k] += static_cast<size_t>(ItemBytes(items_[i]));
        }
    }
    // best[k]: the fewest bits for the items before boundary k; from[k]: where its last block starts.
    std::vector<uint64_t> best(groups + 1, UINT64_MAX);
    std::vector<size_t> from(groups + 1, 0);
    best[0] = 0;
    TLh5BlockCounts counts;
    for (size_t k = 1; k <= groups; ++k) {
        for (size_t j = k; j-- > 0;) {
            const size_t bytes = BufferBytes(boundary(k) - boundary(j), prefixBytes[k] - prefixBytes[j]);
            if (bytes > kLh5LargeBlockLimit) break;
            for (int s = 0; s < kLh5SymbolCount; ++s) counts.Symbol[s] = prefix[k].Symbol[s] - prefix[j].Symbol[s];
            for (int s = 0; s < kLh5PositionCount; ++s) {
                counts.Position[s] = prefix[k].Position[s] - prefix[j].Position[s];
            }
            const uint64_t total = best[j] + Lh5BlockBitsQuick(counts);
            if (total < best[k]) {
                best[k] = total;
                from[k] = j;
            }
        }
    }
    std::vector<size_t> ends;
    for (size_t k = groups; k > 0; k = from[k]) ends.push_back(boundary(k));
    std::reverse(ends.begin(), ends.end());
    return ends;
}

void TLh5OptimalCompressor::ReparseBlock(int32_t base, int from, int to, size_t kept, const TItem*& first,
                                         const TItem*& last)
{
    TLh5BlockCounts counts;
    CountItems(first, last, counts);
    prices_.FromCounts(counts);  // the next chunk starts from them too
    if (params_.ReparseRounds == 0 || from >= to) return;
    uint32_t bits = Lh5BlockBits(counts);
    for (int round = 0; round < params_.ReparseRounds; ++round) {
        trial_.assign(first, first + kept);
        Parse(base, from, to, trial_);
        TLh5BlockCounts trialCounts;
        CountItems(trial_.data(), trial_.data() + trial_.size(), trialCounts);
        const uint32_t trialBits = Lh5BlockBits(trialCounts);
        if (BlockBufferBytes(trial_) > kLh5LargeBlockLimit || trialBits >= bits) break;
        bits = trialBits;
        best_.swap(trial_);
        first = best_.data();
        last = best_.data() + best_.size();
        prices_.FromCounts(trialCounts);
    }
}

void TLh5OptimalCompressor::WriteBlock(const TItem* first, const TItem* last)
{
    for (const TItem* item = first; item != last; ++item) writer_.Lh5BufferItem(item->Symbol, item->Offset);
    writer_.Lh5WriteBlock();
    writer_.Lh5StartBlocks();
}

void TLh5OptimalCompressor::Run()
{
    writer_.Lh5StartBlocks();
    int32_t pos = 0;
    for (;;) {
        pos = chains_.Advance(pos);
        if (pos >= chains_.End()) break;
        const int n = chains_.ChunkEnd() - pos;
        FindMatches(pos, n);
        // items_ starts with the last block of the chunk before, not yet written.
        const size_t carried = items_.size();
        const int carriedBytes = BytesCovered(items_.data(), items_.data() + items_.size());
        // Start 0: the prices of the last block written, 1: a greedy parse,
        // 2: a lazy parse. Without a block written, the greedy parse comes
        // first.
        uint32_t bestBits = UINT32_MAX;
        for (int start = 0; start < params_.Starts || bestBits == UINT32_MAX; ++start) {
            if (start == 0 && !priced_) continue;
            if (start != 0) prices_.FromCounts(QuickParseCounts(pos, n, start == 2));
            Settle(pos, n, params_.Passes, bestBits);
        }
        priced_ = true;
        items_.insert(items_.end(), best_.begin(), best_.end());

        const std::vector<size_t> ends = CutBlocks();
        size_t start = 0;
        int offset = -carriedBytes;  // chunk offset of the block's first byte
        for (const size_t end : ends) {
            if (end == ends.back()) {
                // The last block may grow with the next chunk's items.
                block_.assign(items_.begin() + static_cast<std::ptrdiff_t>(start), items_.end());
                break;
            }
            const TItem* first = items_.data() + start;
            const TItem* last = items_.data() + end;
            const int covered = BytesCovered(first, last);
            // Of a block that begins in the chunk before, whose bytes the
            // window may no longer hold, only the part in this chunk is
            // parsed again.
            const size_t kept = std::min(end, std::max(start, carried)) - start;
            ReparseBlock(pos, std::max(offset, 0), offset + covered, kept, first, last);
            WriteBlock(first, last);
            start = end;
            offset += covered;
        }
        items_.swap(block_);
        pos += n;
    }
    if (items_.empty()) return;  // an empty source writes nothing at all
    WriteBlock(items_.data(), items_.data() + items_.size());
    writer_.Lh5WriteBits(kLh5ClosingBits, 0);
}

}  // namespace

void Lh5CompressOptimal(TCodecRun& run, const TLh5LevelParams& params)
{
    TLh5OptimalCompressor compressor(run, params);
    compressor.Run();
}

}  // namespace zki
