// Codec runs over byte vectors for tests: one call through the codec engine
// with memory streams on both sides.
#pragma once

#include <cstdint>
#include <vector>

#include "instcompress/CodecCompress.h"

namespace zki {

struct TCodecOutput {
    std::vector<uint8_t> bytes;  // everything that reached the sink
    uint32_t sum = 0;            // the sum RunCodec returned
};

// Runs method in direction (kExpanders or kCompressors) over input with
// RunCodec: the source size is input's size, expandedSize the count the LZH
// and LH5 expanders produce (compressing passes it on unused). component
// supplies the settings (key, compress margin, progress handler); keyedInput
// as the request's. Exceptions from the run pass through to the caller.
TCodecOutput RunCodecOnBytes(uint8_t method, TCodecDirection direction, const std::vector<uint8_t>& input,
                             int32_t expandedSize = 0, const TZKInstCompress& component = TZKInstCompress(),
                             bool keyedInput = false);

// The LZH compressor's whole stream for input, whatever its length compared
// with input: the run is set up in the expand direction, whose output budget
// is 0x7FFFFFFF, so nothing is refused for growing.
std::vector<uint8_t> CompressLzhUnbudgeted(const std::vector<uint8_t>& input);

}  // namespace zki
