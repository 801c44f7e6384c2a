/*
 * Builds icon images and whole .ico files byte by byte for tests. BitmapIconData writes a 40-byte
 * bitmap header, then the colour pixels, then the AND mask. PngIconData writes a PNG signature and
 * IHDR chunk, then filler. IconFileOf lays a 6-byte header and one 16-byte directory entry per
 * image before the image bytes, and points each entry at its image's data.
 */
#include "support/IconImages.h"

#include "platform/ByteOrder.h"

namespace zki {

namespace {

void Append32(std::vector<uint8_t>& out, uint32_t value)
{
    const size_t at = out.size();
    out.resize(at + 4);
    PutLE32(out.data() + at, value);
}

void AppendBE32(std::vector<uint8_t>& out, uint32_t value)
{
    // PNG fields are big-endian, so the most significant byte goes out first.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

std::vector<uint8_t> BitmapIconData(int size, uint8_t fill)
{
    // A size of 0 stands for a 256-pixel side, as in the directory entry's byte.
    const auto side = static_cast<uint32_t>(size == 0 ? 256 : size);
    std::vector<uint8_t> out;
    Append32(out, 40);        // biSize
    Append32(out, side);      // biWidth
    // The height is doubled because an icon bitmap stacks the colour rows and the mask rows.
    Append32(out, 2 * side);  // biHeight: the colour bits and the mask
    out.push_back(1);         // biPlanes
    out.push_back(0);
    out.push_back(32);  // biBitCount
    out.push_back(0);
    for (int i = 0; i < 6; ++i) Append32(out, 0);  // compression, image size, resolution, colours
    out.resize(out.size() + side * side * 4, fill);
    // The mask has one bit per pixel and each row is padded to 32 bits. A side of 16 gives
    // (16+31)/32*4 = 4 bytes per row, and a side of 256 gives 32.
    const uint32_t maskRow = (side + 31) / 32 * 4;
    out.resize(out.size() + maskRow * side, 0);
    return out;
}

std::vector<uint8_t> PngIconData(int size, size_t extra)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    AppendBE32(out, 13);
    out.insert(out.end(), {'I', 'H', 'D', 'R'});
    AppendBE32(out, static_cast<uint32_t>(size));
    AppendBE32(out, static_cast<uint32_t>(size));
    out.insert(out.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    AppendBE32(out, 0);                      // the CRC (not checked here)
    out.resize(out.size() + extra, 0x5A);
    return out;
}

TIconFileImage BitmapIcon(int size, uint8_t fill)
{
    // size & 0xFF turns 256 into the entry byte 0, which means 256. Sizes 1 to 255 pass unchanged.
    return {size & 0xFF, size & 0xFF, 1, 32, BitmapIconData(size, fill)};
}

TIconFileImage PngIcon(int size) { return {size & 0xFF, size & 0xFF, 1, 32, PngIconData(size)}; }

size_t IconEntryOffset(size_t index) { return 6 + 16 * index; }

std::vector<uint8_t> IconFileOf(const std::vector<TIconFileImage>& images)
{
    std::vector<uint8_t> out(6 + 16 * images.size(), 0);
    // Type 1 in the header marks the file as an icon; the image count follows it.
    PutLE16(out.data() + 2, 1);
    PutLE16(out.data() + 4, static_cast<uint16_t>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        uint8_t* entry = out.data() + IconEntryOffset(i);
        entry[0] = static_cast<uint8_t>(images[i].Width);
        entry[1] = static_cast<uint8_t>(images[i].Height);
        PutLE16(entry + 4, images[i].Planes);
        PutLE16(entry + 6, images[i].BitCount);
        PutLE32(entry + 8, static_cast<uint32_t>(images[i].Data.size()));
        // The images are appended in order after the directory, so the current size is exactly
        // where this image's bytes will start.
        PutLE32(entry + 12, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), images[i].Data.begin(), images[i].Data.end());
    }
    return out;
}

}  // namespace zki
