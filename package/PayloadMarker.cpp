#include "package/PayloadMarker.h"

namespace zki {

// Written byte by byte so that no string literal holds the text.
const volatile uint8_t kPayloadMarker[kMarkerSize] = {
    'Z', 'K', 'I', '_', 'S', 'I', 'Z', 'E', kMarkerNoPayload, kMarkerNoPayload, kMarkerNoPayload, kMarkerNoPayload};

std::string PayloadMarkerText()
{
    std::string text(kMarkerTextSize, '\0');
    for (int i = 0; i < kMarkerTextSize; ++i) text[static_cast<size_t>(i)] = static_cast<char>(kPayloadMarker[i]);
    return text;
}

}  // namespace zki
