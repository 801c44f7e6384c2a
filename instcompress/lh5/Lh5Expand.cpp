// LH5 expander, method 4: decodes literals and matches block by block into
// a circular window of the last 8192 bytes, from which the matches copy.
//
// The window doubles as the output buffer: bytes stay in it until the
// window wraps, the input needs a new block, a block head is read or the
// expansion ends, and then go to the byte sink as one span
// (TCodecRun::PutSinkSpan). Nothing observable happens in between, so the
// sink sees the same bytes, the same budget refusal and the same writes as
// if each byte went out when it was made. The bits come through a wide
// register (Lh5BitReader.h).
//
// A match whose source and destination lie inside the window without
// wrapping is copied eight bytes at a time when it cannot overlap itself
// within eight bytes; otherwise it goes one byte at a time, which is what
// makes a distance shorter than the length repeat the latest bytes.
#include "instcompress/lh5/Lh5Expand.h"

#include <algorithm>
#include <cstring>

#include "instcompress/CodecEngine.h"
#include "instcompress/lh5/Lh5Decoder.h"

namespace zki {

namespace {

static_assert(kLh5WindowBytes >= kLh5WindowSize + 8, "a copy may store 8 bytes past the window's end");

// The window's bytes [handed, end) are made and not yet handed to the sink.
class TLh5WindowOutput final : public TPendingOutput {
public:
    TLh5WindowOutput(TCodecRun& run, const uint8_t* window) : run_(run), window_(window)
    {
        run_.SetPendingOutput(this);
    }
    ~TLh5WindowOutput() { run_.SetPendingOutput(nullptr); }
    TLh5WindowOutput(const TLh5WindowOutput&) = delete;
    TLh5WindowOutput& operator=(const TLh5WindowOutput&) = delete;

    void HandOver() override
    {
        if (end > handed) run_.PutSinkSpan(window_ + handed, static_cast<int32_t>(end - handed));
        handed = end;
    }
    // The window is full: everything goes out, and writing starts over at 0.
    void Wrap()
    {
        end = kLh5WindowSize;
        HandOver();
        end = handed = 0;
    }

    unsigned end = 0;
    unsigned handed = 0;

private:
    TCodecRun& run_;
    const uint8_t* const window_;
};

// Copies n bytes from window[from] to window[r], byte by byte in effect.
// REQUIRES: r + n and from + n at most kLh5WindowSize (the buffer holds
// kLh5WindowBytes, so 8 bytes past either end are still inside it).
inline void Lh5CopyLinear(uint8_t* window, unsigned from, unsigned r, unsigned n)
{
    uint8_t* d = window + r;
    const uint8_t* s = window + from;
    if (from + 1 == r) {
        // Distance 1: one byte repeated.
        std::memset(d, *s, n);
    } else if (from > r || r - from >= 8) {
        // Source ahead of the destination, or at least 8 behind: each 8-byte
        // load sees only bytes that the byte-by-byte copy would see. The
        // last store may run up to 7 bytes past the match into history that
        // later matches read, so those bytes are kept and put back.
        uint8_t kept[8];
        std::memcpy(kept, d + n, 8);
        for (unsigned k = 0; k < n; k += 8) {
            uint64_t v;
            std::memcpy(&v, s + k, 8);
            std::memcpy(d + k, &v, 8);
        }
        std::memcpy(d + n, kept, 8);
    } else {
        for (unsigned k = 0; k < n; ++k) d[k] = s[k];
    }
}

} // namespace

void Lh5Expand(TCodecRun& run, int32_t count)
{
    // Nothing to produce: nothing is allocated, read or written. A negative
    // count allocates the set and reads the first two stream bytes (the
    // first fill below) but produces nothing.
    if (count == 0) return;
    TLh5ExpandBuffers buffers;
    TLh5Buffers& set = buffers.set;
    Lh5FillBits(set, run, 16);
    uint8_t* const window = set.window.get();
    std::fill(window, window + kLh5WindowSize, kLh5WindowFill);
    TLh5WindowOutput output(run, window);
    TLh5Decoder decoder(run, set);

    // 64 bits: a match may carry the count up to 255 past its end, which
    // must not wrap when count is near the top of the 32-bit range.
    int64_t produced = 0;
    unsigned r = 0;
    TLh5BitRegister reg(set);
    while (produced < count) {
        output.end = r;  // what a refill inside the decode hands over
        const uint16_t c = decoder.Lh5DecodeSymbol(reg);
        if (c < kLh5LiteralCount) {
            window[r++] = static_cast<uint8_t>(c);
            if (r == kLh5WindowSize) {
                output.Wrap();
                r = 0;
            }
            ++produced;
        } else {
            const unsigned n = c - kLh5MatchBias;
            const unsigned p = decoder.Lh5DecodePosition(reg);
            unsigned from = (r - p - 1) & kLh5WindowMask;
            produced += n;
            if (r + n <= kLh5WindowSize && from + n <= kLh5WindowSize) {
                Lh5CopyLinear(window, from, r, n);
                r += n;
                if (r == kLh5WindowSize) {
                    output.Wrap();
                    r = 0;
                }
            } else {
                for (unsigned k = 0; k < n; ++k) {
                    window[r++] = window[from];
                    from = (from + 1) & kLh5WindowMask;
                    if (r == kLh5WindowSize) {
                        output.Wrap();
                        r = 0;
                    }
                }
            }
        }
    }
    output.end = r;
    output.HandOver();
}

} // namespace zki
