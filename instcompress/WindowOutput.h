// What the LZ77 expanders share: output kept in the circular window until
// it is handed to the sink as a span, and the copy of a match inside the
// window.
//
// An expander writes each byte it makes into its window; the bytes from
// the last hand-over on wait there. They go to the sink (PutSinkSpan) when
// the window wraps, and whenever the run is about to do something that
// could be seen from outside: read the source stream (the run calls
// HandOver itself, through TPendingOutput), raise, or return. So the sink
// sees the bytes, the budget refusal and the 8192-byte writes exactly as if
// each byte had gone out when it was made.
#pragma once

#include <cstdint>
#include <cstring>

#include "instcompress/CodecEngine.h"

namespace zki {

// The window's bytes [handed, end) are made and not yet handed to the sink.
// Registered with the run for its lifetime.
class TWindowOutput final : public TPendingOutput {
public:
    // window holds size cells, used circularly; writing starts at first.
    TWindowOutput(TCodecRun& run, const uint8_t* window, unsigned size, unsigned first)
        : end(first), handed(first), run_(run), window_(window), size_(size)
    {
        run_.SetPendingOutput(this);
    }
    ~TWindowOutput() { run_.SetPendingOutput(nullptr); }
    TWindowOutput(const TWindowOutput&) = delete;
    TWindowOutput& operator=(const TWindowOutput&) = delete;

    void HandOver() override
    {
        if (end > handed) run_.PutSinkSpan(window_ + handed, static_cast<int32_t>(end - handed));
        handed = end;
    }
    // The window is written up to its last cell: everything goes out, and
    // writing starts over at cell 0.
    void Wrap()
    {
        end = size_;
        HandOver();
        end = handed = 0;
    }

    unsigned end;     // one past the last cell made; the expander keeps it current
    unsigned handed;  // the first cell not yet handed over

private:
    TCodecRun& run_;
    const uint8_t* const window_;
    const unsigned size_;
};

// The bytes past a window's last cell that WindowCopyLinear may store into
// (it puts their content back).
constexpr unsigned kWindowCopySlack = 8;

// Copies n bytes from window[from] to window[r] with the effect of a copy
// one byte at a time, so that a distance shorter than n repeats the latest
// bytes.
// REQUIRES: from + n and r + n at most the window's size, and the buffer
// holds kWindowCopySlack cells past the window.
inline void WindowCopyLinear(uint8_t* window, unsigned from, unsigned r, unsigned n)
{
    uint8_t* d = window + r;
    const uint8_t* s = window + from;
    if (from + 1 == r) {
        // Distance 1: one byte repeated.
        std::memset(d, *s, n);
    } else if (from > r || r - from >= 8) {
        // Source ahead of the destination, or at least 8 behind: each 8-byte
        // load sees only bytes that the byte-by-byte copy would see. The
        // last store may run up to 7 bytes past the match, into history
        // that later matches read, so those bytes are kept and put back.
        uint8_t kept[kWindowCopySlack];
        std::memcpy(kept, d + n, kWindowCopySlack);
        for (unsigned k = 0; k < n; k += 8) {
            uint64_t v;
            std::memcpy(&v, s + k, 8);
            std::memcpy(d + k, &v, 8);
        }
        std::memcpy(d + n, kept, kWindowCopySlack);
    } else {
        for (unsigned k = 0; k < n; ++k) d[k] = s[k];
    }
}

// Copies a match of n bytes from window[from] to window[r] in a window of
// size cells (a power of two), handing the output over at a wrap; returns
// the new r.
inline unsigned WindowCopyMatch(TWindowOutput& output, uint8_t* window, unsigned size, unsigned from, unsigned r,
                                unsigned n)
{
    if (r + n <= size && from + n <= size) {
        WindowCopyLinear(window, from, r, n);
        r += n;
    } else {
        for (unsigned k = 0; k < n; ++k) {
            window[r++] = window[from];
            from = (from + 1) & (size - 1);
            if (r == size) {
                output.Wrap();
                r = 0;
            }
        }
        return r;
    }
    if (r == size) {
        output.Wrap();
        r = 0;
    }
    return r;
}

} // namespace zki
