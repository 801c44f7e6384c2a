// Icon images and icon files for the tests of the icon reader and the
// resource writer, built byte by byte from the .ico layout (see
// package/IconFile.h): bitmaps of 32 bits per pixel with their AND mask,
// and stand-in PNG files whose signature and IHDR header are real and whose
// pixel data is filler (nothing here decodes it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zki {

// A size x size bitmap image (size 0 means 256), every pixel fill.
std::vector<uint8_t> BitmapIconData(int size, uint8_t fill);

// A PNG file's signature and IHDR for size x size RGBA, then extra filler bytes.
std::vector<uint8_t> PngIconData(int size, size_t extra = 64);

// One image for IconFileOf: its directory entry's fields and its bytes.
struct TIconFileImage {
    int Width = 0;  // the entry's byte: 0 means 256
    int Height = 0;
    uint16_t Planes = 1;
    uint16_t BitCount = 32;
    std::vector<uint8_t> Data;
};

TIconFileImage BitmapIcon(int size, uint8_t fill);  // size 1..256
TIconFileImage PngIcon(int size);                   // size 1..256

// An icon file of images: header, directory, then the images in order.
std::vector<uint8_t> IconFileOf(const std::vector<TIconFileImage>& images);

// Where image index's directory entry stands in such a file.
size_t IconEntryOffset(size_t index);

}  // namespace zki
