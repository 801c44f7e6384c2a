// The security directory (through the PE header walk of package/PeHeaders.h)
// and the check of the certificate table behind a package. Every read goes
// through ReadStreamAt after its range has been checked against the image or
// the file (64-bit sums, so no field value can wrap a bound).
#include "package/PeSignature.h"

#include <algorithm>
#include <string>
#include <vector>

#include "package/PeHeaders.h"
#include "platform/ByteOrder.h"

namespace zki {

namespace {

constexpr int kMaxPadding = kCertificateAlignment - 1;
constexpr int32_t kTableBlockSize = 65536;  // the entry walk reads the table in blocks of this size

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
            ReadStreamAt(stream, tableOffset + blockStart, block.data(), static_cast<int32_t>(block.size()));
        }
        const uint32_t length = GetLE32(block.data() + (at - blockStart));
        if (length < kCertificateHeaderSize) {
            throw EPackageError(found + ": the certificate entry at offset " + std::to_string(entryOffset) +
                                " gives length " + std::to_string(length) + ", less than its own 8-byte header");
        }
        if (length > tableSize - at) {
            throw EPackageError(found + ": the certificate entry at offset " + std::to_string(entryOffset) +
                                " gives length " + std::to_string(length) +
                                ", past the certificate table's end at offset " +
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

}  // namespace

TSecurityDirectory ReadSecurityDirectory(TStream& stream, int64_t imageSize)
{
    TSecurityDirectory directory;
    const TPeHeaders headers = ReadPeHeaders(stream, imageSize, kPeSecurityDirectory, "security");
    if (!headers.IsPe) return directory;
    const std::array<uint32_t, 2> entry = ReadPeDataDirectory(stream, headers, kPeSecurityDirectory);
    directory.IsPe = true;
    directory.Offset = entry[0];
    directory.Size = entry[1];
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
    ReadStreamAt(stream, dataEnd, padding, paddingSize);
    for (int32_t i = 0; i < paddingSize; ++i) {
        if (padding[i] != 0) {
            throw EPackageError(found + ": the padding byte at offset " + std::to_string(dataEnd + i) + " is " +
                                HexText(padding[i]) + ", not zero");
        }
    }
    CheckCertificateEntries(stream, tableOffset, tableSize, found);
    return {tableOffset, tableSize};
}

}  // namespace zki
