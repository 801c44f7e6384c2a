// LH5 expander: hand-made streams through the codec engine, written with a
// small MSB-first bit writer, covering the stream format's corners, the
// refusal of malformed code-length sections, the bytes taken from the
// source, and the component's view of a bad table.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <random>
#include <set>

#include "instcompress/CodecEngine.h"
#include "instcompress/lh5/Lh5Expand.h"
#include "support/CanonicalCode.h"

using namespace zki;

namespace {

// ---------------------------------------------------------------------------
// Stream writing

class TBitWriter {
public:
    // The low `bits` bits of value, most significant first.
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) PutBit((value >> i) & 1u);
    }
    void PutOnes(int n)
    {
        for (int i = 0; i < n; ++i) PutBit(1);
    }
    void PutBit(uint32_t bit)
    {
        if (count_ % 8 == 0) bytes_.push_back(0);
        if (bit) bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80u >> (count_ % 8)));
        ++count_;
    }
    size_t BitCount() const { return count_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t count_ = 0;
};

// A length of a small-alphabet section: 3 bits up to 6, else 111, L - 7
// ones and a zero (for 20 the reader takes that zero as a 17th bit).
void PutSmallLength(TBitWriter& w, unsigned len)
{
    if (len <= 6) {
        w.Put(len, 3);
    } else {
        w.Put(7, 3);
        w.PutOnes(static_cast<int>(len - 7));
        w.PutBit(0);
    }
}

// A complete code over the used symbols (two or more).
std::vector<uint8_t> CompleteLengths(size_t alphabet, const std::set<uint16_t>& used)
{
    const unsigned k = static_cast<unsigned>(used.size());
    const unsigned d = static_cast<unsigned>(std::bit_width(k - 1));
    unsigned shorter = (1u << d) - k;  // this many take d - 1 bits, the rest d
    std::vector<uint8_t> lengths(alphabet, 0);
    for (uint16_t s : used) {
        lengths[s] = static_cast<uint8_t>(shorter > 0 ? d - 1 : d);
        if (shorter > 0) --shorter;
    }
    return lengths;
}

uint16_t PositionSymbol(uint16_t p) { return static_cast<uint16_t>(std::bit_width(p)); }

struct TItem {
    uint16_t symbol;    // 0..255 literal, 256..509 match of length symbol - 253
    uint16_t position;  // match offset p (distance - 1)
};
TItem Lit(uint8_t b) { return {b, 0}; }
TItem Match(int length, int distance)
{
    return {static_cast<uint16_t>(length + 253), static_cast<uint16_t>(distance - 1)};
}

// One block. Empty length sets are derived from the items: a complete code
// over the symbols used, or the single-code form for one distinct symbol.
struct TBlock {
    std::vector<TItem> items = {};
    std::vector<uint8_t> lengthLengths = {};    // 19
    std::vector<uint8_t> symbolLengths = {};    // 510
    std::vector<uint8_t> positionLengths = {};  // 14
    int countField = -1;                        // default: the number of items
};

// Lengths 4 for entries 0..12 and 5 for 13..18: complete, and every
// length-alphabet item is available.
std::vector<uint8_t> DefaultLengthLengths()
{
    std::vector<uint8_t> l(19, 4);
    for (int i = 13; i < 19; ++i) l[static_cast<size_t>(i)] = 5;
    return l;
}

size_t TrimmedCount(const std::vector<uint8_t>& lengths)
{
    size_t n = lengths.size();
    while (n > 0 && lengths[n - 1] == 0) --n;
    return n;
}

// A small-alphabet section as the compressor writes it.
void PutSmallSection(TBitWriter& w, const std::vector<uint8_t>& lengths, int nbit, int special)
{
    const size_t n = TrimmedCount(lengths);
    w.Put(static_cast<uint32_t>(n), nbit);
    size_t i = 0;
    while (i < n) {
        PutSmallLength(w, lengths[i++]);
        if (static_cast<int>(i) == special) {
            while (i < 6 && lengths[i] == 0) ++i;
            w.Put(static_cast<uint32_t>(i - 3), 2);
        }
    }
}

void PutBlock(TBitWriter& w, const TBlock& block)
{
    std::set<uint16_t> symbols, positions;
    for (const TItem& it : block.items) {
        symbols.insert(it.symbol);
        if (it.symbol >= 256) positions.insert(PositionSymbol(it.position));
    }
    w.Put(static_cast<uint32_t>(block.countField >= 0 ? block.countField : static_cast<int>(block.items.size())), 16);

    std::vector<uint8_t> symLen = block.symbolLengths;
    std::vector<uint16_t> symCode;
    if (symLen.empty() && symbols.size() == 1) {
        w.Put(0, 5), w.Put(0, 5), w.Put(0, 9), w.Put(*symbols.begin(), 9);
        symLen.assign(510, 0);
        symCode.assign(510, 0);
    } else {
        if (symLen.empty()) symLen = CompleteLengths(510, symbols);
        symCode = CanonicalCodes(symLen);
        const std::vector<uint8_t> lenLen = block.lengthLengths.empty() ? DefaultLengthLengths() : block.lengthLengths;
        const std::vector<uint16_t> lenCode = CanonicalCodes(lenLen);
        PutSmallSection(w, lenLen, 5, 3);
        auto putItem = [&](unsigned c) { w.Put(lenCode[c], lenLen[c]); };
        const size_t n = TrimmedCount(symLen);
        w.Put(static_cast<uint32_t>(n), 9);
        size_t i = 0;
        while (i < n) {
            if (symLen[i] != 0) {
                putItem(symLen[i++] + 2u);
                continue;
            }
            size_t run = 0;
            while (i < n && symLen[i] == 0) ++i, ++run;
            if (run <= 2) {
                for (size_t r = 0; r < run; ++r) putItem(0);
            } else if (run <= 18) {
                putItem(1), w.Put(static_cast<uint32_t>(run - 3), 4);
            } else if (run == 19) {
                putItem(0), putItem(1), w.Put(15, 4);
            } else {
                putItem(2), w.Put(static_cast<uint32_t>(run - 20), 9);
            }
        }
    }

    std::vector<uint8_t> posLen = block.positionLengths;
    std::vector<uint16_t> posCode(14, 0);
    if (posLen.empty() && positions.size() <= 1) {
        w.Put(0, 4), w.Put(positions.empty() ? 0u : *positions.begin(), 4);
        posLen.assign(14, 0);
    } else {
        if (posLen.empty()) posLen = CompleteLengths(14, positions);
        posCode = CanonicalCodes(posLen);
        PutSmallSection(w, posLen, 4, -1);
    }

    for (const TItem& it : block.items) {
        w.Put(symCode[it.symbol], symLen[it.symbol]);
        if (it.symbol < 256) continue;
        const uint16_t j = PositionSymbol(it.position);
        w.Put(posCode[j], posLen[j]);
        if (j >= 2) w.Put(it.position, j - 1);
    }
}

// What the items stand for, with the window starting as spaces.
std::vector<uint8_t> Meaning(const std::vector<TBlock>& blocks)
{
    std::vector<uint8_t> out;
    auto at = [&](int64_t i) { return i < 0 ? uint8_t {0x20} : out[static_cast<size_t>(i)]; };
    for (const TBlock& b : blocks) {
        for (const TItem& it : b.items) {
            if (it.symbol < 256) {
                out.push_back(static_cast<uint8_t>(it.symbol));
                continue;
            }
            const int64_t from = static_cast<int64_t>(out.size()) - it.position - 1;
            for (int k = 0; k < it.symbol - 253; ++k) out.push_back(at(from + k));
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Expanding

// A source that hands the engine one byte per read, so the reads count the
// bytes the expander takes.
class TTrickleStream final : public TStream {
public:
    explicit TTrickleStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int32_t Read(void* buffer, int32_t count) override
    {
        if (count <= 0 || position_ >= bytes_.size()) return 0;
        *static_cast<uint8_t*>(buffer) = bytes_[position_++];
        return 1;
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(position_); }
    size_t Delivered() const { return position_; }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

struct TExpanded {
    std::vector<uint8_t> bytes;
    size_t taken = 0;  // source bytes the expander took
};

// trickle: one byte per read, to count the bytes taken; else one memory
// stream (the engine yields the time slice at every refill).
TExpanded Expand(const std::vector<uint8_t>& stream, int32_t count, bool trickle = true)
{
    TZKInstCompress component;
    TTrickleStream trickleSource(stream);
    TMemoryStream memorySource(stream);
    TStream& source = trickle ? static_cast<TStream&>(trickleSource) : memorySource;
    TMemoryStream sink;
    const TCodecResult result = RunCodec({.Codecs = kExpanders,
                                          .Settings = component,
                                          .Sink = sink,
                                          .Source = source,
                                          .SourceSize = static_cast<int32_t>(stream.size()),
                                          .ExpandedSize = count,
                                          .Method = kMethodLH5});
    EXPECT_EQ(result.Sum, ChecksumOf(sink.Bytes().data(), sink.Bytes().size()));
    EXPECT_EQ(result.Written, static_cast<int32_t>(sink.Bytes().size()));
    return {sink.Bytes(), trickle ? trickleSource.Delivered() : 0};
}

std::vector<uint8_t> Repeat(uint8_t b, size_t n) { return std::vector<uint8_t>(n, b); }

// A stream of blocks with trailing bytes that must not be taken.
struct TBuilt {
    std::vector<uint8_t> stream;
    std::vector<uint8_t> meaning;
    size_t bytesNeeded;  // the 16 bits of the first fill plus every bit of the blocks
};

TBuilt Build(const std::vector<TBlock>& blocks)
{
    TBitWriter w;
    for (const TBlock& b : blocks) PutBlock(w, b);
    TBuilt built {w.Bytes(), Meaning(blocks), (w.BitCount() + 16 + 7) / 8};
    for (int i = 0; i < 8; ++i) built.stream.push_back(0xA5);
    return built;
}

void ExpectExact(const std::vector<TBlock>& blocks, const char* what)
{
    SCOPED_TRACE(what);
    const TBuilt built = Build(blocks);
    const TExpanded e = Expand(built.stream, static_cast<int32_t>(built.meaning.size()));
    EXPECT_EQ(e.bytes, built.meaning);
    EXPECT_EQ(e.taken, built.bytesNeeded);
}

// ---------------------------------------------------------------------------
// Valid streams

// Streams written out in full by hand in the format's description: the
// one-byte source "A" and the three-byte source "abc".
TEST(Lh5Expand, KnownStreams)
{
    // block count 1, single-code sections for 'A' (0x41), closing zero bits
    EXPECT_EQ(Expand({0x00, 0x01, 0x00, 0x00, 0x04, 0x10, 0x00}, 1).bytes, std::vector<uint8_t>({'A'}));
    // three literals with codes 10, 0 and 11 after full length sections
    EXPECT_EQ(Expand({0x00, 0x03, 0x28, 0x08, 0x44, 0xC9, 0x13, 0x58, 0x02, 0x60}, 3).bytes,
              std::vector<uint8_t>({'a', 'b', 'c'}));
}

TEST(Lh5Expand, SingleCodeBlocksTakeNoBitsPerSymbol)
{
    // Two single-literal blocks back to back: the second head starts at the
    // bit after the first block's position section.
    ExpectExact({TBlock {{Lit('x'), Lit('x'), Lit('x')}}, TBlock {{Lit('y'), Lit('y')}}}, "literal blocks");
    // A single match symbol with a single position symbol still reads the
    // position's extra bits: first match of length 5 copies spaces.
    ExpectExact({TBlock {{Match(5, 6)}}}, "five spaces, position symbol 3");
    ExpectExact({TBlock {{Match(5, 1)}}}, "five spaces, distance 1");
    EXPECT_EQ(Build({TBlock {{Match(5, 6)}}}).meaning, Repeat(0x20, 5));
}

TEST(Lh5Expand, StoredCountZeroIsA65536SymbolBlock)
{
    TBlock big {std::vector<TItem>(65536, Lit('z'))};
    big.countField = 0;
    ExpectExact({big, TBlock {{Lit('q')}}}, "65536 then one");
}

TEST(Lh5Expand, MatchesAtTheirLimits)
{
    // distance 1, length 256: the previous byte 256 times
    ExpectExact({TBlock {{Lit('A'), Match(256, 1), Lit('B')}}}, "distance 1 length 256");

    // distance 8192 (position symbol 13, extra bits all ones): the byte
    // written 8192 bytes earlier, and spaces before any output exists
    std::vector<TItem> items = {};
    for (int i = 0; i < 8192; ++i) items.push_back(Lit(static_cast<uint8_t>(i * 7 + i / 256)));
    items.push_back(Match(3, 8192));
    items.push_back(Match(256, 8192));
    ExpectExact({TBlock {items}}, "distance 8192 after 8192 bytes");
    ExpectExact({TBlock {{Lit('a'), Lit('b'), Match(10, 8192), Match(4, 3)}}}, "distance 8192 at the start");
    EXPECT_EQ(Build({TBlock {{Lit('a'), Match(4, 8192)}}}).meaning,
              std::vector<uint8_t>({'a', 0x20, 0x20, 0x20, 0x20}));
}

TEST(Lh5Expand, LongCodesWalkTheTrees)
{
    // Codes of up to 16 bits in all three alphabets: the symbol tree below
    // the 12 table bits, the length and position trees below 8.
    std::mt19937 rng(11);
    TBlock block;
    // Length alphabet: lengths 1..15 and 16 twice on entries 2..18; entries 0
    // and 1 (zero items) are not needed, as every symbol has a length.
    block.lengthLengths.assign(19, 0);
    for (size_t c = 2; c < 17; ++c) block.lengthLengths[c] = static_cast<uint8_t>(c - 1);
    block.lengthLengths[17] = 16, block.lengthLengths[18] = 16;
    // Symbol alphabet: a random complete code over all 510 symbols, made by
    // splitting random leaves of at most 15 bits.
    block.symbolLengths = {0};
    while (block.symbolLengths.size() < 510) {
        uint8_t& leaf = block.symbolLengths[rng() % block.symbolLengths.size()];
        if (leaf >= 16) continue;
        ++leaf;
        const uint8_t len = leaf;
        block.symbolLengths.push_back(len);
    }
    std::shuffle(block.symbolLengths.begin(), block.symbolLengths.end(), rng);
    ASSERT_GT(*std::max_element(block.symbolLengths.begin(), block.symbolLengths.end()), 12);
    // Position alphabet: lengths 1..12 and 13 twice.
    block.positionLengths = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 13};
    std::shuffle(block.positionLengths.begin(), block.positionLengths.end(), rng);

    for (int i = 0; i < 4000; ++i) {
        const uint16_t s = static_cast<uint16_t>(rng() % 510);
        const uint16_t j = static_cast<uint16_t>(rng() % 14);
        const uint16_t p = j == 0 ? 0 : static_cast<uint16_t>((1u << (j - 1)) + rng() % (1u << (j - 1)));
        block.items.push_back(s < 256 ? Lit(static_cast<uint8_t>(s)) : TItem {s, p});
    }
    ExpectExact({block, TBlock {{Lit('e'), Lit('n'), Lit('d')}}}, "deep codes");
}

// Small-alphabet sections written field by field: a block head with the
// given length section, a single-literal symbol section and a position
// section, then a single-literal block to show that the bits lined up.
struct TSmallCase {
    const char* what;
    std::function<void(TBitWriter&)> lengthSection;
    std::function<void(TBitWriter&)> positionSection;
};

TEST(Lh5Expand, SmallSectionFields)
{
    auto lengths = [](int count, std::vector<unsigned> ls, int zeroRun) {
        return [=](TBitWriter& w) {
            w.Put(static_cast<uint32_t>(count), 5);
            for (size_t i = 0; i < ls.size(); ++i) {
                PutSmallLength(w, ls[i]);
                if (i == 2 && zeroRun >= 0) w.Put(static_cast<uint32_t>(zeroRun), 2);
            }
        };
    };
    auto positions = [](int count, std::vector<unsigned> ls) {
        return [=](TBitWriter& w) {
            w.Put(static_cast<uint32_t>(count), 4);
            for (unsigned l : ls) PutSmallLength(w, l);
        };
    };
    auto singlePosition = [](TBitWriter& w) { w.Put(0, 4), w.Put(5, 4); };
    const TSmallCase cases[] = {
        {"count 2: no zero-run field", lengths(2, {1, 1}, -1), singlePosition},
        {"count 3: zero-run field though the count is reached", lengths(3, {1, 2, 2}, 2), singlePosition},
        {"zero run of 3 then more lengths", lengths(7, {2, 2, 2, 2}, 3), singlePosition},
        {"zero run carries past the count", lengths(4, {1, 2, 2}, 3), singlePosition},
        {"length 7 is 1110, 16 is twelve ones and a zero",
         lengths(19, {7, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16, 0, 0}, 0), singlePosition},
        {"count above 19: surplus lengths read and ignored",
         lengths(31, {1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 6, 7, 16, 1, 1, 0, 0, 3, 3, 2, 1}, 0),
         singlePosition},
        {"surplus lengths of 17 and 20 are ignored too",
         lengths(22, {1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17, 20, 18}, 0), singlePosition},
        {"position count above 14", lengths(2, {1, 1}, -1),
         positions(15, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 13, 20})},
        {"position lengths 1..12, 13, 13", lengths(2, {1, 1}, -1),
         positions(14, {13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})},
    };
    for (const TSmallCase& c : cases) {
        SCOPED_TRACE(c.what);
        TBitWriter w;
        w.Put(3, 16);
        c.lengthSection(w);
        w.Put(0, 9), w.Put('k', 9);
        c.positionSection(w);
        PutBlock(w, TBlock {{Lit('!')}});
        std::vector<uint8_t> stream = w.Bytes();
        const size_t needed = (w.BitCount() + 16 + 7) / 8;
        stream.insert(stream.end(), 4, 0x5A);
        const TExpanded e = Expand(stream, 4);
        EXPECT_EQ(e.bytes, std::vector<uint8_t>({'k', 'k', 'k', '!'}));
        EXPECT_EQ(e.taken, needed);
    }
}

TEST(Lh5Expand, ZeroRunsOfTheSymbolSection)
{
    // Runs that the writer codes as 1, 2, 3, 18, 19, 20 and 508 zeros, and a
    // long run that ends exactly at entry 509.
    for (size_t gap : {1u, 2u, 3u, 18u, 19u, 20u, 100u}) {
        std::vector<TItem> items {Lit(0), Lit(static_cast<uint8_t>(1 + gap)), Lit(200)};
        ExpectExact({TBlock {items}}, "gaps");
    }
    ExpectExact({TBlock {{Lit(0), Match(256, 1)}}}, "run of 508 between symbols 0 and 509");
    ExpectExact({TBlock {{Match(255, 1), Match(256, 1)}}}, "run of 508 before symbols 508 and 509");
}

TEST(Lh5Expand, CountsAndLimits)
{
    const TBuilt built = Build({TBlock {{Lit('A'), Match(256, 1)}}});
    // count 0: nothing read, nothing written
    TExpanded e = Expand(built.stream, 0);
    EXPECT_TRUE(e.bytes.empty());
    EXPECT_EQ(e.taken, 0u);
    // negative count: nothing written, the first two bytes read
    e = Expand(built.stream, -5);
    EXPECT_TRUE(e.bytes.empty());
    EXPECT_EQ(e.taken, 2u);
    // a match running past count is copied whole
    e = Expand(built.stream, 2);
    EXPECT_EQ(e.bytes, Repeat('A', 257));
    // the block's last symbol ends the expansion; the next head is not read
    e = Expand(built.stream, 257);
    EXPECT_EQ(e.bytes, Repeat('A', 257));
    EXPECT_EQ(e.taken, built.bytesNeeded);
}

TEST(Lh5Expand, TruncatedStreamsRunToFullLength)
{
    // No input at all: zero bits make a block of 65536 literal zeros.
    EXPECT_EQ(Expand({}, 1000).bytes, Repeat(0, 1000));
    // Cut a stream anywhere: the expander produces count bytes (a final match
    // may add up to 255) and raises nothing.
    std::vector<TItem> items = {};
    std::mt19937 rng(5);
    for (int i = 0; i < 3000; ++i) {
        items.push_back(rng() % 3 ? Lit(static_cast<uint8_t>('a' + rng() % 20))
                                  : Match(3 + static_cast<int>(rng() % 60), 1 + static_cast<int>(rng() % 2000)));
    }
    const TBuilt built = Build({TBlock {items}});
    const int32_t count = static_cast<int32_t>(built.meaning.size());
    // Cut outside the block head: a head cut short reads zero bits and may
    // make an incomplete code, which is refused like any other.
    const size_t size = built.stream.size();
    for (size_t cut : {size_t {0}, size_t {1}, size_t {2}, size / 4, size / 2, size - 12}) {
        std::vector<uint8_t> truncated(built.stream.begin(), built.stream.begin() + static_cast<long>(cut));
        const TExpanded t = Expand(truncated, count);
        EXPECT_GE(t.bytes.size(), static_cast<size_t>(count)) << cut;
        EXPECT_LE(t.bytes.size(), static_cast<size_t>(count) + 255) << cut;
        EXPECT_EQ(t.taken, cut);
    }
}

// ---------------------------------------------------------------------------
// Malformed streams

// A block head whose sections the case writes; the sections it leaves out
// are valid. Every case must raise ELZHBadDecodeTable.
struct TBadCase {
    const char* what;
    std::function<void(TBitWriter&)> head;  // from the length section on
};

void PutDefaultLengthSection(TBitWriter& w) { PutSmallSection(w, DefaultLengthLengths(), 5, 3); }
// item c of the default length code
void PutLengthItem(TBitWriter& w, unsigned c)
{
    static const std::vector<uint16_t> codes = CanonicalCodes(DefaultLengthLengths());
    w.Put(codes[c], c < 13 ? 4 : 5);
}
void PutSingleSymbol(TBitWriter& w) { w.Put(0, 9), w.Put('s', 9); }
void PutSinglePosition(TBitWriter& w) { w.Put(0, 4), w.Put(0, 4); }
void PutSingleLength(TBitWriter& w) { w.Put(0, 5), w.Put(0, 5); }

// Symbol section: lengths 1 for symbols 0 and 1, then a zero run.
void PutSymbolsWithRun(TBitWriter& w, unsigned count, unsigned run)
{
    PutDefaultLengthSection(w);
    w.Put(count, 9);
    PutLengthItem(w, 3), PutLengthItem(w, 3);
    PutLengthItem(w, 2), w.Put(run - 20, 9);
    PutSinglePosition(w);
}

TEST(Lh5Expand, MalformedSectionsAreRefused)
{
    auto lengthSection = [](int count, std::vector<unsigned> ls, int zeroRun) {
        return [=](TBitWriter& w) {
            w.Put(static_cast<uint32_t>(count), 5);
            for (size_t i = 0; i < ls.size(); ++i) {
                PutSmallLength(w, ls[i]);
                if (i == 2 && zeroRun >= 0) w.Put(static_cast<uint32_t>(zeroRun), 2);
            }
            PutSingleSymbol(w);
            PutSinglePosition(w);
        };
    };
    // a symbol section with the given lengths at entries 0.. (items c = L + 2)
    auto symbolSection = [](std::vector<unsigned> ls) {
        return [=](TBitWriter& w) {
            PutDefaultLengthSection(w);
            w.Put(static_cast<uint32_t>(ls.size()), 9);
            for (unsigned l : ls) PutLengthItem(w, l == 0 ? 0 : l + 2);
            PutSinglePosition(w);
        };
    };
    auto positionSection = [](int count, std::vector<unsigned> ls) {
        return [=](TBitWriter& w) {
            PutSingleLength(w);
            PutSingleSymbol(w);
            w.Put(static_cast<uint32_t>(count), 4);
            for (unsigned l : ls) PutSmallLength(w, l);
        };
    };
    const TBadCase cases[] = {
        // sums that are not 0 modulo 2^16
        {"length set {1, 2}", lengthSection(2, {1, 2}, -1)},
        {"length set {1, 1, 1}", lengthSection(3, {1, 1, 1}, 0)},
        {"symbol set {1, 2}", symbolSection({1, 2})},
        {"position set {2, 2, 2}", positionSection(3, {2, 2, 2})},
        // all-zero sets with a nonzero count (sum 0)
        {"length alphabet all zero", lengthSection(3, {0, 0, 0}, 0)},
        {"symbol alphabet all zero", symbolSection({0, 0, 0, 0, 0})},
        {"position alphabet all zero", positionSection(4, {0, 0, 0, 0})},
        // over-full sets: exact sums of 2^17 and 3 * 2^16
        {"length set four 1s", lengthSection(4, {1, 1, 1, 1}, 0)},
        {"symbol set six 1s", symbolSection({1, 1, 1, 1, 1, 1})},
        {"position set four 1s", positionSection(4, {1, 1, 1, 1})},
        {"symbol set of 256 7s (2^17)", symbolSection(std::vector<unsigned>(256, 7))},
        // small-alphabet lengths 17 to 20 in used entries
        {"length entry of 17", lengthSection(4, {1, 2, 2, 17}, 0)},
        {"length entry of 20", lengthSection(3, {20, 1, 1}, 0)},
        {"position entry of 18", positionSection(3, {1, 1, 18})},
        // symbol count above 510
        {"symbol count 511",
         [](TBitWriter& w) {
             PutDefaultLengthSection(w);
             w.Put(511, 9);
             PutLengthItem(w, 3), PutLengthItem(w, 3), PutLengthItem(w, 2), w.Put(508 - 20, 9);
             PutLengthItem(w, 3);
             PutSinglePosition(w);
         }},
        // zero runs past entry 509
        {"zero run to entry 510", [](TBitWriter& w) { PutSymbolsWithRun(w, 510, 509); }},
        {"longest zero run from entry 2", [](TBitWriter& w) { PutSymbolsWithRun(w, 510, 531); }},
        // single-code values outside their alphabets
        {"length single 19",
         [](TBitWriter& w) { w.Put(0, 5), w.Put(19, 5), PutSingleSymbol(w), PutSinglePosition(w); }},
        {"length single 31",
         [](TBitWriter& w) { w.Put(0, 5), w.Put(31, 5), PutSingleSymbol(w), PutSinglePosition(w); }},
        {"position single 14",
         [](TBitWriter& w) { PutSingleLength(w), PutSingleSymbol(w), w.Put(0, 4), w.Put(14, 4); }},
        {"position single 15",
         [](TBitWriter& w) { PutSingleLength(w), PutSingleSymbol(w), w.Put(0, 4), w.Put(15, 4); }},
        {"symbol single 510",
         [](TBitWriter& w) { PutSingleLength(w), w.Put(0, 9), w.Put(510, 9), PutSinglePosition(w); }},
        {"symbol single 511",
         [](TBitWriter& w) { PutSingleLength(w), w.Put(0, 9), w.Put(511, 9), PutSinglePosition(w); }},
    };
    for (const TBadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // as the first block, and as a second block after valid output
        for (bool second : {false, true}) {
            TBitWriter w;
            if (second) PutBlock(w, TBlock {{Lit('a'), Lit('b')}});
            w.Put(1, 16);
            c.head(w);
            EXPECT_THROW(Expand(w.Bytes(), 100), ELZHBadDecodeTable) << (second ? "second block" : "first block");
        }
    }
}

// The boundaries next to the refused cases still decode.
TEST(Lh5Expand, ValidNeighboursOfRefusedCases)
{
    // a zero run that ends exactly at entry 509, and count 510
    TBitWriter w;
    w.Put(2, 16);
    PutSymbolsWithRun(w, 510, 508);
    w.Put(0, 1), w.Put(1, 1);  // symbols 0 and 1, codes 0 and 1
    EXPECT_EQ(Expand(w.Bytes(), 2).bytes, std::vector<uint8_t>({0, 1}));
    // single-code values at the top of each alphabet
    for (auto [lenV, symV, posV] : {std::tuple {18u, 509u, 13u}, std::tuple {0u, 256u, 1u}}) {
        TBitWriter s;
        s.Put(1, 16), s.Put(0, 5), s.Put(lenV, 5), s.Put(0, 9), s.Put(symV, 9), s.Put(0, 4), s.Put(posV, 4);
        s.Put(0xFFF, 12);  // the offset's extra bits
        const int length = static_cast<int>(symV) - 253;
        EXPECT_EQ(Expand(s.Bytes(), length).bytes, Repeat(0x20, static_cast<size_t>(length)));
    }
}

// Random and damaged streams: each either expands to full length or is
// refused; none reads or writes outside its arrays (run under the
// sanitizers and valgrind) or hangs.
TEST(Lh5Expand, DamagedStreamsExpandOrAreRefused)
{
    std::mt19937 rng(1234);
    std::vector<TItem> items = {};
    for (int i = 0; i < 2000; ++i) {
        items.push_back(rng() % 2 ? Lit(static_cast<uint8_t>(rng() % 40))
                                  : Match(3 + static_cast<int>(rng() % 253), 1 + static_cast<int>(rng() % 8192)));
    }
    const TBuilt good = Build({TBlock {items}});
    int refused = 0, expanded = 0;
    for (int round = 0; round < 600; ++round) {
        std::vector<uint8_t> stream;
        if (round % 2 == 0) {
            stream = good.stream;
            for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0; --flips) {
                stream[rng() % stream.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            }
        } else {
            stream.resize(8 + rng() % 300);
            for (auto& b : stream) b = static_cast<uint8_t>(rng());
        }
        try {
            const TExpanded e = Expand(stream, 30000, false);
            EXPECT_GE(e.bytes.size(), 30000u);
            EXPECT_LE(e.bytes.size(), 30000u + 255);
            ++expanded;
        } catch (const ELZHBadDecodeTable&) {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(expanded, 0);
}

// ---------------------------------------------------------------------------
// Through the component

TEST(Lh5Expand, ComponentReportsBadTableByKey)
{
    // a block head whose length section is {1, 2}
    TBitWriter w;
    w.Put(1, 16), w.Put(2, 5), PutSmallLength(w, 1), PutSmallLength(w, 2);
    const std::vector<uint8_t> bad = w.Bytes();
    const TBuilt good = Build({TBlock {{Lit('o'), Lit('k'), Match(20, 2)}}});
    const int32_t key = 0x5A17C3E1;

    // The entry as stored: keyed entries pass through the key stream, and
    // their checksum includes the Key.
    auto expandEntry = [&](const std::vector<uint8_t>& stream, const std::vector<uint8_t>& expanded, bool keyed) {
        TZKInstCompress component;
        std::vector<uint8_t> stored = stream;
        uint32_t checksum = ChecksumOf(expanded.data(), expanded.size());
        if (keyed) {
            component.SetKey(key);
            for (size_t i = 0; i < stored.size(); ++i) {
                stored[i] = static_cast<uint8_t>(stored[i] ^ (static_cast<uint32_t>(key) >> (8 * (i % 4))));
            }
            checksum += static_cast<uint32_t>(key);
        }
        TMemoryStream archive(stored);
        TMemoryStream dest;
        TEntryHeader header;
        header.CompressedSize = static_cast<int32_t>(stored.size());
        header.ExpandedSize = static_cast<int32_t>(expanded.size());
        header.Checksum = static_cast<int32_t>(checksum);
        header.Method = kMethodLH5;
        header.KeyFlag = keyed ? kKeyFlagKeyed : 0;
        component.ExpandEntry({dest, archive, header, "LH5"});
        return dest.Bytes();
    };
    // the good stream passes both ways, so the key stream is set up right
    EXPECT_EQ(expandEntry(good.stream, good.meaning, false), good.meaning);
    EXPECT_EQ(expandEntry(good.stream, good.meaning, true), good.meaning);
    const std::vector<uint8_t> some(10, 'x');
    EXPECT_THROW(expandEntry(bad, some, true), EInvalidKey);
    try {
        expandEntry(bad, some, false);
        ADD_FAILURE() << "no exception";
    } catch (const ELZHBadDecodeTable& e) {
        EXPECT_STREQ(e.what(), "Bad decode table in archive!");
    }
}

}  // namespace
