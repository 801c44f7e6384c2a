// LH5 reference expander: the plain, byte-at-a-time form of Lh5Expand. It
// takes every input bit through the byte-wise bit state (TLh5BitState) and hands
// every output byte to PutSinkByte as it is made. It is kept to check the
// fast expander against: for every stream, count, budget, key and progress
// handler both must read the same blocks, write the same bytes, report the
// same progress and raise the same exception at the same point. Only tests
// and the fuzz target run it (kReferenceExpanders, ReferenceExpanders.h).
#pragma once

#include <cstdint>

#include "instcompress/CodecEngine.h"

namespace zki {

// The expander contract of Lh5Expand (Lh5Expand.h, CodecEngine.h).
void Lh5ReferenceExpand(TCodecRun& run, int32_t count);

}  // namespace zki
