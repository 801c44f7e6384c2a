// The encoder of solid LZMA blocks (instcompress/lzma/SolidLzma.h): a
// block's bytes as one raw LZMA stream and the properties it was made with.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "instcompress/lzma/SolidLzma.h"

namespace zki {

struct TLzmaBlock {
    std::array<uint8_t, kLzmaPropsSize> Props {};
    std::vector<uint8_t> Stream;
};

// The dictionary level gives (1..9, the coder's own levels: 9 is 64 MiB),
// never above kSolidMaxDictionary, nor much above size.
uint32_t LzmaDictionaryFor(int level, size_t size);

// Encodes size bytes of data at level (1..9) with a dictionary of
// dictionary bytes (0: LzmaDictionaryFor). Raises ESolidBlockError when
// the coder fails (out of memory).
TLzmaBlock LzmaEncodeBlock(const uint8_t* data, size_t size, int level, uint32_t dictionary = 0);

}  // namespace zki
