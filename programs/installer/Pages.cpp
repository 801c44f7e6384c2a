#include "programs/installer/Pages.h"

#include <algorithm>
#include <cstdint>

#include "platform/PathText.h"

namespace zki {

TFolderProblem CheckFolder(const std::string& folder, int64_t neededBytes, int64_t freeBytes)
{
    if (folder.empty() || !IsAbsolutePath(folder)) return TFolderProblem::NotAbsolute;
#ifdef _WIN32
    // Past the root, no part of a Windows path may hold these.
    const size_t root = PathRootLength(folder);
    if (folder.find_first_of("<>\"|?*:", root) != std::string::npos) return TFolderProblem::NotAbsolute;
    for (const char c : folder) {
        if (static_cast<unsigned char>(c) < 0x20) return TFolderProblem::NotAbsolute;
    }
#endif
    if (freeBytes >= 0 && neededBytes > freeBytes) return TFolderProblem::NotEnoughSpace;
    return TFolderProblem::None;
}

TImageSize FitImage(int width, int height, int boxWidth, int boxHeight)
{
    // The box's width bounds the image unless its height does first:
    // width / height > boxWidth / boxHeight, in 64 bits.
    const int64_t w = width, h = height;
    if (w * boxHeight >= h * boxWidth)
        return {boxWidth, static_cast<int>(std::max<int64_t>(1, (h * boxWidth + w / 2) / w))};
    return {static_cast<int>(std::max<int64_t>(1, (w * boxHeight + h / 2) / h)), boxHeight};
}

std::string FolderProblemText(TFolderProblem problem, const TInstallerStrings& strings)
{
    switch (problem) {
    case TFolderProblem::NotAbsolute: return strings.FolderNotAbsolute;
    case TFolderProblem::NotEnoughSpace: return strings.FolderNoSpace;
    case TFolderProblem::None: break;
    }
    return {};
}

std::string SizeText(int64_t bytes, const TInstallerStrings& strings)
{
    if (bytes < 0) return strings.SpaceUnknown;
    if (bytes < 1024) return FillText(strings.SizeBytes, {std::to_string(bytes)});
    const char* units[] = {strings.SizeKilobytes, strings.SizeMegabytes, strings.SizeGigabytes};
    int unit = 0;
    int64_t scale = 1024;
    // Tenths of the unit, rounded; a unit up once that reaches 1024.0.
    bytes = std::min<int64_t>(bytes, INT64_MAX / 16);  // room for the sums below
    while (unit < 2 && (bytes * 10 + scale / 2) / scale >= 10240) {
        ++unit;
        scale *= 1024;
    }
    const int64_t tenths = (bytes * 10 + scale / 2) / scale;
    return FillText(units[unit],
                    {std::to_string(tenths / 10) + strings.DecimalSeparator + std::to_string(tenths % 10)});
}

}  // namespace zki
