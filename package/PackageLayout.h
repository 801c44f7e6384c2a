// Package files: a launcher image followed by the payload.
//
//   offset 0          the launcher image, its marker holding P
//   P                 N1, signed 32-bit little-endian, > 0
//   P + 4             archive 1 (N1 bytes; holds the installer program)
//   P + 4 + N1        N2, same encoding
//   P + 8 + N1        archive 2 (N2 bytes), ending at the end of the file
//
// A signed Windows package goes on behind archive 2 with its Authenticode
// signature (package/PeSignature.h): up to 7 zero bytes of padding, then the
// certificate table that the launcher image's security directory names,
// ending at the end of the file. A signer appends only that and rewrites
// only two fields of the image's PE header (the checksum and the security
// directory), so P, N1 and N2 stay where they are.
//
// AssemblePackage writes a package in memory; WritePackageHead and
// FinishPackage write one into a stream front to back, archive 2 streamed
// between them; ReadPackageLayout finds the parts of one the way the
// launcher does.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Exception.h"
#include "platform/Stream.h"

namespace zki {

// Archive 1 holds the installer program under this name, as its first entry.
constexpr const char* kInstallerEntryName = "Installer\\VXInstall.exe";

// A launcher image or a package that does not have the expected form.
class EPackageError : public Exception {
public:
    using Exception::Exception;
};

// Where the parts of a package stand.
struct TPackageLayout {
    int64_t MarkerOffset = 0;   // the payload marker inside the launcher image
    int32_t PayloadOffset = 0;  // P: the image's size
    int64_t Archive1Offset = 0;
    int32_t Archive1Size = 0;  // N1
    int64_t Archive2Offset = 0;
    int32_t Archive2Size = 0;     // N2
    int64_t SignatureOffset = 0;  // the certificate table behind archive 2; 0 when unsigned
    int64_t SignatureSize = 0;    // its size; 0 when unsigned
};

// Offset of the marker in a launcher image. Raises EPackageError when the
// marker text is missing or occurs more than once.
int64_t FindPayloadMarker(const std::vector<uint8_t>& launcherImage);

// The launcher image with P (its size; one zero byte more when the size's
// low byte is 'X', which the marker would read as "no payload") written
// into the marker, followed by
// N1, archive 1, N2 and archive 2. Raises EPackageError when the marker text
// is missing or occurs more than once, when the image already carries a
// payload value, when archive 1 is empty, or when the package would reach
// 2 GiB (its offsets are signed 32-bit).
std::vector<uint8_t> AssemblePackage(const std::vector<uint8_t>& launcherImage, const std::vector<uint8_t>& archive1,
                                     const std::vector<uint8_t>& archive2);

// Where WritePackageHead left the two values FinishPackage fills in.
struct TPackageHead {
    int64_t Start = 0;                 // where the image begins in the stream
    int64_t MarkerValueOffset = 0;     // P's place in the stream
    int32_t PayloadOffset = 0;         // P, relative to the image's start
    int64_t Archive2LengthOffset = 0;  // N2's place in the stream
};

// Writes at out's position what AssemblePackage puts in front of archive 2:
// the launcher image (with its marker still saying "no payload"), the
// padding byte if any, N1, archive 1 and N2 as 0. Archive 2 is to follow at
// out's position. Raises EPackageError as AssemblePackage does, before
// anything is written.
TPackageHead WritePackageHead(TStream& out, const std::vector<uint8_t>& launcherImage,
                              const std::vector<uint8_t>& archive1);

// Patches N2 (the bytes from behind N2 to out's position, which is the end)
// and then P into the marker; out's position stays at the end. Raises
// EPackageError, leaving both unwritten, when the package passes 2 GiB - 1
// bytes.
void FinishPackage(TStream& out, const TPackageHead& head);

// The layout of the package in stream (read from its start). Raises
// EPackageError when it has no marker, carries no payload, its lengths do
// not fit the stream, or bytes behind archive 2 are not an Authenticode
// signature (see ReadSignatureBehind in package/PeSignature.h).
TPackageLayout ReadPackageLayout(TStream& package);

}  // namespace zki
