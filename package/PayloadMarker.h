// The payload marker: 12 bytes inside the launcher image, the 8-byte text
// that the payload search looks for, then the payload's file offset P
// (signed 32-bit little-endian) that the package builder writes in place.
// A first value byte 'X' means that the image carries no payload.
//
// The text must occur exactly once in a launcher image, so no other constant
// may hold it: the search text is read at run time from the marker's own
// bytes through a volatile access, and the compiler has no copy to make.
#pragma once

#include <cstdint>
#include <string>

namespace zki {

constexpr int kMarkerTextSize = 8;
constexpr int kMarkerValueSize = 4;
constexpr int kMarkerSize = kMarkerTextSize + kMarkerValueSize;
constexpr uint8_t kMarkerNoPayload = 'X';

// The marker as it stands in the image: the text, then "XXXX".
extern const volatile uint8_t kPayloadMarker[kMarkerSize];

// The marker's 8 text bytes, read from the marker itself.
std::string PayloadMarkerText();

}  // namespace zki
