// The LH5 compressor with the reference match finder
// (Lh5ReferenceMatchFinder.h), for checking that the fast finder gives the
// same matches and the same stream.
#pragma once

#include "instcompress/lh5/Lh5Compress.h"

namespace zki {

// As Lh5Compress, with TLh5ReferenceMatchFinder.
void Lh5CompressWithReference(TCodecRun& run, TLh5MatchTrace* trace = nullptr);

}  // namespace zki
