// The pixels of the publisher's images once decoded, and what the window
// does to them before drawing: scaling to the size the display asks for and
// laying them on the page's colour. Kept apart from Win32 so that the
// arithmetic is tested everywhere; win32/PageImages.cpp decodes and draws.
#pragma once

#include <cstdint>
#include <vector>

namespace zki {

// An image as rows from the top, each pixel 0xAARRGGBB with the colour
// premultiplied by its alpha (what the system's decoder hands out as
// 32-bit PBGRA, read as little-endian words).
struct TPixels {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Data;  // Width * Height

    bool Empty() const { return Width <= 0 || Height <= 0; }
};

// image at width x height (both at least 1), each new pixel the average of
// the area of image it covers, weighted by how much of each pixel lies in
// it: a shrunk image keeps its detail as well as it can, an enlarged one
// comes out smooth where a pixel's edge meets the next.
// REQUIRES: !image.Empty().
TPixels ScalePixels(const TPixels& image, int width, int height);

// Each pixel of image laid over background (0xRRGGBB), opaque.
void LayOver(TPixels& image, uint32_t background);

}  // namespace zki
