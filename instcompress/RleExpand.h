// Run-length expander, method 1 ("RLE").
//
// The stream is plain bytes with one escape: 0x94 followed by a count n.
// n = 0 stands for a literal 0x94; n from 1 to 255 repeats the previous byte
// n - 1 more times. The previous byte starts as 0 and is 0x94 itself after
// any escape pair. The method has no compressor.
#pragma once

#include <cstdint>

namespace zki {

class TCodecRun;

constexpr uint8_t kRleEscape = 0x94;  // starts an escape pair: 0x94, count

// Expands the run's byte source into its byte sink until the input ends. A
// count missing at the end of the input reads as 0. count, the entry's
// ExpandedSize, is not used: a run-length stream ends only with its input
// (the expander contract, CodecEngine.h).
void RleExpand(TCodecRun& run, int32_t count);

}  // namespace zki
