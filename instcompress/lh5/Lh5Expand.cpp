// LH5 expander, method 4: decodes literals and matches block by block into
// a circular window of the last 8192 bytes, from which the matches copy.
//
// The window doubles as the output buffer (WindowOutput.h): bytes stay in
// it until the window wraps, the input needs a new block, a block head is
// read or the expansion ends, and then go to the byte sink as one span.
// Matches inside the window are copied eight bytes at a time where that
// has the effect of a copy byte by byte. The bits come through a wide
// register (Lh5BitReader.h).
#include "instcompress/lh5/Lh5Expand.h"

#include <algorithm>
#include <cstring>

#include "instcompress/CodecEngine.h"
#include "instcompress/WindowOutput.h"
#include "instcompress/lh5/Lh5Decoder.h"

namespace zki {

void Lh5Expand(TCodecRun& run, int32_t count)
{
    // Nothing to produce: nothing is allocated, read or written. A negative
    // count allocates the set and reads the first two stream bytes (the
    // first fill below) but produces nothing.
    if (count == 0) return;
    TLh5ExpandBuffers buffers;
    TLh5Buffers& set = buffers.set;
    Lh5FillBits(set, run, 16);
    uint8_t* const window = set.Window.get();
    std::fill(window, window + kLh5WindowSize, kLh5WindowFill);
    TWindowOutput output(run, window, kLh5WindowSize, 0);
    TLh5Decoder decoder(run, buffers);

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
            const unsigned from = (r - p - 1) & kLh5WindowMask;
            produced += n;
            r = WindowCopyMatch(output, window, kLh5WindowSize, from, r, n);
        }
    }
    output.end = r;
    output.HandOver();
}

} // namespace zki
