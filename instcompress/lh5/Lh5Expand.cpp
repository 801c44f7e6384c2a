// LH5 expander, method 4: decodes literals and matches block by block and
// hands every output byte to the run's byte sink, keeping the last 8192
// bytes in a circular window for the matches to copy from.
//
// The loop is small on purpose: one symbol decode (usually one table lookup
// and one bit fill), then either one literal or a byte-by-byte match copy.
// Copying one byte at a time is what makes a distance shorter than the
// length repeat the latest bytes.
#include "instcompress/lh5/Lh5Expand.h"

#include <algorithm>

#include "instcompress/CodecEngine.h"
#include "instcompress/lh5/Lh5Decoder.h"

namespace zki {

void Lh5Expand(TCodecRun& run, int32_t count)
{
    // Nothing to produce: nothing is allocated, read or written. A negative
    // count allocates the set and reads the first two stream bytes (the
    // first fill below) but produces nothing.
    if (count == 0) return;
    TLh5Decoder decoder(run);
    decoder.Lh5FillBits(16);
    uint8_t* const window = decoder.Buffers().window.get();
    std::fill(window, window + kLh5WindowSize, kLh5WindowFill);

    // 64 bits: a match may carry the count up to 255 past its end, which
    // must not wrap when count is near the top of the 32-bit range.
    int64_t produced = 0;
    unsigned r = 0;
    TLh5BitRegister reg(decoder.Buffers());
    while (produced < count) {
        const uint16_t c = decoder.Lh5DecodeSymbol(reg);
        if (c < kLh5LiteralCount) {
            const uint8_t b = static_cast<uint8_t>(c);
            window[r] = b;
            run.PutSinkByte(b);
            r = (r + 1) & kLh5WindowMask;
            ++produced;
        } else {
            const unsigned n = c - kLh5MatchBias;
            const unsigned p = decoder.Lh5DecodePosition(reg);
            unsigned from = (r - p - 1) & kLh5WindowMask;
            produced += n;
            for (unsigned k = 0; k < n; ++k) {
                const uint8_t b = window[from];
                from = (from + 1) & kLh5WindowMask;
                window[r] = b;
                run.PutSinkByte(b);
                r = (r + 1) & kLh5WindowMask;
            }
        }
    }
}

} // namespace zki
