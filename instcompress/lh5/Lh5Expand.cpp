// Placeholder until the codec lands; raises so that nothing passes silently.
#include "instcompress/lh5/Lh5Expand.h"

#include <stdexcept>

#include "instcompress/CodecEngine.h"

void Lh5Expand(TCodecRun&, int32_t) { throw std::logic_error("Lh5Expand is not built yet"); }
