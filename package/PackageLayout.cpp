/*
 * Writes and reads packages: a launcher image whose payload marker receives P, then archive 1 and
 * archive 2, each behind its length. Writing takes two steps, WritePackageHead and then
 * FinishPackage, with archive 2 streamed between them, because N2 and P can only be filled in once
 * the end is reached. AssemblePackage runs both steps over a memory stream. ReadPackageLayout
 * walks the same fields back and checks each length against the stream's size.
 */
#include "package/PackageLayout.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "package/PayloadMarker.h"
#include "package/PayloadSearch.h"
#include "package/PeSignature.h"
#include "platform/ByteOrder.h"

namespace zki {

namespace {

constexpr int kLengthSize = 4;  // N1 and N2
// P, N1 and N2 are signed 32-bit, so the whole package must stay below this size.
constexpr int64_t kMaxPackageSize = INT32_MAX;

// Reads a signed length at offset; what names the field in the error when fewer than four bytes
// are left.
int32_t ReadLengthAt(TStream& stream, int64_t offset, const char* what)
{
    uint8_t bytes[kLengthSize];
    stream.SetPosition(offset);
    if (stream.Read(bytes, kLengthSize) != kLengthSize)
        throw EPackageError(std::string("Package cut short: no length of ") + what);
    return static_cast<int32_t>(GetLE32(bytes));
}

}  // namespace

int64_t FindPayloadMarker(const std::vector<uint8_t>& launcherImage)
{
    const std::string text = PayloadMarkerText();
    const auto first = std::search(launcherImage.begin(), launcherImage.end(), text.begin(), text.end());
    if (first == launcherImage.end()) throw EPackageError("The launcher image holds no payload marker");
    // The second search starts one byte past the first match, so it also finds a copy that
    // overlaps the first.
    if (std::search(first + 1, launcherImage.end(), text.begin(), text.end()) != launcherImage.end())
        throw EPackageError("The launcher image holds the payload marker text more than once");
    const int64_t offset = first - launcherImage.begin();
    // The value bytes that follow the text must also lie inside the image, or the later write of P
    // would run past it.
    if (offset + kMarkerSize > static_cast<int64_t>(launcherImage.size()))
        throw EPackageError("The launcher image ends inside its payload marker");
    return offset;
}

namespace {

// The image's size with the padding byte: P's first byte stands where 'X'
// means "no payload", so an image whose size ends in that byte gets one zero
// byte more, and P still reads as an offset.
int64_t PaddedImageSize(const std::vector<uint8_t>& launcherImage)
{
    // Adding one byte changes the size's low byte, which becomes P's first little-endian byte, so
    // the marker no longer reads as no payload.
    const size_t padding = (launcherImage.size() & 0xFF) == kMarkerNoPayload ? 1 : 0;
    return static_cast<int64_t>(launcherImage.size() + padding);
}

void WriteLength(TStream& out, int64_t value)
{
    uint8_t bytes[kLengthSize];
    PutLE32(bytes, static_cast<uint32_t>(value));
    out.WriteBuffer(bytes, kLengthSize);
}

}  // namespace

TPackageHead WritePackageHead(TStream& out, const std::vector<uint8_t>& launcherImage,
                              const std::vector<uint8_t>& archive1)
{
    const int64_t markerOffset = FindPayloadMarker(launcherImage);
    // Every value byte must still say no payload, so a launcher image that was already packaged is
    // refused.
    for (int i = 0; i < kMarkerValueSize; ++i) {
        if (launcherImage[static_cast<size_t>(markerOffset + kMarkerTextSize + i)] != kMarkerNoPayload)
            throw EPackageError("The launcher image already carries a payload offset");
    }
    if (archive1.empty()) throw EPackageError("Archive 1 is empty");
    const int64_t imageSize = PaddedImageSize(launcherImage);
    // All checks come before the first write, so a refusal leaves out unchanged; archive 2 is
    // checked later.
    if (imageSize + 2 * kLengthSize + static_cast<int64_t>(archive1.size()) > kMaxPackageSize)
        throw EPackageError("The package would reach 2 GiB");

    const int64_t start = out.Position();
    TPackageHead head;
    head.Start = start;
    // P is relative to the image's start, while its place here is an absolute stream position.
    head.MarkerValueOffset = start + markerOffset + kMarkerTextSize;
    head.PayloadOffset = static_cast<int32_t>(imageSize);
    out.WriteBuffer(launcherImage.data(), static_cast<int32_t>(launcherImage.size()));
    if (imageSize > static_cast<int64_t>(launcherImage.size())) {
        const uint8_t zero = 0;
        out.WriteBuffer(&zero, 1);
    }
    WriteLength(out, static_cast<int64_t>(archive1.size()));
    out.WriteBuffer(archive1.data(), static_cast<int32_t>(archive1.size()));
    head.Archive2LengthOffset = out.Position();
    // N2 starts as 0 and is patched by FinishPackage once the length of archive 2 is known.
    WriteLength(out, 0);
    return head;
}

void FinishPackage(TStream& out, const TPackageHead& head)
{
    const int64_t end = out.Position();
    // Example: with N2 at 1000, archive 2 starts at 1004; an end of 1500 gives N2 = 496.
    const int64_t archive2Size = end - (head.Archive2LengthOffset + kLengthSize);
    if (end - head.Start > kMaxPackageSize) throw EPackageError("The package would reach 2 GiB");
    out.SetPosition(head.Archive2LengthOffset);
    WriteLength(out, archive2Size);
    uint8_t value[kMarkerValueSize];
    PutLE32(value, static_cast<uint32_t>(head.PayloadOffset));
    // P goes in last; until then the marker still reads as no payload.
    out.SetPosition(head.MarkerValueOffset);
    out.WriteBuffer(value, kMarkerValueSize);
    out.SetPosition(end);
}

std::vector<uint8_t> AssemblePackage(const std::vector<uint8_t>& launcherImage, const std::vector<uint8_t>& archive1,
                                     const std::vector<uint8_t>& archive2)
{
    TMemoryStream out;
    const TPackageHead head = WritePackageHead(out, launcherImage, archive1);
    // Archive 2 is checked before it is copied into memory.
    if (head.Archive2LengthOffset + kLengthSize + static_cast<int64_t>(archive2.size()) - head.Start > kMaxPackageSize)
        throw EPackageError("The package would reach 2 GiB");
    out.WriteBuffer(archive2.data(), static_cast<int32_t>(archive2.size()));
    FinishPackage(out, head);
    return std::move(out.Bytes());
}

TPackageLayout ReadPackageLayout(TStream& package)
{
    const TPayloadSearch search = SearchPayload(package);
    if (search.MarkerOffset < 0) throw EPackageError("No payload marker in the package");
    if (search.Offset <= 0) throw EPackageError("The package carries no payload");
    const int64_t size = package.Size();

    TPackageLayout layout;
    layout.MarkerOffset = search.MarkerOffset;
    layout.PayloadOffset = search.Offset;
    // P must lie past the whole marker, so the archives cannot overlap the launcher image.
    if (layout.MarkerOffset + kMarkerSize > layout.PayloadOffset)
        throw EPackageError("The payload offset points into the launcher image");
    layout.Archive1Size = ReadLengthAt(package, layout.PayloadOffset, "archive 1");
    // N1 must be positive, as WritePackageHead refuses an empty archive 1, while N2 may be 0.
    if (layout.Archive1Size <= 0) throw EPackageError("Invalid length of archive 1");
    // P is widened before the addition, so a P near INT32_MAX cannot overflow.
    layout.Archive1Offset = int64_t {layout.PayloadOffset} + kLengthSize;
    const int64_t length2Offset = layout.Archive1Offset + layout.Archive1Size;
    if (length2Offset + kLengthSize > size) throw EPackageError("Package cut short in archive 1");
    layout.Archive2Size = ReadLengthAt(package, length2Offset, "archive 2");
    if (layout.Archive2Size < 0) throw EPackageError("Invalid length of archive 2");
    layout.Archive2Offset = length2Offset + kLengthSize;
    const int64_t end = layout.Archive2Offset + layout.Archive2Size;
    if (end > size) throw EPackageError("Package cut short in archive 2");
    // Any bytes between archive 2 and the file's end must form a signature.
    const TPeSignature signature = ReadSignatureBehind(package, layout.PayloadOffset, end);
    layout.SignatureOffset = signature.Offset;
    layout.SignatureSize = signature.Size;
    return layout;
}

}  // namespace zki
