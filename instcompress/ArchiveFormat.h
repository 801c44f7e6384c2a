// The archive file format: a 21-byte archive header, then entries of a
// 25-byte entry header, the name and the stored data. All integers are
// little-endian with no padding; the structs below hold the decoded fields
// and convert to and from their exact byte images.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zki {

constexpr int kArchiveHeaderSize = 21;
constexpr int kEntryHeaderSize = 25;

// The five method IDs; the method number is the index.
enum TMethod : uint8_t { kMethodNON = 0, kMethodRLE = 1, kMethodLZH = 2, kMethodCUS = 3, kMethodLH5 = 4 };
constexpr int kMethodCount = 5;
// Compression levels of method 4 (LH5): 1 fastest, 9 smallest.
constexpr int32_t kMinCompressLevel = 1;
constexpr int32_t kDefaultCompressLevel = 6;
constexpr int32_t kMaxCompressLevel = 9;
extern const char* const kMethodIDs[kMethodCount];

constexpr uint8_t kArchiveTypeMulti = 1;  // caMulti, the only archive type
constexpr int32_t kKeyFlagKeyed = 2;      // stored bytes pass through the key stream
constexpr uint16_t kAttributeArchive = 0x20;

struct TArchiveHeader {
    std::array<uint8_t, 5> Magic {};  // "SPIS" 0x1A
    std::array<char, 3> CompressID {};
    int32_t TotalSize = 0;  // sum of the entries' ExpandedSize
    uint8_t ArchiveType = 0;
    int32_t Reserved = 0;
    int32_t KeyFlag = 0;

    bool HasMagic() const;
    std::array<uint8_t, kArchiveHeaderSize> Encode() const;
    static TArchiveHeader Decode(const uint8_t* bytes);
};

struct TEntryHeader {
    int16_t NameLength = 0;
    uint32_t DateTime = 0;  // MS-DOS: time low 16 bits, date high 16 bits
    uint16_t Attributes = 0;
    int32_t ExpandedSize = 0;
    int32_t CompressedSize = 0;
    uint8_t Method = 0;
    int32_t Checksum = 0;  // sum of expanded bytes (+ Key when keyed)
    int32_t KeyFlag = 0;

    std::array<uint8_t, kEntryHeaderSize> Encode() const;
    static TEntryHeader Decode(const uint8_t* bytes);
};

// The checksum rule: bytes added as 0..255 into a wrapping 32-bit sum.
uint32_t ChecksumOf(const uint8_t* data, size_t size, uint32_t sum = 0);

}  // namespace zki
