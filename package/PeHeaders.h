// The headers of a PE image, read defensively: the DOS header's e_lfanew,
// the "PE\0\0" signature, the COFF file header, the optional header up to
// its data directories, and the section table behind it. Every offset and
// size is checked against the image before it is used (64-bit sums, so no
// field value can wrap a bound); a malformed header raises EPackageError
// naming the field and its value, never reads outside the image.
//
// The field offsets below are the PE format's fixed places, from its public
// description. Offsets inside the optional header count from its magic.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "package/PackageLayout.h"
#include "platform/Stream.h"

namespace zki {

constexpr int kPeFileHeaderSize = 20;
constexpr int kFileHeaderNumberOfSections = 2;       // in the file header
constexpr int kFileHeaderSizeOfOptionalHeader = 16;  // in the file header
constexpr int kFileHeaderMachine = 0;                // in the file header
constexpr uint16_t kPeMachineI386 = 0x14c;
constexpr uint16_t kPeMachineAmd64 = 0x8664;
constexpr uint16_t kPeMagicPe32 = 0x10b;
constexpr uint16_t kPeMagicPe32Plus = 0x20b;
// Optional header fields at the same place in PE32 and PE32+.
constexpr int kOptionalSizeOfInitializedData = 8;
constexpr int kOptionalSectionAlignment = 32;
constexpr int kOptionalFileAlignment = 36;
constexpr int kOptionalSizeOfImage = 56;
constexpr int kOptionalSizeOfHeaders = 60;
constexpr int kOptionalCheckSum = 64;
constexpr int kOptionalDllCharacteristics = 70;
constexpr int kPeDataDirectorySize = 8;  // VirtualAddress, Size
constexpr int kPeSectionTableEntrySize = 40;

// Data directory entries.
constexpr int kPeResourceDirectory = 2;
constexpr int kPeSecurityDirectory = 4;
constexpr int kPeBaseRelocationDirectory = 5;

// DllCharacteristics: the exploit mitigations an image asks the system for.
constexpr uint16_t kPeDllHighEntropyVa = 0x0020;        // a 64-bit random base (PE32+ only)
constexpr uint16_t kPeDllDynamicBase = 0x0040;          // may load at a random base
constexpr uint16_t kPeDllNxCompat = 0x0100;             // data pages never execute
constexpr uint16_t kPeDllTerminalServerAware = 0x8000;  // no terminal-server shims

// Section flags.
constexpr uint32_t kPeSectionInitializedData = 0x00000040;
constexpr uint32_t kPeSectionMemRead = 0x40000000;

// Where the headers of an image stand.
struct TPeHeaders {
    bool IsPe = false;                // the image starts with "MZ" and its headers read
    bool Pe32Plus = false;            // magic 0x20b; otherwise PE32 (0x10b)
    uint16_t Machine = 0;             // the file header's Machine
    int64_t FileHeaderOffset = 0;     // the COFF file header, behind "PE\0\0"
    int64_t OptionalOffset = 0;       // the optional header, starting with its magic
    int64_t OptionalSize = 0;         // SizeOfOptionalHeader
    uint32_t RvaCount = 0;            // NumberOfRvaAndSizes
    int64_t DirectoriesOffset = 0;    // file offset of data directory entry 0
    int SectionCount = 0;             // NumberOfSections
    int64_t SectionTableOffset = 0;   // right behind the optional header
    uint16_t DllCharacteristics = 0;  // the optional header's DllCharacteristics
};

// One entry of the section table.
struct TPeSection {
    std::array<uint8_t, 8> Name {};
    uint32_t VirtualSize = 0;
    uint32_t VirtualAddress = 0;
    uint32_t SizeOfRawData = 0;
    uint32_t PointerToRawData = 0;
    uint32_t Characteristics = 0;
};

// Reads the headers of the PE image that fills the first imageSize bytes of
// stream (imageSize must not exceed the stream's size), for a reader that
// needs data directory entry `directory`, which messages call
// directoryName (for example "security"). An image that does not start
// with "MZ" gives IsPe false. Raises EPackageError ("The launcher image's PE
// header is malformed: ...") when an "MZ" image's headers do not read: the
// image too short for a DOS header, e_lfanew outside the image, no
// "PE\0\0" signature, an optional header magic other than 0x10b or 0x20b,
// an optional header that does not cover the entry or runs past the image,
// NumberOfRvaAndSizes not above `directory` or more than the optional
// header holds.
TPeHeaders ReadPeHeaders(TStream& stream, int64_t imageSize, int directory, const std::string& directoryName);

// Data directory entry `index` (below headers.RvaCount) as {VirtualAddress, Size}.
std::array<uint32_t, 2> ReadPeDataDirectory(TStream& stream, const TPeHeaders& headers, int index);

// The section table of an image whose headers read. Raises EPackageError
// when the table runs past the image.
std::vector<TPeSection> ReadPeSections(TStream& stream, int64_t imageSize, const TPeHeaders& headers);

// The exploit mitigations that the PE image filling the first imageSize
// bytes of stream lacks, one text each, empty when it has them all:
// "DYNAMIC_BASE (0x40)", "NX_COMPAT (0x100)", "TERMINAL_SERVER_AWARE
// (0x8000)", for PE32+ also "HIGH_ENTROPY_VA (0x20)", and "a base relocation
// directory" when data directory 5 is empty or does not lie inside one
// section (a random base needs the relocations). Raises EPackageError when
// the headers or the section table do not read (as ReadPeHeaders and
// ReadPeSections), and when the image is no PE image at all.
std::vector<std::string> FindMissingMitigations(TStream& stream, int64_t imageSize);

// The optional header's CheckSum as the PE format defines it for image:
// the 16-bit one's-complement-style sum of the image's words (the CheckSum
// field read as zero, an odd last byte as a word of its own), folded to
// 16 bits, plus the image's length. REQUIRES: checkSumOffset + 4 <= size.
uint32_t ComputePeCheckSum(const uint8_t* image, size_t size, size_t checkSumOffset);

// The Windows flavour of an image's headers, for people: "x86 (PE32)",
// "x64 (PE32+)", or the machine number and format for any other.
std::string PeFlavourText(const TPeHeaders& headers);

// "0x" and the value in lower-case hexadecimal, for messages.
std::string HexText(uint32_t value);

// count bytes at offset of stream into buffer. REQUIRES: the caller has
// checked that they lie in the stream; raises EPackageError ("Package cut
// short ...") when the stream delivers fewer.
void ReadStreamAt(TStream& stream, int64_t offset, uint8_t* buffer, int32_t count);

}  // namespace zki
