// LH5 compression at a chosen level: the entry point of the compress
// direction for method 4. Level 6 is the default compressor (Lh5Compress.h),
// levels 1 to 5 the fast parses (Lh5FastParse.h), 7 to 9 the optimal parse
// (Lh5OptimalParse.h); the levels are described in Lh5Levels.h.
#pragma once

#include <cstdint>

#include "instcompress/CodecEngine.h"

namespace zki {

// Compresses everything the run's byte source delivers into its byte sink.
// Raises EInvalidCompressLevel for a level outside 1 to 9 before anything is
// read.
void Lh5CompressAtLevel(TCodecRun& run, int32_t level);

}  // namespace zki
