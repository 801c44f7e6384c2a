// The payload search: how the launcher, and every reader of packages after
// it, finds the payload offset P through the marker in the launcher image.
#pragma once

#include <cstdint>

#include "platform/Stream.h"

namespace zki {

constexpr int32_t kSearchChunkSize = 16384;  // consecutive chunks overlap by the marker text's 8 bytes

// What the payload search found.
struct TPayloadSearch {
    int32_t Offset = 0;         // P, or 0 or below when there is no payload
    int64_t MarkerOffset = -1;  // file offset of the marker whose value gave Offset; -1 when no marker counted
};

// Searches stream from its start for the marker text in 16384-byte chunks
// and reads the value behind the first occurrence that settles the search:
// 'X' or a value not below the stream's size give 0; a value of 0 goes on
// with the next chunk, which starts 8 bytes before the end of the chunk
// just searched; any other value (negative ones too) is the result. Fewer
// than 4 value bytes behind the text give 0.
TPayloadSearch SearchPayload(TStream& stream);

}  // namespace zki
