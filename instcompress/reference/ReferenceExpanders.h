// The byte-at-a-time forms of the expanders, kept to check the fast ones
// against: for every stream, count, budget, key and progress handler both
// must read the same blocks, write the same bytes, report the same progress
// and raise the same exception at the same point. Only tests and the fuzz
// target run them, so they sit in the compress library, which the launcher
// and the installer do not link.
#pragma once

#include "instcompress/CodecEngine.h"

namespace zki {

// kExpanders with LZH and LH5 replaced by LzhReferenceExpand and
// Lh5ReferenceExpand; RLE is byte by byte already.
extern const TCodecSet kReferenceExpanders;

}  // namespace zki
