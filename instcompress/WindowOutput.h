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

template <typename T>
inline T LoadUnaligned(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
inline void StoreUnaligned(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Copies n bytes from s to d, reading every source byte before it could be
// overwritten: what a copy one byte at a time gives when d is not inside
// [s + 1, s + n). Stores only the n bytes.
inline void CopyForward(uint8_t* d, const uint8_t* s, unsigned n)
{
    if (n >= 8) {
        const auto tail = LoadUnaligned<uint64_t>(s + n - 8);
        for (unsigned k = 0; k + 8 < n; k += 8) StoreUnaligned(d + k, LoadUnaligned<uint64_t>(s + k));
        StoreUnaligned(d + n - 8, tail);
    } else if (n >= 4) {
        const auto head = LoadUnaligned<uint32_t>(s);
        const auto tail = LoadUnaligned<uint32_t>(s + n - 4);
        StoreUnaligned(d, head);
        StoreUnaligned(d + n - 4, tail);
    } else {
        for (unsigned k = 0; k < n; ++k) d[k] = s[k];
    }
}

// Copies n bytes from window[from] to window[r] with the effect of a copy
// one byte at a time, so that a distance shorter than n repeats the latest
// bytes. Stores only the n bytes.
// REQUIRES: from + n and r + n at most the window's size.
inline void WindowCopyLinear(uint8_t* window, unsigned from, unsigned r, unsigned n)
{
    uint8_t* d = window + r;
    const uint8_t* s = window + from;
    if (from > r || r - from >= n) {
        // The source lies ahead, or wholly behind: no byte is read after
        // this match wrote it.
        CopyForward(d, s, n);
    } else if (r - from == 1) {
        // Distance 1: one byte repeated.
        std::memset(d, *s, n);
    } else if (r - from >= 8) {
        // A pattern of 8 bytes or more: each 8-byte load sees only bytes
        // written before it, as byte by byte.
        unsigned k = 0;
        for (; k + 8 <= n; k += 8) StoreUnaligned(d + k, LoadUnaligned<uint64_t>(s + k));
        for (; k < n; ++k) d[k] = s[k];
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

}  // namespace zki
