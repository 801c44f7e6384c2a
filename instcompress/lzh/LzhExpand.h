// LZH expander, method 2.
#pragma once

#include <cstdint>

class TCodecRun;

// Produces at least count bytes from the LZH stream that the run's byte
// source delivers, into the run's byte sink. Stops before the first symbol
// that finds count reached; a match is copied whole, so a damaged stream can
// give up to 59 bytes more. A count of 0 or below reads and writes nothing.
// Input missing at the end reads as zero bits. Raises only what the byte
// sink and the heap raise. All tables live in a record of this call.
void LzhExpand(TCodecRun& run, int32_t count);
