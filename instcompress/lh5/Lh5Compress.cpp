// Placeholder until the codec lands; raises so that nothing passes silently.
#include "instcompress/lh5/Lh5Compress.h"

#include <stdexcept>

#include "instcompress/CodecEngine.h"

void Lh5Compress(TCodecRun&) { throw std::logic_error("Lh5Compress is not built yet"); }
