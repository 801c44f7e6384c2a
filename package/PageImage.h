// The publisher's images on the installer's pages: a side image (the
// welcome and finish pages, at the left) and a header image (the top strip
// of the other pages), each a PNG or BMP file that zki checks when it
// builds the package and carries in archive 1, and that the installer
// reads back before drawing it.
//
// Only the header is read here (the signature, the dimensions, the kinds a
// decoder of the system takes): enough for zki to refuse a file that is not
// an image, or not one the installer can show, with a message that says why.
// Decoding the pixels is the installer's (programs/installer/win32).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Exception.h"

namespace zki {

// The entries of archive 1 that hold the images; the manifest names them
// (SideImage, HeaderImage), and the extension follows the format.
constexpr const char* kSideImageEntryStem = "Installer\\side-image";
constexpr const char* kHeaderImageEntryStem = "Installer\\header-image";

// An image is read whole into memory; readers refuse a larger entry.
constexpr int32_t kPageImageMaxSize = 4 * 1024 * 1024;
// Neither side of an image may be longer: larger than any page at 300 %.
constexpr int32_t kPageImageMaxSide = 2048;

// The sizes the images are drawn at, in pixels at 96 DPI: the box an image
// is scaled to fit (keeping its proportions) after the display's scale. A
// side image made at 164 x 314 and a header image at 150 x 57 fill their
// boxes at 100 %; at 150 % (144 DPI) they are drawn 1.5 times as large.
constexpr int kSideImageWidth = 164;
constexpr int kSideImageHeight = 314;
constexpr int kHeaderImageWidth = 150;
constexpr int kHeaderImageHeight = 57;

enum class TImageFormat { Png, Bmp };

struct TImageHeader {
    TImageFormat Format = TImageFormat::Png;
    int32_t Width = 0;
    int32_t Height = 0;
};

// A file that is not an image the installer can show; the message says
// why, and the caller adds the file's name.
class EInvalidImage : public Exception {
public:
    using Exception::Exception;
};

// The header of the PNG or BMP in data[0, size). Raises EInvalidImage when
// it is neither, is cut short, is of a kind no decoder takes (an unknown
// PNG colour type, a BMP compression other than none, RLE or bit fields),
// or a side is 0 or longer than kPageImageMaxSide.
TImageHeader ReadImageHeader(const uint8_t* data, size_t size);

// ".png" or ".bmp".
const char* ImageExtension(TImageFormat format);

}  // namespace zki
