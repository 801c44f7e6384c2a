// LZH expander, method 2.
#pragma once

#include <cstdint>

namespace zki {

class TCodecRun;

// Produces at least count bytes from the LZH stream that the run's byte
// source delivers, into the run's byte sink, as the expander contract says
// (CodecEngine.h): it stops before the first symbol that finds count
// reached, so a damaged stream can give up to 59 bytes more; a count of 0
// reads, writes and allocates nothing, a negative one reads and writes
// nothing. Input missing at the end reads as zero bits. Raises only what the
// byte sink and the heap raise. All tables live in a record of this call.
void LzhExpand(TCodecRun& run, int32_t count);

}  // namespace zki
