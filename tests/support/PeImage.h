// Synthetic Windows launcher images for the tests of signed packages: a few
// hundred bytes that hold just what the PE header walk reads (a DOS header,
// "PE\0\0", a file header, an optional header with 16 data directories, all
// empty) and the payload marker, and the layout a signing tool appends.
// The field offsets below let a test break one field at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kPeLfanewField = 0x3C;                               // e_lfanew
constexpr size_t kPeHeaderOffset = 0x40;                              // "PE\0\0"
constexpr size_t kPeSizeOfOptionalHeaderField = kPeHeaderOffset + 20;  // in the file header
constexpr size_t kPeOptionalHeaderOffset = kPeHeaderOffset + 24;      // starts with the magic

// Where NumberOfRvaAndSizes and the security directory (entry 4) stand in
// an image made by SyntheticPeImage(pe32Plus).
size_t PeRvaCountField(bool pe32Plus);
size_t PeSecurityDirectoryField(bool pe32Plus);

// The headers alone: the DOS header with e_lfanew 0x40, "PE\0\0", the file
// header and a PE32 (or PE32+) optional header with 16 empty directories.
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
