// LH5 compressor, method 4.
#pragma once

#include <cstdint>

namespace zki {

class TCodecRun;

// Sees the match finder's answer after every position it enters: the
// window index entered, the window index of the match and its length
// (before the compressor cuts it to the bytes left).
class TLh5MatchTrace {
public:
    virtual void Lh5Match(int16_t position, int16_t matchPosition, int16_t matchLength) = 0;

protected:
    ~TLh5MatchTrace() = default;
};

// Compresses everything the run's byte source delivers into its byte sink.
// A trace, if given, sees every match found.
void Lh5Compress(TCodecRun& run, TLh5MatchTrace* trace = nullptr);

}  // namespace zki
