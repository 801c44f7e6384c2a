// The PE header walk shared by the signature check and the resource writer.
// Every read goes through ReadStreamAt after its range has been checked
// against the image (64-bit sums, so no field value can wrap a bound).
#include "package/PeHeaders.h"

#include "platform/ByteOrder.h"

namespace zki {

namespace {

constexpr int kDosHeaderSize = 0x40;
constexpr int kLfanewOffset = 0x3C;      // e_lfanew: file offset of "PE\0\0"
constexpr int kNtSignatureSize = 4;      // "PE\0\0"
// PE32+ puts this field 16 bytes later because several of its earlier fields are 64 bits wide.
constexpr int kRvaCountOffsetPe32 = 92;  // NumberOfRvaAndSizes; the directories follow it
constexpr int kRvaCountOffsetPe32Plus = 108;

[[noreturn]] void ThrowBadHeader(const std::string& what)
{
    throw EPackageError("The launcher image's PE header is malformed: " + what);
}

}  // namespace

// Digits are prepended from the lowest nibble up: 0x14c yields c, 4, 1 in turn, reading "14c", and
// the do-while gives "0x0" for zero.
std::string HexText(uint32_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return "0x" + text;
}

// A machine and format that do not go together get the generic text; 0x14c with PE32+ gives
// "machine 0x14c (PE32+)".
std::string PeFlavourText(const TPeHeaders& headers)
{
    const char* format = headers.Pe32Plus ? "PE32+" : "PE32";
    if (headers.Machine == kPeMachineI386 && !headers.Pe32Plus) return "x86 (PE32)";
    if (headers.Machine == kPeMachineAmd64 && headers.Pe32Plus) return "x64 (PE32+)";
    return "machine " + HexText(headers.Machine) + " (" + format + ")";
}

// Any short delivery raises, so callers may treat the buffer as completely filled.
void ReadStreamAt(TStream& stream, int64_t offset, uint8_t* buffer, int32_t count)
{
    stream.SetPosition(offset);
    int32_t done = 0;
    while (done < count) {
        const int32_t got = stream.Read(buffer + done, count - done);
        if (got <= 0) throw EPackageError("Package cut short while reading at offset " + std::to_string(offset));
        done += got;
    }
}

TPeHeaders ReadPeHeaders(TStream& stream, int64_t imageSize, int directory, const std::string& directoryName)
{
    TPeHeaders headers;
    uint8_t dos[kDosHeaderSize];
    // An image shorter than two bytes, or one not starting with "MZ", returns IsPe false without
    // raising; only an MZ image is held to the rules below.
    if (imageSize < 2) return headers;
    ReadStreamAt(stream, 0, dos, 2);
    if (dos[0] != 'M' || dos[1] != 'Z') return headers;
    if (imageSize < kDosHeaderSize)
        ThrowBadHeader("the image (" + std::to_string(imageSize) + " bytes) is too short for a DOS header");
    ReadStreamAt(stream, 0, dos, kDosHeaderSize);

    // e_lfanew is unsigned 32-bit widened to 64 bits, so adding the header sizes cannot wrap even
    // for values near 4 GiB.
    const int64_t ntOffset = GetLE32(dos + kLfanewOffset);
    const int64_t optionalOffset = ntOffset + kNtSignatureSize + kPeFileHeaderSize;
    // The +2 keeps the optional header's magic inside the image, since the 26-byte read below
    // covers the signature, the file header and the magic.
    if (optionalOffset + 2 > imageSize) {
        ThrowBadHeader("e_lfanew " + std::to_string(ntOffset) + " leaves no room for the PE headers in the image (" +
                       std::to_string(imageSize) + " bytes)");
    }
    uint8_t nt[kNtSignatureSize + kPeFileHeaderSize + 2];
    ReadStreamAt(stream, ntOffset, nt, static_cast<int32_t>(sizeof nt));
    if (nt[0] != 'P' || nt[1] != 'E' || nt[2] != 0 || nt[3] != 0)
        ThrowBadHeader("no \"PE\\0\\0\" signature at e_lfanew " + std::to_string(ntOffset));
    const uint8_t* fileHeader = nt + kNtSignatureSize;
    const int64_t optionalSize = GetLE16(fileHeader + kFileHeaderSizeOfOptionalHeader);
    const uint16_t magic = GetLE16(fileHeader + kPeFileHeaderSize);
    int64_t rvaCountOffset = 0;
    if (magic == kPeMagicPe32) {
        rvaCountOffset = kRvaCountOffsetPe32;
    } else if (magic == kPeMagicPe32Plus) {
        rvaCountOffset = kRvaCountOffsetPe32Plus;
    } else {
        ThrowBadHeader("optional header magic " + HexText(magic) + ", neither PE32 (0x10b) nor PE32+ (0x20b)");
    }
    const int64_t directoriesOffset = rvaCountOffset + 4;
    // For the base relocation directory (5) in PE32: 92 + 4 + 5 * 8 = 136, so SizeOfOptionalHeader
    // must be at least 144; in PE32+ it must be at least 160.
    const int64_t entryOffset = directoriesOffset + int64_t {directory} * kPeDataDirectorySize;
    if (optionalSize < entryOffset + kPeDataDirectorySize) {
        ThrowBadHeader("SizeOfOptionalHeader " + std::to_string(optionalSize) + " does not cover the " + directoryName +
                       " directory (needs " + std::to_string(entryOffset + kPeDataDirectorySize) + ")");
    }
    // Checked before any field past the magic is read, so every read below stays inside the image.
    if (optionalOffset + optionalSize > imageSize) {
        ThrowBadHeader("the optional header (" + std::to_string(optionalSize) + " bytes at offset " +
                       std::to_string(optionalOffset) + ") runs past the image's end at " + std::to_string(imageSize));
    }
    uint8_t field[4];
    ReadStreamAt(stream, optionalOffset + rvaCountOffset, field, 4);
    const uint32_t rvaCount = GetLE32(field);
    // An index equal to the count already lies outside the array, hence <=.
    if (rvaCount <= static_cast<uint32_t>(directory)) {
        ThrowBadHeader("NumberOfRvaAndSizes " + std::to_string(rvaCount) + " names no " + directoryName + " directory");
    }
    // The 64-bit product bounds the declared directories by the optional header, so a later
    // ReadPeDataDirectory with an index below RvaCount reads inside it.
    if (directoriesOffset + int64_t {rvaCount} * kPeDataDirectorySize > optionalSize) {
        ThrowBadHeader("NumberOfRvaAndSizes " + std::to_string(rvaCount) + " is more than SizeOfOptionalHeader " +
                       std::to_string(optionalSize) + " holds");
    }
    headers.IsPe = true;
    headers.Pe32Plus = magic == kPeMagicPe32Plus;
    headers.Machine = GetLE16(fileHeader + kFileHeaderMachine);
    headers.FileHeaderOffset = ntOffset + kNtSignatureSize;
    headers.OptionalOffset = optionalOffset;
    headers.OptionalSize = optionalSize;
    headers.RvaCount = rvaCount;
    headers.DirectoriesOffset = optionalOffset + directoriesOffset;
    headers.SectionCount = GetLE16(fileHeader + kFileHeaderNumberOfSections);
    // The table starts where SizeOfOptionalHeader says the optional header ends, not where the
    // declared directories end.
    headers.SectionTableOffset = optionalOffset + optionalSize;
    // Covered: the optional header reaches past the directory entry, which stands behind this field.
    ReadStreamAt(stream, optionalOffset + kOptionalDllCharacteristics, field, 2);
    headers.DllCharacteristics = GetLE16(field);
    return headers;
}

std::array<uint32_t, 2> ReadPeDataDirectory(TStream& stream, const TPeHeaders& headers, int index)
{
    uint8_t field[kPeDataDirectorySize];
    ReadStreamAt(stream, headers.DirectoriesOffset + int64_t {index} * kPeDataDirectorySize, field,
                 kPeDataDirectorySize);
    return {GetLE32(field), GetLE32(field + 4)};
}

std::vector<TPeSection> ReadPeSections(TStream& stream, int64_t imageSize, const TPeHeaders& headers)
{
    // At most 65535 entries of 40 bytes, about 2.6 MB, so once checked against the image the size
    // fits the int32 read.
    const int64_t tableSize = int64_t {headers.SectionCount} * kPeSectionTableEntrySize;
    if (headers.SectionTableOffset + tableSize > imageSize) {
        ThrowBadHeader("the section table (" + std::to_string(headers.SectionCount) + " sections at offset " +
                       std::to_string(headers.SectionTableOffset) + ") runs past the image's end at " +
                       std::to_string(imageSize));
    }
    std::vector<uint8_t> table(static_cast<size_t>(tableSize));
    if (tableSize > 0) ReadStreamAt(stream, headers.SectionTableOffset, table.data(), static_cast<int32_t>(tableSize));
    std::vector<TPeSection> sections(static_cast<size_t>(headers.SectionCount));
    for (size_t i = 0; i < sections.size(); ++i) {
        const uint8_t* h = table.data() + i * kPeSectionTableEntrySize;
        TPeSection& s = sections[i];
        // The name is copied as its 8 raw bytes; no terminator is required.
        std::copy(h, h + 8, s.Name.begin());
        s.VirtualSize = GetLE32(h + 8);
        s.VirtualAddress = GetLE32(h + 12);
        s.SizeOfRawData = GetLE32(h + 16);
        s.PointerToRawData = GetLE32(h + 20);
        s.Characteristics = GetLE32(h + 36);
    }
    return sections;
}

std::vector<std::string> FindMissingMitigations(TStream& stream, int64_t imageSize)
{
    // Asking for directory 5 makes ReadPeHeaders require the base relocation entry, so the
    // directory read further down stays inside the optional header.
    const TPeHeaders headers = ReadPeHeaders(stream, imageSize, kPeBaseRelocationDirectory, "base relocation");
    if (!headers.IsPe) throw EPackageError("The image does not start with \"MZ\": it is no PE image");
    struct TFlag {
        uint16_t Bit;
        const char* Name;
        bool Pe32PlusOnly;
    };
    static constexpr TFlag kFlags[] = {
        {kPeDllDynamicBase, "DYNAMIC_BASE", false},
        {kPeDllNxCompat, "NX_COMPAT", false},
        {kPeDllTerminalServerAware, "TERMINAL_SERVER_AWARE", false},
        {kPeDllHighEntropyVa, "HIGH_ENTROPY_VA", true},
    };
    std::vector<std::string> missing;
    for (const TFlag& flag : kFlags) {
        // HIGH_ENTROPY_VA is looked for only in PE32+ images, so a PE32 image can lack at most
        // three flags.
        if (flag.Pe32PlusOnly && !headers.Pe32Plus) continue;
        if ((headers.DllCharacteristics & flag.Bit) == 0)
            missing.push_back(std::string(flag.Name) + " (" + HexText(flag.Bit) + ")");
    }
    const auto [rva, size] = ReadPeDataDirectory(stream, headers, kPeBaseRelocationDirectory);
    bool relocationsFound = false;
    // An empty entry skips the section table. Otherwise the whole range must fit one section's
    // VirtualSize, summed in 64 bits: RVA 0x5000 with size 0x200, in a section at 0x5000 with
    // VirtualSize 0x1000, counts because 0x5200 <= 0x6000.
    if (rva != 0 && size != 0) {
        for (const TPeSection& section : ReadPeSections(stream, imageSize, headers)) {
            if (rva >= section.VirtualAddress &&
                uint64_t {rva} + size <= uint64_t {section.VirtualAddress} + section.VirtualSize) {
                relocationsFound = true;
            }
        }
    }
    if (!relocationsFound) missing.push_back("a base relocation directory");
    return missing;
}

// Words are little-endian byte pairs. The sum is folded after each add, so it never exceeds 17
// bits, and the last fold takes the remaining carry (0x10000 becomes 1) before the image length is
// added and the result kept to 32 bits.
uint32_t ComputePeCheckSum(const uint8_t* image, size_t size, size_t checkSumOffset)
{
    // The field's bytes read as zero wherever the field stands, even at an odd offset.
    auto byteAt = [&](size_t i) -> uint32_t { return i >= checkSumOffset && i < checkSumOffset + 4 ? 0 : image[i]; };
    uint64_t sum = 0;
    for (size_t i = 0; i < size; i += 2) {
        const uint32_t word = byteAt(i) | (i + 1 < size ? byteAt(i + 1) << 8 : 0);
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>((sum & 0xFFFF) + size);
}

}  // namespace zki
