// Icon files (.ico) and the icon resources of a PE image.
//
// An icon file is a 6-byte header (reserved 0, type 1, the image count),
// a 16-byte directory entry per image (width and height, 0 meaning 256,
// colour count, reserved, planes, bits per pixel, the image's size and its
// file offset), and the images: each a device-independent bitmap (a
// BITMAPINFOHEADER, the colour table, the colour bits and the AND mask,
// bottom-up, the height counting both) or a complete PNG file.
//
// In a PE image the same images are RT_ICON resources, one per image, and
// an RT_GROUP_ICON resource takes the header's place: the 6-byte header and
// a 14-byte entry per image whose last field is the RT_ICON resource's
// number instead of a file offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace zki {

// An icon file that cannot be used; the message names the file.
class EIconFileError : public Exception {
public:
    using Exception::Exception;
};

// Limits on what an icon file may hold here.
constexpr int kIconMaxImages = 256;
constexpr size_t kIconFileMaxSize = 16u << 20;

// One image of an icon.
struct TIconImage {
    uint8_t Width = 0;   // as the directory gives it: 0 means 256
    uint8_t Height = 0;  // likewise
    uint8_t ColorCount = 0;
    uint16_t Planes = 0;
    uint16_t BitCount = 0;
    std::vector<uint8_t> Data;  // the bitmap or the PNG file
    bool IsPng() const;
};

// The images of an icon file, in the file's order. A directory entry whose
// planes or bit count read 0 gets them from its image. Raises
// EIconFileError, its message starting with name, when the file is no icon
// file (too short, reserved or type not 0 and 1), holds no image or more
// than kIconMaxImages, is larger than kIconFileMaxSize, or an image is
// empty, overlaps the directory, runs past the file's end, the images
// together claim more bytes than follow the directory, an image is neither a
// PNG file nor a bitmap, or has a size other than its entry says (or, for a
// bitmap, fewer bytes than its header, colours and masks need).
std::vector<TIconImage> ReadIconFile(const std::vector<uint8_t>& bytes, const std::string& name);

// The RT_GROUP_ICON resource for images whose RT_ICON resources are
// numbered ids (one per image, in the same order).
std::vector<uint8_t> MakeIconGroup(const std::vector<TIconImage>& images, const std::vector<uint16_t>& ids);

// The RT_ICON numbers an RT_GROUP_ICON resource names. Raises
// EResourceError (package/PeResources.h) when the group is too short for
// its header or its count of entries.
std::vector<uint16_t> IconGroupIds(const std::vector<uint8_t>& group);

}  // namespace zki
