// LH5 expander, method 4: decodes literals and matches block by block and
// copies the matches from the last 8192 bytes made.
//
// The output goes into a straight buffer of 72 KiB that begins with 8192
// bytes of history (spaces at first) and doubles as the output buffer
// (WindowOutput.h): bytes stay in it until it fills, the input needs a new
// block, a block head is read or the expansion ends, and then go to the
// byte sink as one span. When it is nearly full, the last 8192 bytes move
// to its start and become the history. So a match never wraps: it copies
// from 1 to 8192 bytes back in one piece, sixteen or eight bytes at a time
// where that has the effect of a copy byte by byte, and may store a few
// bytes past its end, where nothing has been made yet.
//
// The bits come through a wide register (Lh5BitReader.h). While the input
// block holds more than eight bytes, the register is loaded once per item
// and the item decoded with no further test; near the block's end the
// decoder takes each byte only when the bit buffer needs it.
#include "instcompress/lh5/Lh5Expand.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "instcompress/CodecEngine.h"
#include "instcompress/WindowOutput.h"
#include "instcompress/lh5/Lh5Decoder.h"

namespace zki {

namespace {

constexpr unsigned kHistory = kLh5WindowSize;
constexpr unsigned kBufferSize = kHistory + (64u << 10);
// The most a match stores past its end.
constexpr unsigned kCopyOverrun = 31;
// An item that starts below this point ends inside the buffer, overrun
// included.
constexpr unsigned kSlidePoint = kBufferSize - kLh5MaxMatch - kCopyOverrun;
static_assert(kSlidePoint >= 2 * kHistory, "the history moved down does not overlap itself");

inline void Copy16(uint8_t* to, const uint8_t* from)
{
    uint8_t v[16];
    std::memcpy(v, from, 16);
    std::memcpy(to, v, 16);
}

// Copies a match of n bytes (3 to 256) from d bytes back (1 to 8192) to
// out, with the effect of a copy one byte at a time: a distance below n
// repeats the latest d bytes. May store up to kCopyOverrun bytes past
// out + n.
[[gnu::always_inline]] inline void CopyMatch(uint8_t* out, unsigned d, unsigned n)
{
    const uint8_t* from = out - d;
    if (d >= 16) [[likely]] {
        // Each 16-byte load sees only bytes stored before it. Most matches
        // are done after the first 32.
        Copy16(out, from);
        Copy16(out + 16, from + 16);
        for (unsigned k = 32; k < n; k += 16) Copy16(out + k, from + k);
    } else if (d >= 8) {
        unsigned k = 0;
        do {
            StoreUnaligned(out + k, LoadUnaligned<uint64_t>(from + k));
            k += 8;
        } while (k < n);
    } else if (d == 1) {
        const uint64_t v = from[0] * 0x0101010101010101ull;
        unsigned k = 0;
        do {
            StoreUnaligned(out + k, v);
            StoreUnaligned(out + k + 8, v);
            k += 16;
        } while (k < n);
    } else {
        // 2 to 7: the first pattern bytes one at a time, until a whole
        // number of periods of 8 bytes or more is behind; from there on
        // eight at a time from that many bytes back.
        const unsigned period = d * ((8 + d - 1) / d);
        unsigned k = 0;
        for (; k < period; ++k) out[k] = from[k];
        for (; k < n; k += 8) StoreUnaligned(out + k, LoadUnaligned<uint64_t>(out + k - period));
    }
}

// Decodes one item to out and returns the end of what it made. Unchecked
// (kChecked false), the register is loaded for the item from cursor.
template <bool kChecked>
[[gnu::always_inline]] inline uint8_t* DecodeItem(TLh5Decoder& decoder, TLh5BitRegister& reg, uint8_t* out,
                                                  const uint8_t*& cursor)
{
    const uint16_t e = kChecked ? decoder.DecodeSymbol<true>(reg) : decoder.DecodeSymbolLoading(reg, cursor);
    if (e < kLh5LiteralEntries) {
        *out = static_cast<uint8_t>(e >> kLh5EntryLengthBits);
        return out + 1;
    }
    const unsigned n = (e >> kLh5EntryLengthBits) - kLh5MatchBias;
    const unsigned d = decoder.DecodePosition<kChecked>(reg) + 1u;
    CopyMatch(out, d, n);
    return out + n;
}

}  // namespace

void Lh5Expand(TCodecRun& run, int32_t count)
{
    // Nothing to produce: nothing is allocated, read or written. A negative
    // count allocates the tables and reads the first two stream bytes (the
    // first fill below) but produces nothing.
    if (count == 0) return;
    TLh5ExpandTables tables;
    TLh5BitState first;
    Lh5FillBits(first, run, 16);
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBufferSize]());
    uint8_t* const window = buffer.get();
    std::fill(window, window + kHistory, kLh5WindowFill);
    TWindowOutput output(run, window, kBufferSize, kHistory);
    TLh5Decoder decoder(run, tables);

    // The buffer position at which count is reached, which moves down with
    // the buffer's content: 64 bits, since a match may carry the count up
    // to 255 past its end, which must not wrap when count is near the top
    // of the 32-bit range.
    unsigned r = kHistory;
    int64_t stop = int64_t {count} + r;
    TLh5BitRegister reg(first);
    while (r < stop) {
        if (r >= kSlidePoint) [[unlikely]] {
            // What is made goes out; the last kHistory bytes become the
            // history at the buffer's start.
            output.end = r;
            output.HandOver();
            std::memcpy(window, window + r - kHistory, kHistory);
            stop -= r - kHistory;
            r = output.end = output.handed = kHistory;
            continue;
        }
        // An item decoded with no tests may leave fewer than 16 bits; the
        // block still holds the byte that brings them back.
        if (reg.Count < 16u) reg.Load(run);
        output.end = r;  // what a block head or a refill inside the decode hands over
        decoder.StartSymbol(reg);
        if (run.SourceSpanSize() <= 8) {
            const uint8_t* unused = nullptr;
            r = static_cast<unsigned>(DecodeItem<true>(decoder, reg, window + r, unused) - window);
            continue;
        }
        // Items with no tests, until the buffer, the count, the input block
        // or the symbol block nears its end. The block's cursor is kept
        // here meanwhile.
        uint8_t* out = window + r;
        uint8_t* const limit = window + (stop < kSlidePoint ? static_cast<unsigned>(stop) : kSlidePoint);
        const uint8_t* const start = run.SourceSpan();
        const uint8_t* const last = start + run.SourceSpanSize() - 9;  // the last cursor with nine bytes left
        const uint8_t* cursor = start;
        do {
            out = DecodeItem<false>(decoder, reg, out, cursor);
        } while (out < limit && cursor <= last && decoder.TakeFromBlock());
        run.TakeSource(static_cast<int32_t>(cursor - start));
        r = static_cast<unsigned>(out - window);
    }
    output.end = r;
    output.HandOver();
}

}  // namespace zki
