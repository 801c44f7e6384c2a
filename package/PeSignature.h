// The Authenticode signature that a signing tool appends to a Windows
// package: the PE certificate table. The launcher image's optional header
// names it in its security directory (data directory entry 4), whose first
// field, unlike every other directory's, is a file offset and not an RVA.
// A signer pads the file with zeros to a multiple of 8 bytes, appends the
// table and points the directory at it; the table is a run of
// WIN_CERTIFICATE entries, each a 4-byte dwLength (header included), a
// 2-byte revision, a 2-byte type and the signature's bytes, each entry
// starting on an 8-byte boundary of the table.
//
// Nothing here verifies the signature's cryptography: it tells a signature's
// bytes from any other bytes behind the payload, so that readers accept a
// signed package and still refuse one with stray bytes. Every field is
// checked against the launcher image (the file's first P bytes) and the
// file before it is used; a malformed header raises EPackageError naming
// what is wrong, never reads outside the stream.
#pragma once

#include <cstdint>

#include "package/PackageLayout.h"
#include "platform/Stream.h"

namespace zki {

constexpr int kCertificateHeaderSize = 8;  // dwLength, wRevision, wCertificateType
constexpr int kCertificateAlignment = 8;   // entries and the table start on multiples of 8

// The security directory of a launcher image as its header gives it.
struct TSecurityDirectory {
    bool IsPe = false;    // the image starts with "MZ" and its PE headers read
    uint32_t Offset = 0;  // file offset of the certificate table
    uint32_t Size = 0;    // its size in bytes; Offset and Size 0: no table named
};

// Where an Authenticode certificate table stands in a package.
struct TPeSignature {
    int64_t Offset = 0;  // file offset of the certificate table; 0 when there is none
    int64_t Size = 0;    // its size in bytes; 0 when there is none
};

// Reads the security directory of the PE image that fills the first
// imageSize bytes of stream (read from offset 0; imageSize must not exceed
// the stream's size). An image that does not start with "MZ" is no PE file
// and gives IsPe false. Raises EPackageError when an "MZ" image's headers do
// not read: the image too short for a DOS header, e_lfanew outside the
// image, no "PE\0\0" signature, an optional header magic other than 0x10b
// (PE32) or 0x20b (PE32+), NumberOfRvaAndSizes of 4 or fewer or more than
// the optional header holds, or an optional header that does not cover
// entry 4 or runs past the image.
TSecurityDirectory ReadSecurityDirectory(TStream& stream, int64_t imageSize);

// The signature behind the package data that ends at dataEnd in stream,
// whose launcher image is its first imageSize bytes. No bytes behind
// dataEnd: no signature ({0, 0}). Otherwise those bytes must be at most 7
// zero bytes of padding, then the certificate table that the image's
// security directory names, ending exactly at the end of the stream, tiled
// exactly by its entries (each dwLength at least 8, the next entry at the
// previous one's dwLength rounded up to 8). Raises EPackageError naming what
// was found when they are anything else, or when the image's PE headers do
// not read (see ReadSecurityDirectory).
TPeSignature ReadSignatureBehind(TStream& stream, int64_t imageSize, int64_t dataEnd);

}  // namespace zki
