// The headers of PNG and BMP files, read with every size checked against
// the bytes there before it is used: the file comes from the publisher at
// package time and from archive 1 at install time, and neither is trusted
// to be what its name says.
#include "package/PageImage.h"

#include <algorithm>
#include <array>
#include <string>

namespace zki {

namespace {

// ReadImageHeader compares the file's first bytes against this whole signature.
constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// The signature, then the first chunk: length (4), "IHDR" (4), its 13 bytes, CRC (4).
constexpr size_t kPngHeaderEnd = 8 + 4 + 4 + 13 + 4;
constexpr size_t kBmpFileHeaderSize = 14;
constexpr uint32_t kBmpCoreHeaderSize = 12;  // the OS/2 header: 16-bit sides
// Any size of at least this is accepted, and only its leading fields are read.
constexpr uint32_t kBmpInfoHeaderSize = 40;  // and the later ones, which begin as it does

// PNG stores its integers most significant byte first.
uint32_t BigEndian32(const uint8_t* p)
{
    return (uint32_t {p[0]} << 24) | (uint32_t {p[1]} << 16) | (uint32_t {p[2]} << 8) | p[3];
}
// BMP stores its fields least significant byte first.
uint32_t LittleEndian32(const uint8_t* p)
{
    return uint32_t {p[0]} | (uint32_t {p[1]} << 8) | (uint32_t {p[2]} << 16) | (uint32_t {p[3]} << 24);
}
uint16_t LittleEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The CRC-32 PNG chunks carry (the polynomial of ISO 3309, bit by bit: a
// header is 17 bytes).
uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The mask 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in without a branch; the start value and the result are both
        // inverted.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// The sides come as int64_t, so a BMP's signed value and a PNG's full unsigned value are compared
// without wrapping.
void CheckSides(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0)
        throw EInvalidImage("the image has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")");
    if (width > kPageImageMaxSide || height > kPageImageMaxSide)
        throw EInvalidImage("the image is " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels; neither side may be longer than " + std::to_string(kPageImageMaxSide));
}

TImageHeader ReadPngHeader(const uint8_t* data, size_t size)
{
    // kPngHeaderEnd covers the signature, the IHDR chunk and its CRC, so every read below stays
    // inside data.
    if (size < kPngHeaderEnd) throw EInvalidImage("the PNG file ends inside its header");
    const uint8_t* chunk = data + kPngSignature.size();
    // The first chunk must be IHDR with a length of exactly 13.
    if (BigEndian32(chunk) != 13 || std::string(chunk + 4, chunk + 8) != "IHDR")
        throw EInvalidImage("the PNG file does not begin with its IHDR header");
    const uint8_t* header = chunk + 8;
    // The CRC covers the chunk type and its 13 data bytes, but not the length, and is stored right
    // after the data.
    if (Crc32(chunk + 4, 4 + 13) != BigEndian32(header + 13))
        throw EInvalidImage("the PNG header's checksum does not match: the file is damaged");
    const int64_t width = BigEndian32(header);
    const int64_t height = BigEndian32(header + 4);
    const uint8_t depth = header[8];
    const uint8_t colour = header[9];
    // Each colour type allows only the depths listed; any other pair is refused.
    bool known = false;
    switch (colour) {
    case 0: known = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;  // grey
    case 3: known = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;                 // palette
    case 2:                                                                                      // RGB
    case 4:                                                                                      // grey, alpha
    case 6: known = depth == 8 || depth == 16; break;                                            // RGB, alpha
    default: break;
    }
    if (!known)
        throw EInvalidImage("the PNG header names colour type " + std::to_string(colour) + " at " +
                            std::to_string(depth) + " bits, which no PNG has");
    // Compression and filter must be 0, and interlace may be 0 or 1.
    if (header[10] != 0 || header[11] != 0 || header[12] > 1)
        throw EInvalidImage("the PNG header names a compression, filter or interlace method that PNG does not have");
    CheckSides(width, height);
    // CheckSides has capped both sides at kPageImageMaxSide, so the casts keep their values.
    return {TImageFormat::Png, static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

TImageHeader ReadBmpHeader(const uint8_t* data, size_t size)
{
    // The 14-byte file header and the 4-byte size of the info header must both be present before
    // either is read.
    if (size < kBmpFileHeaderSize + 4) throw EInvalidImage("the BMP file ends inside its header");
    const uint32_t pixelsAt = LittleEndian32(data + 10);
    const uint32_t infoSize = LittleEndian32(data + kBmpFileHeaderSize);
    if (infoSize != kBmpCoreHeaderSize && infoSize < kBmpInfoHeaderSize)
        throw EInvalidImage("the BMP header has an unknown size (" + std::to_string(infoSize) + " bytes)");
    // The first check guarantees at least 18 bytes, so this subtraction cannot wrap.
    if (size - kBmpFileHeaderSize < infoSize) throw EInvalidImage("the BMP file ends inside its header");
    const uint8_t* info = data + kBmpFileHeaderSize;
    int64_t width, height;
    uint16_t planes, bits;
    uint32_t compression = 0;
    // The core header holds 16-bit unsigned sides; later headers hold signed 32-bit sides, read
    // through int32_t so that a negative height keeps its sign.
    if (infoSize == kBmpCoreHeaderSize) {
        width = LittleEndian16(info + 4);
        height = LittleEndian16(info + 6);
        planes = LittleEndian16(info + 8);
        bits = LittleEndian16(info + 10);
    } else {
        width = static_cast<int32_t>(LittleEndian32(info + 4));
        height = static_cast<int32_t>(LittleEndian32(info + 8));  // negative: the rows run top down
        planes = LittleEndian16(info + 12);
        bits = LittleEndian16(info + 14);
        compression = LittleEndian32(info + 16);
    }
    // Negating in int64_t cannot overflow, even for INT32_MIN; for example, -600 becomes 600.
    if (height < 0) height = -height;
    if (planes != 1) throw EInvalidImage("the BMP header names " + std::to_string(planes) + " planes, not 1");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        throw EInvalidImage("the BMP header names " + std::to_string(bits) + " bits a pixel, which no BMP has");
    // 0 none, 1 RLE8, 2 RLE4, 3 bit fields; JPEG and PNG inside a BMP are for printers.
    if (compression > 3)
        throw EInvalidImage("the BMP file is compressed with method " + std::to_string(compression) +
                            ", which the installer cannot show");
    CheckSides(width, height);
    // The pixels must start after both headers and no later than the end of the file.
    if (pixelsAt < kBmpFileHeaderSize + infoSize || pixelsAt > size)
        throw EInvalidImage("the BMP header places the pixels outside the file");
    // Only uncompressed pixels are measured against the file; for the other methods the length of
    // the pixel data is not checked here.
    if (compression == 0) {
        // Rows padded to 4 bytes.
        const uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
        // With sides capped at 2048 and at most 32 bits, this product cannot overflow 64 bits.
        if (rowBytes * static_cast<uint64_t>(height) > size - pixelsAt)
            throw EInvalidImage("the BMP file ends inside its pixels");
    }
    return {TImageFormat::Bmp, static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

}  // namespace

TImageHeader ReadImageHeader(const uint8_t* data, size_t size)
{
    // PNG needs its full signature, while BMP is recognised by two letters alone; its reader then
    // checks the rest.
    if (size >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), data))
        return ReadPngHeader(data, size);
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ReadBmpHeader(data, size);
    throw EInvalidImage("not a PNG or BMP image");
}

// Every format other than Png maps to ".bmp".
const char* ImageExtension(TImageFormat format) { return format == TImageFormat::Png ? ".png" : ".bmp"; }

}  // namespace zki
