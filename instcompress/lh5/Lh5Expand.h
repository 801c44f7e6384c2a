// LH5 expander, method 4: produces count bytes from an LH5 stream.
#pragma once

#include <cstdint>

namespace zki {

class TCodecRun;

// Reads the stream from the run's byte source and hands count bytes (a
// final match may add up to 255 more) to its byte sink, as the expander
// contract says (CodecEngine.h). Raises ELZHBadDecodeTable for a code-length
// set it cannot decode.
void Lh5Expand(TCodecRun& run, int32_t count);

}  // namespace zki
