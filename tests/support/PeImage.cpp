#include "support/PeImage.h"

#include <string>

#include "platform/ByteOrder.h"

namespace {

constexpr int kDirectoryCount = 16;
constexpr size_t kImageSize = 400;

size_t DirectoriesOffset(bool pe32Plus) { return pe32Plus ? 112 : 96; }

void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

} // namespace

size_t PeRvaCountField(bool pe32Plus) { return kPeOptionalHeaderOffset + DirectoriesOffset(pe32Plus) - 4; }

size_t PeSecurityDirectoryField(bool pe32Plus)
{
    return kPeOptionalHeaderOffset + DirectoriesOffset(pe32Plus) + 4 * 8;
}

std::vector<uint8_t> SyntheticPeHeaders(bool pe32Plus)
{
    const size_t optionalSize = DirectoriesOffset(pe32Plus) + kDirectoryCount * 8;
    std::vector<uint8_t> image(kPeOptionalHeaderOffset + optionalSize, 0);
    image[0] = 'M';
    image[1] = 'Z';
    PutLE32(image.data() + kPeLfanewField, kPeHeaderOffset);
    image[kPeHeaderOffset] = 'P';
    image[kPeHeaderOffset + 1] = 'E';
    Put16(image, kPeHeaderOffset + 4, 0x14c);  // Machine: i386
    Put16(image, kPeSizeOfOptionalHeaderField, static_cast<uint16_t>(optionalSize));
    Put16(image, kPeOptionalHeaderOffset, pe32Plus ? 0x20b : 0x10b);
    PutLE32(image.data() + PeRvaCountField(pe32Plus), kDirectoryCount);
    return image;
}

std::vector<uint8_t> SyntheticPeImage(bool pe32Plus)
{
    std::vector<uint8_t> image = SyntheticPeHeaders(pe32Plus);
    const std::string marker = "ZKI_SIZEXXXX";
    image.resize(image.size() + 16, 0x90);
    image.insert(image.end(), marker.begin(), marker.end());
    image.resize(kImageSize, 0x90);
    return image;
}

std::vector<uint8_t> CertificateEntry(uint32_t dwLength)
{
    std::vector<uint8_t> entry(dwLength, 0x30);
    PutLE32(entry.data(), dwLength);
    Put16(entry, 4, 0x0200);
    Put16(entry, 6, 0x0002);
    entry.resize((dwLength + 7) / 8 * 8, 0);
    return entry;
}

void AppendSignature(std::vector<uint8_t>& package, size_t padding, const std::vector<uint8_t>& table, bool pe32Plus)
{
    package.insert(package.end(), padding, 0);
    const size_t field = PeSecurityDirectoryField(pe32Plus);
    PutLE32(package.data() + field, static_cast<uint32_t>(package.size()));
    PutLE32(package.data() + field + 4, static_cast<uint32_t>(table.size()));
    package.insert(package.end(), table.begin(), table.end());
}
