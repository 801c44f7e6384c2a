// Synthetic Windows launcher images for the tests of signed packages: a few
// hundred bytes that hold just what the PE header walk reads (a DOS header,
// "PE\0\0", a file header, an optional header with 16 data directories, all
// empty) and the payload marker, and the layout a signing tool appends.
// The field offsets below let a test break one field at a time.
//
// For the tests of the resource writer, images with sections: a section
// table, the sections' data on file-aligned offsets, and a resource
// section laid out here (depth first, names and data last), independently
// of the writer under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zki {

constexpr size_t kPeLfanewField = 0x3C;                                // e_lfanew
constexpr size_t kPeHeaderOffset = 0x40;                               // "PE\0\0"
constexpr size_t kPeSizeOfOptionalHeaderField = kPeHeaderOffset + 20;  // in the file header
constexpr size_t kPeOptionalHeaderOffset = kPeHeaderOffset + 24;       // starts with the magic

// Where NumberOfRvaAndSizes and the security directory (entry 4) stand in
// an image made by SyntheticPeImage(pe32Plus).
size_t PeRvaCountField(bool pe32Plus);
size_t PeSecurityDirectoryField(bool pe32Plus);

// The headers alone: the DOS header with e_lfanew 0x40, "PE\0\0", the file
// header (Machine i386, or AMD64 for PE32+) and a PE32 (or PE32+) optional
// header with 16 empty directories.
std::vector<uint8_t> SyntheticPeHeaders(bool pe32Plus = false);

// An image: the headers, 0x90 filler, the marker text with "XXXX", more
// filler; 400 bytes.
std::vector<uint8_t> SyntheticPeImage(bool pe32Plus = false);

// One WIN_CERTIFICATE entry: dwLength, revision 2.0, type PKCS#7 signed
// data, then dwLength - 8 bytes of stand-in signature (dwLength >= 8),
// padded with zeros to a multiple of 8 bytes.
std::vector<uint8_t> CertificateEntry(uint32_t dwLength);

// What a signing tool does to a package whose image is a SyntheticPeImage:
// appends padding zero bytes and the table, and points the security
// directory at the table.
void AppendSignature(std::vector<uint8_t>& package, size_t padding, const std::vector<uint8_t>& table,
                     bool pe32Plus = false);

// --- images with sections -----------------------------------------------------

constexpr uint32_t kSyntheticFileAlignment = 0x200;
constexpr uint32_t kSyntheticSectionAlignment = 0x1000;
constexpr uint32_t kSyntheticHeadersSize = 0x400;  // SizeOfHeaders
constexpr uint32_t kSyntheticInitializedData = 0x00000040;
constexpr uint32_t kSyntheticCode = 0x60000020;      // code, execute, read
constexpr uint32_t kSyntheticData = 0xC0000040;      // initialized data, read, write
constexpr uint32_t kSyntheticReadOnly = 0x40000040;  // initialized data, read

// One section: its name, its bytes (padded to the file alignment in the
// image) and its flags.
struct TSyntheticSection {
    std::string Name;
    std::vector<uint8_t> Data;
    uint32_t Characteristics = kSyntheticData;
};

// Where the fields of a sectioned image stand (PE32, e_lfanew 0x40).
constexpr size_t kPeNumberOfSectionsField = kPeHeaderOffset + 6;
constexpr size_t kPeSizeOfInitializedDataField = kPeOptionalHeaderOffset + 8;
constexpr size_t kPeSectionAlignmentField = kPeOptionalHeaderOffset + 32;
constexpr size_t kPeFileAlignmentField = kPeOptionalHeaderOffset + 36;
constexpr size_t kPeSizeOfImageField = kPeOptionalHeaderOffset + 56;
constexpr size_t kPeSizeOfHeadersField = kPeOptionalHeaderOffset + 60;
constexpr size_t kPeCheckSumField = kPeOptionalHeaderOffset + 64;
constexpr size_t kPeResourceDirectoryField = kPeOptionalHeaderOffset + 96 + 2 * 8;
constexpr size_t kPeSectionTableOffset = kPeOptionalHeaderOffset + 224;
constexpr size_t kPeSectionHeaderSize = 40;

// The RVA of section index of an image made of sections: the first at
// 0x1000, each next one at the section alignment behind the one before.
uint32_t SyntheticSectionRva(const std::vector<TSyntheticSection>& sections, size_t index);

// Where the resource directory and the section table stand in a sectioned
// image made with pe32Plus (the PE32 ones are the constants above).
size_t PeResourceDirectoryField(bool pe32Plus);
size_t PeSectionTableOffset(bool pe32Plus);

// A PE32 (or PE32+) image of sections, in table order, each one's data at the next
// file-aligned offset behind the 0x400 bytes of headers. SizeOfImage,
// SizeOfInitializedData (the sum of the initialized-data sections' raw
// sizes) and the CheckSum field (0x12345678, a stand-in) are set; the
// data directory entry 2 names section resourceIndex (whole) when it is not
// -1.
std::vector<uint8_t> SyntheticSectionedImage(const std::vector<TSyntheticSection>& sections, int resourceIndex = -1,
                                             bool pe32Plus = false);

// A ".data" section holding the payload marker with "XXXX", and a ".text"
// section of 0xCC bytes in front of it: the start of most test images.
std::vector<TSyntheticSection> SyntheticCodeAndData();

// One resource for HandBuiltResourceSection: a type and a name, each a
// name when TypeName (NameName) is not empty, else a number.
struct THandResource {
    std::u16string TypeName;
    uint16_t Type = 0;
    std::u16string NameName;
    uint16_t Name = 0;
    uint16_t Language = 0;
    std::vector<uint8_t> Data;
};

// A resource section for resources, which must come in directory order
// (named before numbered, each sorted), loaded at rva: the root table, then
// depth first each type's table, each name's table and its data entries;
// then the names, then the data on 4-byte boundaries.
std::vector<uint8_t> HandBuiltResourceSection(const std::vector<THandResource>& resources, uint32_t rva);

}  // namespace zki
