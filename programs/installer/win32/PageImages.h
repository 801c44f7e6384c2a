// Decoding the publisher's images (PNG, BMP) and drawing them, for the
// installer's window. Windows decodes them (its imaging component, through
// COM); scaling is ours (PagePixels.h), so the result is the same on every
// system that decodes.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "programs/installer/PagePixels.h"

namespace zki {

// The pixels of bytes (a PNG or BMP file), or nothing when the system
// cannot decode them (no imaging component, a damaged file): the page is
// then shown without the image. Initialises COM on the calling thread for
// the time of the call.
std::optional<TPixels> DecodePageImage(const std::string& bytes);

// Draws image (opaque: LayOver first) with its top left corner at x, y.
void DrawPixels(HDC dc, const TPixels& image, int x, int y);

}  // namespace zki
