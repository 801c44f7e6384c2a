#include "package/PackageLayout.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "package/PayloadMarker.h"
#include "package/PayloadSearch.h"
#include "package/PeSignature.h"
#include "platform/ByteOrder.h"

namespace {

constexpr int kLengthSize = 4;  // N1 and N2
constexpr int64_t kMaxPackageSize = INT32_MAX;

void AppendLength(std::vector<uint8_t>& out, int32_t length)
{
    uint8_t bytes[kLengthSize];
    PutLE32(bytes, static_cast<uint32_t>(length));
    out.insert(out.end(), bytes, bytes + kLengthSize);
}

int32_t ReadLengthAt(TStream& stream, int64_t offset, const char* what)
{
    uint8_t bytes[kLengthSize];
    stream.SetPosition(offset);
    if (stream.Read(bytes, kLengthSize) != kLengthSize)
        throw EPackageError(std::string("Package cut short: no length of ") + what);
    return static_cast<int32_t>(GetLE32(bytes));
}

} // namespace

int64_t FindPayloadMarker(const std::vector<uint8_t>& launcherImage)
{
    const std::string text = PayloadMarkerText();
    const auto first = std::search(launcherImage.begin(), launcherImage.end(), text.begin(), text.end());
    if (first == launcherImage.end()) throw EPackageError("The launcher image holds no payload marker");
    if (std::search(first + 1, launcherImage.end(), text.begin(), text.end()) != launcherImage.end())
        throw EPackageError("The launcher image holds the payload marker text more than once");
    const int64_t offset = first - launcherImage.begin();
    if (offset + kMarkerSize > static_cast<int64_t>(launcherImage.size()))
        throw EPackageError("The launcher image ends inside its payload marker");
    return offset;
}

std::vector<uint8_t> AssemblePackage(const std::vector<uint8_t>& launcherImage, const std::vector<uint8_t>& archive1,
                                     const std::vector<uint8_t>& archive2)
{
    const int64_t markerOffset = FindPayloadMarker(launcherImage);
    for (int i = 0; i < kMarkerValueSize; ++i) {
        if (launcherImage[static_cast<size_t>(markerOffset + kMarkerTextSize + i)] != kMarkerNoPayload)
            throw EPackageError("The launcher image already carries a payload offset");
    }
    if (archive1.empty()) throw EPackageError("Archive 1 is empty");
    // P's first byte stands where 'X' means "no payload": an image whose
    // size ends in that byte gets one zero byte more, so that P still reads
    // as an offset.
    const size_t padding = (launcherImage.size() & 0xFF) == kMarkerNoPayload ? 1 : 0;
    const int64_t imageSize = static_cast<int64_t>(launcherImage.size() + padding);
    const int64_t total = imageSize + 2 * kLengthSize +
                          static_cast<int64_t>(archive1.size()) + static_cast<int64_t>(archive2.size());
    if (total > kMaxPackageSize) throw EPackageError("The package would reach 2 GiB");

    std::vector<uint8_t> package;
    package.reserve(static_cast<size_t>(total));
    package.insert(package.end(), launcherImage.begin(), launcherImage.end());
    package.insert(package.end(), padding, 0);
    PutLE32(package.data() + markerOffset + kMarkerTextSize, static_cast<uint32_t>(imageSize));
    AppendLength(package, static_cast<int32_t>(archive1.size()));
    package.insert(package.end(), archive1.begin(), archive1.end());
    AppendLength(package, static_cast<int32_t>(archive2.size()));
    package.insert(package.end(), archive2.begin(), archive2.end());
    return package;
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
    if (layout.MarkerOffset + kMarkerSize > layout.PayloadOffset)
        throw EPackageError("The payload offset points into the launcher image");
    layout.Archive1Size = ReadLengthAt(package, layout.PayloadOffset, "archive 1");
    if (layout.Archive1Size <= 0) throw EPackageError("Invalid length of archive 1");
    layout.Archive1Offset = int64_t {layout.PayloadOffset} + kLengthSize;
    const int64_t length2Offset = layout.Archive1Offset + layout.Archive1Size;
    if (length2Offset + kLengthSize > size) throw EPackageError("Package cut short in archive 1");
    layout.Archive2Size = ReadLengthAt(package, length2Offset, "archive 2");
    if (layout.Archive2Size < 0) throw EPackageError("Invalid length of archive 2");
    layout.Archive2Offset = length2Offset + kLengthSize;
    const int64_t end = layout.Archive2Offset + layout.Archive2Size;
    if (end > size) throw EPackageError("Package cut short in archive 2");
    const TPeSignature signature = ReadSignatureBehind(package, layout.PayloadOffset, end);
    layout.SignatureOffset = signature.Offset;
    layout.SignatureSize = signature.Size;
    return layout;
}
