// LH5 compression at levels 7 to 9: the cheapest parse of each chunk by bit
// prices, and block boundaries chosen by the exact size of the blocks.
#pragma once

#include "instcompress/CodecEngine.h"
#include "instcompress/lh5/Lh5Levels.h"

namespace zki {

// Compresses everything the run's byte source delivers into its byte sink.
// params.Parse is Optimal.
void Lh5CompressOptimal(TCodecRun& run, const TLh5LevelParams& params);

}  // namespace zki
