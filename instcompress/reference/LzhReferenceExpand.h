// LZH reference expander: the plain, byte-at-a-time form of LzhExpand, kept
// to check the fast one against (kReferenceExpanders). Every input bit goes
// through the expander's own 16-bit bit buffer and every output byte to
// PutSinkByte as it is made.
#pragma once

#include <cstdint>

#include "instcompress/CodecEngine.h"

namespace zki {

// The expander contract of LzhExpand (LzhExpand.h, CodecEngine.h).
void LzhReferenceExpand(TCodecRun& run, int32_t count);

}  // namespace zki
