/*
 * Converts archive and entry headers between their decoded fields and fixed little-endian byte
 * images, checks an archive header's magic, and computes the additive checksum. Encode and Decode
 * of each header use the same byte offsets, so a header that is encoded and decoded again keeps
 * every field.
 */
#include "instcompress/ArchiveFormat.h"

#include <cstring>

#include "platform/ByteOrder.h"

namespace zki {

const char* const kMethodIDs[kMethodCount] = {"NON", "RLE", "LZH", "CUS", "LH5"};

namespace {
constexpr uint8_t kMagic[5] = {'S', 'P', 'I', 'S', 0x1A};
}

// Only the five magic bytes are compared; CompressID, ArchiveType and the other fields are left
// for the caller to judge.
bool TArchiveHeader::HasMagic() const { return std::memcmp(Magic.data(), kMagic, sizeof(kMagic)) == 0; }

std::array<uint8_t, kArchiveHeaderSize> TArchiveHeader::Encode() const
{
    std::array<uint8_t, kArchiveHeaderSize> out {};
    std::memcpy(&out[0], Magic.data(), 5);
    std::memcpy(&out[5], CompressID.data(), 3);
    // Signed fields go out through uint32_t casts, so a negative value keeps its two's-complement
    // bits and Decode's int32_t cast restores it. Offsets 0, 5, 8, 12, 13 and 17 end at byte 21,
    // kArchiveHeaderSize.
    PutLE32(&out[8], static_cast<uint32_t>(TotalSize));
    out[12] = ArchiveType;
    PutLE32(&out[13], static_cast<uint32_t>(Reserved));
    PutLE32(&out[17], static_cast<uint32_t>(KeyFlag));
    return out;
}

TArchiveHeader TArchiveHeader::Decode(const uint8_t* bytes)
{
    TArchiveHeader h;
    std::memcpy(h.Magic.data(), &bytes[0], 5);
    std::memcpy(h.CompressID.data(), &bytes[5], 3);
    h.TotalSize = static_cast<int32_t>(GetLE32(&bytes[8]));
    h.ArchiveType = bytes[12];
    h.Reserved = static_cast<int32_t>(GetLE32(&bytes[13]));
    h.KeyFlag = static_cast<int32_t>(GetLE32(&bytes[17]));
    return h;
}

std::array<uint8_t, kEntryHeaderSize> TEntryHeader::Encode() const
{
    std::array<uint8_t, kEntryHeaderSize> out {};
    // The one-byte Method at offset 16 leaves the later 32-bit fields unaligned, hence byte-wise
    // Put calls; the offsets end at 25, kEntryHeaderSize.
    PutLE16(&out[0], static_cast<uint16_t>(NameLength));
    PutLE32(&out[2], DateTime);
    PutLE16(&out[6], Attributes);
    PutLE32(&out[8], static_cast<uint32_t>(ExpandedSize));
    PutLE32(&out[12], static_cast<uint32_t>(CompressedSize));
    out[16] = Method;
    PutLE32(&out[17], static_cast<uint32_t>(Checksum));
    PutLE32(&out[21], static_cast<uint32_t>(KeyFlag));
    return out;
}

TEntryHeader TEntryHeader::Decode(const uint8_t* bytes)
{
    TEntryHeader h;
    h.NameLength = static_cast<int16_t>(GetLE16(&bytes[0]));
    h.DateTime = GetLE32(&bytes[2]);
    h.Attributes = GetLE16(&bytes[6]);
    h.ExpandedSize = static_cast<int32_t>(GetLE32(&bytes[8]));
    h.CompressedSize = static_cast<int32_t>(GetLE32(&bytes[12]));
    h.Method = bytes[16];
    h.Checksum = static_cast<int32_t>(GetLE32(&bytes[17]));
    h.KeyFlag = static_cast<int32_t>(GetLE32(&bytes[21]));
    return h;
}

uint32_t ChecksumOf(const uint8_t* data, size_t size, uint32_t sum)
{
    // Wraps modulo 2^32; bytes {0xFF, 0x02} from sum 0 give 0x101, and passing a previous result
    // as sum continues one running total.
    for (size_t i = 0; i < size; ++i) sum += data[i];
    return sum;
}

}  // namespace zki
