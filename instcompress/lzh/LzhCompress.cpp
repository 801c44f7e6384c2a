// Placeholder until the codec lands; raises so that nothing passes silently.
#include "instcompress/lzh/LzhCompress.h"

#include <stdexcept>

#include "instcompress/CodecEngine.h"

void LzhCompress(TCodecRun&) { throw std::logic_error("LzhCompress is not built yet"); }
