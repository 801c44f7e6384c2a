// LH5 compression at levels 1 to 5: the longest match the hash chains find
// within the level's search depth, taken at once (greedy) or after one lazy
// step. Items go to the block writer, which ends a block when its buffer is
// full, as the default compressor's do.
#pragma once

#include "instcompress/CodecEngine.h"
#include "instcompress/lh5/Lh5Levels.h"

namespace zki {

// Compresses everything the run's byte source delivers into its byte sink.
// params.Parse is Greedy or Lazy.
void Lh5CompressFast(TCodecRun& run, const TLh5LevelParams& params);

}  // namespace zki
