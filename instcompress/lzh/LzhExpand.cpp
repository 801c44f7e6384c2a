// Placeholder until the codec lands; raises so that nothing passes silently.
#include "instcompress/lzh/LzhExpand.h"

#include <stdexcept>

#include "instcompress/CodecEngine.h"

void LzhExpand(TCodecRun&, int32_t) { throw std::logic_error("LzhExpand is not built yet"); }
