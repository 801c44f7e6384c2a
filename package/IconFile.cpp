// Reading icon files and writing icon group resources. Every field of the
// file is checked against the file before it is used; the checks of one
// image read its PNG header or its bitmap header, so that an image that
// would not draw is refused here rather than shipped.
#include "package/IconFile.h"

#include <algorithm>

#include "package/PeResources.h"
#include "platform/ByteOrder.h"

namespace zki {

namespace {

constexpr size_t kHeaderSize = 6;       // reserved, type, count
constexpr size_t kFileEntrySize = 16;   // ... bytes in the image, its file offset
constexpr size_t kGroupEntrySize = 14;  // ... bytes in the image, its RT_ICON number
constexpr uint16_t kTypeIcon = 1;
constexpr uint16_t kTypeCursor = 2;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kPngHeaderEnd = 33;        // signature, IHDR chunk length and type, 13 data bytes, CRC
constexpr uint32_t kBitmapHeaderSize = 40;  // BITMAPINFOHEADER; later versions are longer
constexpr uint32_t kBitmapPlain = 0;        // BI_RGB: no compression

// PNG header fields are big-endian, unlike the icon file's own.
uint32_t GetBE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// Bytes in a bitmap row of width pixels at bits per pixel, rows padded to 32 bits.
uint64_t RowBytes(uint64_t width, uint64_t bits) { return (width * bits + 31) / 32 * 4; }

// Bits per pixel of a PNG image from its IHDR bit depth and colour type.
uint16_t PngBitCount(uint8_t depth, uint8_t colourType)
{
    switch (colourType) {
    case 2: return static_cast<uint16_t>(depth * 3);  // RGB
    case 4: return static_cast<uint16_t>(depth * 2);  // grey and alpha
    case 6: return static_cast<uint16_t>(depth * 4);  // RGB and alpha
    default: return depth;                            // grey, palette
    }
}

}  // namespace

// Only the 8-byte signature at the start of the data is checked.
bool TIconImage::IsPng() const
{
    return Data.size() >= sizeof kPngSignature && std::equal(kPngSignature, kPngSignature + 8, Data.begin());
}

// Copies each image's bytes out of the file and checks it before the next one; the first problem
// throws EIconFileError naming the file, so no partial list is returned.
std::vector<TIconImage> ReadIconFile(const std::vector<uint8_t>& bytes, const std::string& name)
{
    // fail always throws, so no code after a failed check runs.
    auto fail = [&](const std::string& what) { throw EIconFileError(name + ": " + what); };
    const uint64_t size = bytes.size();
    if (size > kIconFileMaxSize) {
        fail("the file has " + std::to_string(size) + " bytes, more than the " + std::to_string(kIconFileMaxSize) +
             " an icon file may have here");
    }
    if (size < kHeaderSize)
        fail("the file (" + std::to_string(size) + " bytes) is too short for an icon file's header");
    const uint16_t reserved = GetLE16(bytes.data());
    const uint16_t type = GetLE16(bytes.data() + 2);
    const uint16_t count = GetLE16(bytes.data() + 4);
    // Cursor files have the same header with type 2, so they get their own message.
    if (reserved == 0 && type == kTypeCursor) fail("this is a cursor file, not an icon file");
    if (reserved != 0 || type != kTypeIcon) {
        fail("no icon file: its header reads reserved " + std::to_string(reserved) + ", type " + std::to_string(type) +
             " (an icon file has 0 and 1)");
    }
    if (count == 0) fail("the icon file holds no image");
    if (count > kIconMaxImages) {
        fail("the icon file holds " + std::to_string(count) + " images, more than the " +
             std::to_string(kIconMaxImages) + " a package icon may have");
    }
    // Computed in 64 bits: e.g. 3 images end the directory at 6 + 48 = 54.
    const uint64_t directoryEnd = kHeaderSize + uint64_t {count} * kFileEntrySize;
    if (directoryEnd > size) {
        fail("its directory of " + std::to_string(count) + " images ends at offset " + std::to_string(directoryEnd) +
             ", past the file's end at " + std::to_string(size));
    }

    std::vector<TIconImage> images(count);
    uint64_t claimed = 0;  // images may not share bytes: together they fit behind the directory
    for (size_t i = 0; i < count; ++i) {
        const std::string which = "image " + std::to_string(i + 1) + " of " + std::to_string(count);
        const uint8_t* entry = bytes.data() + kHeaderSize + i * kFileEntrySize;
        TIconImage& image = images[i];
        image.Width = entry[0];
        image.Height = entry[1];
        image.ColorCount = entry[2];
        image.Planes = GetLE16(entry + 4);
        image.BitCount = GetLE16(entry + 6);
        const uint64_t length = GetLE32(entry + 8);
        const uint64_t offset = GetLE32(entry + 12);
        if (length == 0) fail(which + " is empty");
        // Image data may not start inside the header or the directory.
        if (offset < directoryEnd) {
            fail(which + " at offset " + std::to_string(offset) + " overlaps the directory, which ends at " +
                 std::to_string(directoryEnd));
        }
        // offset is checked against size before size - offset is formed, so the subtraction cannot
        // wrap.
        if (offset > size || length > size - offset) {
            fail(which + " (" + std::to_string(length) + " bytes at offset " + std::to_string(offset) +
                 ") runs past the file's end at " + std::to_string(size));
        }
        // The running total may not pass the bytes behind the directory: e.g. a 100-byte file with
        // one image (directory ends at 22) allows 78 bytes in all.
        claimed += length;
        if (claimed > size - directoryEnd) {
            fail("images 1 to " + std::to_string(i + 1) + " claim " + std::to_string(claimed) +
                 " bytes, more than the " + std::to_string(size - directoryEnd) + " behind the directory");
        }
        // Each image keeps a copy of its bytes; the checks below read that copy.
        image.Data.assign(bytes.begin() + static_cast<ptrdiff_t>(offset),
                          bytes.begin() + static_cast<ptrdiff_t>(offset + length));
        const uint8_t* data = image.Data.data();
        // A directory byte of 0 stands for 256 pixels.
        const uint32_t width = image.Width == 0 ? 256 : image.Width;
        const uint32_t height = image.Height == 0 ? 256 : image.Height;
        const std::string entrySize = std::to_string(width) + "x" + std::to_string(height);

        uint16_t planes = 1;
        uint16_t bitCount = 0;
        if (image.IsPng()) {
            // The chunk type sits at bytes 12 to 15, after the 8-byte signature and the 4-byte
            // length; width, height, depth and colour type follow at 16, 20, 24 and 25.
            if (length < kPngHeaderEnd || !std::equal(data + 12, data + 16, "IHDR"))
                fail(which + " is a PNG file without its IHDR header");
            const uint32_t pngWidth = GetBE32(data + 16);
            const uint32_t pngHeight = GetBE32(data + 20);
            if (pngWidth != width || pngHeight != height) {
                fail(which + " is a " + std::to_string(pngWidth) + "x" + std::to_string(pngHeight) +
                     " PNG image, but its directory entry says " + entrySize);
            }
            // e.g. depth 8 with colour type 6 gives 32 bits per pixel.
            bitCount = PngBitCount(data[24], data[25]);
        } else if (length >= 4 && GetLE32(data) >= kBitmapHeaderSize && GetLE32(data) <= length) {
            const uint32_t headerSize = GetLE32(data);
            const auto bmpWidth = static_cast<int32_t>(GetLE32(data + 4));
            const auto bmpHeight = static_cast<int32_t>(GetLE32(data + 8));
            planes = GetLE16(data + 12);
            bitCount = GetLE16(data + 14);
            const uint32_t compression = GetLE32(data + 16);
            const uint32_t colorsUsed = GetLE32(data + 32);
            // The bitmap's height counts the colour rows and the mask rows, so it must be twice
            // the entry's: a 32x32 entry needs height 64.
            if (bmpWidth != static_cast<int32_t>(width) || bmpHeight != static_cast<int32_t>(2 * height)) {
                fail(which + " is a bitmap of width " + std::to_string(bmpWidth) + " and height " +
                     std::to_string(bmpHeight) + " (twice the icon's, for the mask), but its directory entry says " +
                     entrySize);
            }
            if (planes != 1) fail(which + " is a bitmap of " + std::to_string(planes) + " planes, not 1");
            if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
                fail(which + " is a bitmap of " + std::to_string(bitCount) + " bits per pixel");
            if (compression != kBitmapPlain) {
                fail(which + " is a compressed bitmap (method " + std::to_string(compression) +
                     "); an icon holds plain bitmaps or PNG images");
            }
            // The palette has the colours-used count if set, else 2^bitCount entries for 8 bits or
            // fewer, else none; e.g. 4 bits gives 16 entries of 4 bytes.
            const uint64_t colors = colorsUsed != 0 ? colorsUsed : bitCount <= 8 ? uint64_t {1} << bitCount : 0;
            // e.g. 32x32 at 32 bits: 40 + 0 + 128 x 32 + 4 x 32 = 4264 bytes.
            const uint64_t needed =
                headerSize + colors * 4 + RowBytes(width, bitCount) * height + RowBytes(width, 1) * height;
            if (length < needed) {
                fail(which + " holds " + std::to_string(length) + " bytes, fewer than the " + std::to_string(needed) +
                     " its " + entrySize + " bitmap of " + std::to_string(bitCount) +
                     " bits per pixel with its colours and mask needs");
            }
        } else {
            fail(which + " is neither a PNG image nor a bitmap");
        }
        // Directory values stand; only zeros are filled in from the image's header, so a PNG image
        // with 0 planes gets 1.
        if (image.Planes == 0) image.Planes = planes;
        if (image.BitCount == 0) image.BitCount = bitCount;
    }
    return images;
}

// Writes the 6-byte header with type 1 and the count, then one 14-byte entry per image, its
// RT_ICON number taken from ids at the same index; ids needs at least as many numbers as images.
std::vector<uint8_t> MakeIconGroup(const std::vector<TIconImage>& images, const std::vector<uint16_t>& ids)
{
    // Zero-filled, so the reserved header word and byte 3 of each entry, never written, stay 0.
    std::vector<uint8_t> group(kHeaderSize + images.size() * kGroupEntrySize, 0);
    PutLE16(group.data() + 2, kTypeIcon);
    PutLE16(group.data() + 4, static_cast<uint16_t>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        uint8_t* entry = group.data() + kHeaderSize + i * kGroupEntrySize;
        const TIconImage& image = images[i];
        entry[0] = image.Width;
        entry[1] = image.Height;
        entry[2] = image.ColorCount;
        PutLE16(entry + 4, image.Planes);
        PutLE16(entry + 6, image.BitCount);
        // The length is the size of the image's data, the bytes of its RT_ICON resource.
        PutLE32(entry + 8, static_cast<uint32_t>(image.Data.size()));
        PutLE16(entry + 12, ids[i]);
    }
    return group;
}

// Returns the RT_ICON numbers a group names, in entry order, once the group is known to hold its
// header and every entry.
std::vector<uint16_t> IconGroupIds(const std::vector<uint8_t>& group)
{
    if (group.size() < kHeaderSize) {
        throw EResourceError("The launcher image's icon group (" + std::to_string(group.size()) +
                             " bytes) is too short for its header");
    }
    const uint16_t count = GetLE16(group.data() + 4);
    // Computed in 64 bits, so the bound holds for any count.
    if (kHeaderSize + uint64_t {count} * kGroupEntrySize > group.size()) {
        throw EResourceError("The launcher image's icon group of " + std::to_string(group.size()) +
                             " bytes is too short for its " + std::to_string(count) + " entries");
    }
    std::vector<uint16_t> ids(count);
    // The number is the last field of each 14-byte entry, at offset 12.
    for (size_t i = 0; i < count; ++i) ids[i] = GetLE16(group.data() + kHeaderSize + i * kGroupEntrySize + 12);
    return ids;
}

}  // namespace zki
