// The PE header walk to the security directory and the check of the
// certificate table behind a package. Every read goes through ReadAt after
// its range has been checked against the image or the file (64-bit sums,
// so no field value can wrap a bound).
#include "package/PeSignature.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"

namespace {

// The PE format's fixed places, from its public description.
constexpr int kDosHeaderSize = 0x40;
constexpr int kLfanewOffset = 0x3C;            // e_lfanew: file offset of "PE\0\0"
constexpr int kNtSignatureSize = 4;            // "PE\0\0"
constexpr int kFileHeaderSize = 20;            // the COFF file header behind it
constexpr int kSizeOfOptionalHeaderOffset = 16;  // inside the file header
constexpr uint16_t kMagicPe32 = 0x10b;
constexpr uint16_t kMagicPe32Plus = 0x20b;
constexpr int kRvaCountOffsetPe32 = 92;        // NumberOfRvaAndSizes; the directories follow it
constexpr int kRvaCountOffsetPe32Plus = 108;
constexpr int kDataDirectorySize = 8;          // VirtualAddress (here: file offset), Size
constexpr int kSecurityDirectoryIndex = 4;
constexpr int kMaxPadding = kCertificateAlignment - 1;
constexpr int32_t kTableBlockSize = 65536;     // the entry walk reads the table in blocks of this size

std::string Hex(uint32_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return "0x" + text;
}

// count bytes at offset; the caller has checked that they lie in the stream.
void ReadAt(TStream& stream, int64_t offset, uint8_t* buffer, int32_t count)
{
    stream.SetPosition(offset);
    int32_t done = 0;
    while (done < count) {
        const int32_t got = stream.Read(buffer + done, count - done);
        if (got <= 0) throw EPackageError("Package cut short while reading at offset " + std::to_string(offset));
        done += got;
    }
}

[[noreturn]] void ThrowBadHeader(const std::string& what)
{
    throw EPackageError("The launcher image's PE header is malformed: " + what);
}

// Walks the WIN_CERTIFICATE entries of the table at tableOffset, tableSize
// bytes long, a block at a time: each entry's dwLength is at least 8 and
// stays inside the table, and the lengths rounded up to 8 add up to the
// table's size exactly. found starts every message.
void CheckCertificateEntries(TStream& stream, int64_t tableOffset, int64_t tableSize, const std::string& found)
{
    std::vector<uint8_t> block;
    int64_t blockStart = 0;  // relative to the table
    int64_t at = 0;
    while (at < tableSize) {
        const int64_t entryOffset = tableOffset + at;
        if (tableSize - at < kCertificateHeaderSize) {
            throw EPackageError(found + ": the certificate table has " + std::to_string(tableSize - at) +
                                " bytes left at offset " + std::to_string(entryOffset) +
                                ", too few for a certificate entry's header");
        }
        if (at + kCertificateHeaderSize > blockStart + static_cast<int64_t>(block.size())) {
            blockStart = at;
            block.resize(static_cast<size_t>(std::min<int64_t>(kTableBlockSize, tableSize - at)));
            ReadAt(stream, tableOffset + blockStart, block.data(), static_cast<int32_t>(block.size()));
        }
        const uint32_t length = GetLE32(block.data() + (at - blockStart));
        if (length < kCertificateHeaderSize) {
            throw EPackageError(found + ": the certificate entry at offset " + std::to_string(entryOffset) + " gives length " +
                                std::to_string(length) + ", less than its own 8-byte header");
        }
        if (length > tableSize - at) {
            throw EPackageError(found + ": the certificate entry at offset " + std::to_string(entryOffset) + " gives length " +
                                std::to_string(length) + ", past the certificate table's end at offset " +
                                std::to_string(tableOffset + tableSize));
        }
        at += (int64_t {length} + kCertificateAlignment - 1) / kCertificateAlignment * kCertificateAlignment;
    }
    if (at != tableSize) {
        throw EPackageError(found + ": the last certificate entry, aligned to 8 bytes, ends at offset " +
                            std::to_string(tableOffset + at) + ", not at the certificate table's end at offset " +
                            std::to_string(tableOffset + tableSize));
    }
}

} // namespace

TSecurityDirectory ReadSecurityDirectory(TStream& stream, int64_t imageSize)
{
    TSecurityDirectory directory;
    uint8_t dos[kDosHeaderSize];
    if (imageSize < 2) return directory;
    ReadAt(stream, 0, dos, 2);
    if (dos[0] != 'M' || dos[1] != 'Z') return directory;
    if (imageSize < kDosHeaderSize)
        ThrowBadHeader("the image (" + std::to_string(imageSize) + " bytes) is too short for a DOS header");
    ReadAt(stream, 0, dos, kDosHeaderSize);

    const int64_t ntOffset = GetLE32(dos + kLfanewOffset);
    const int64_t optionalOffset = ntOffset + kNtSignatureSize + kFileHeaderSize;
    if (optionalOffset + 2 > imageSize) {
        ThrowBadHeader("e_lfanew " + std::to_string(ntOffset) + " leaves no room for the PE headers in the image (" +
                       std::to_string(imageSize) + " bytes)");
    }
    uint8_t nt[kNtSignatureSize + kFileHeaderSize + 2];
    ReadAt(stream, ntOffset, nt, static_cast<int32_t>(sizeof nt));
    if (nt[0] != 'P' || nt[1] != 'E' || nt[2] != 0 || nt[3] != 0)
        ThrowBadHeader("no \"PE\\0\\0\" signature at e_lfanew " + std::to_string(ntOffset));
    const int64_t optionalSize = GetLE16(nt + kNtSignatureSize + kSizeOfOptionalHeaderOffset);
    const uint16_t magic = GetLE16(nt + kNtSignatureSize + kFileHeaderSize);
    int64_t rvaCountOffset = 0;
    if (magic == kMagicPe32) {
        rvaCountOffset = kRvaCountOffsetPe32;
    } else if (magic == kMagicPe32Plus) {
        rvaCountOffset = kRvaCountOffsetPe32Plus;
    } else {
        ThrowBadHeader("optional header magic " + Hex(magic) + ", neither PE32 (0x10b) nor PE32+ (0x20b)");
    }
    const int64_t directoriesOffset = rvaCountOffset + 4;
    const int64_t securityOffset = directoriesOffset + int64_t {kSecurityDirectoryIndex} * kDataDirectorySize;
    if (optionalSize < securityOffset + kDataDirectorySize) {
        ThrowBadHeader("SizeOfOptionalHeader " + std::to_string(optionalSize) +
                       " does not cover the security directory (needs " +
                       std::to_string(securityOffset + kDataDirectorySize) + ")");
    }
    if (optionalOffset + optionalSize > imageSize) {
        ThrowBadHeader("the optional header (" + std::to_string(optionalSize) + " bytes at offset " +
                       std::to_string(optionalOffset) + ") runs past the image's end at " +
                       std::to_string(imageSize));
    }
    uint8_t field[kDataDirectorySize];
    ReadAt(stream, optionalOffset + rvaCountOffset, field, 4);
    const uint32_t rvaCount = GetLE32(field);
    if (rvaCount <= kSecurityDirectoryIndex)
        ThrowBadHeader("NumberOfRvaAndSizes " + std::to_string(rvaCount) + " names no security directory");
    if (directoriesOffset + int64_t {rvaCount} * kDataDirectorySize > optionalSize) {
        ThrowBadHeader("NumberOfRvaAndSizes " + std::to_string(rvaCount) + " is more than SizeOfOptionalHeader " +
                       std::to_string(optionalSize) + " holds");
    }
    ReadAt(stream, optionalOffset + securityOffset, field, kDataDirectorySize);
    directory.IsPe = true;
    directory.Offset = GetLE32(field);
    directory.Size = GetLE32(field + 4);
    return directory;
}

TPeSignature ReadSignatureBehind(TStream& stream, int64_t imageSize, int64_t dataEnd)
{
    const int64_t fileSize = stream.Size();
    const int64_t trailing = fileSize - dataEnd;
    if (trailing <= 0) return {};
    const std::string found = "Package has " + std::to_string(trailing) + " bytes behind archive 2";
    const TSecurityDirectory directory = ReadSecurityDirectory(stream, imageSize);
    if (!directory.IsPe) throw EPackageError(found + ", and its launcher image is no PE file to name a signature");
    if (directory.Offset == 0 && directory.Size == 0)
        throw EPackageError(found + " that no signature claims: the launcher image's security directory is empty");

    const int64_t tableOffset = directory.Offset;
    const int64_t tableSize = directory.Size;
    const std::string named = "the security directory names a certificate table at offset " +
                              std::to_string(tableOffset) + ", " + std::to_string(tableSize) + " bytes";
    if (tableOffset < dataEnd)
        throw EPackageError(found + ", but " + named + ", before archive 2's end at offset " + std::to_string(dataEnd));
    if (tableOffset + tableSize != fileSize)
        throw EPackageError(found + ", but " + named + ", not ending at the file's end at offset " +
                            std::to_string(fileSize));
    if (tableOffset - dataEnd > kMaxPadding)
        throw EPackageError(found + ", but " + named + ": " + std::to_string(tableOffset - dataEnd) +
                            " bytes before it, more than the 7 bytes of alignment padding");
    if (tableSize == 0) throw EPackageError(found + ", but " + named + ": an empty certificate table");

    uint8_t padding[kMaxPadding];
    const auto paddingSize = static_cast<int32_t>(tableOffset - dataEnd);
    ReadAt(stream, dataEnd, padding, paddingSize);
    for (int32_t i = 0; i < paddingSize; ++i) {
        if (padding[i] != 0) {
            throw EPackageError(found + ": the padding byte at offset " + std::to_string(dataEnd + i) + " is " +
                                Hex(padding[i]) + ", not zero");
        }
    }
    CheckCertificateEntries(stream, tableOffset, tableSize, found);
    return {tableOffset, tableSize};
}
