/*
 * The page rules the window draws, kept free of any window: the folder check, image fitting, size
 * text, the sums of the chosen options, and TPageFlow. TPageFlow builds in its constructor the
 * ordered list of pages the package shows and walks it. The window reports each choice through the
 * setters (licence accepted, folder problem, scope, nothing chosen), and CanGoNext reads them to
 * decide whether Next may leave the current page.
 */
#include "programs/installer/Pages.h"

#include <algorithm>
#include <cstdint>
#include <utility>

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
    // A negative freeBytes (unknown) never blocks the install; equal sizes pass, so needing 100
    // with 100 free gives None.
    if (freeBytes >= 0 && neededBytes > freeBytes) return TFolderProblem::NotEnoughSpace;
    return TFolderProblem::None;
}

TImageSize FitImage(int width, int height, int boxWidth, int boxHeight)
{
    // The box's width bounds the image unless its height does first:
    // width / height > boxWidth / boxHeight, in 64 bits.
    const int64_t w = width, h = height;
    // Cross-multiplied so no division is needed: a 400x100 image in a 200x200 box has 80000 >=
    // 20000, so the width bounds it, and the height is (20000 + 200) / 400 = 50.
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
    // Climbs a unit while the rounded tenths would show 1024.0 or more, and stops at GB. For
    // 1048575 bytes, KB gives 10240 tenths, so it moves on to MB, where (10485750 + 524288) /
    // 1048576 = 10 tenths, shown as "1.0 MB".
    while (unit < 2 && (bytes * 10 + scale / 2) / scale >= 10240) {
        ++unit;
        scale *= 1024;
    }
    const int64_t tenths = (bytes * 10 + scale / 2) / scale;
    return FillText(units[unit],
                    {std::to_string(tenths / 10) + strings.DecimalSeparator + std::to_string(tenths % 10)});
}

int64_t NeededBytes(int64_t baseBytes, const std::vector<TPageOption>& components)
{
    int64_t needed = baseBytes;
    for (const TPageOption& component : components) {
        // A required component counts even if its Checked flag is false, matching the greyed,
        // checked box.
        if (component.Checked || component.Required) needed += component.Bytes;
    }
    return needed;
}

std::vector<std::string> CheckedNames(const std::vector<TPageOption>& options)
{
    std::vector<std::string> names;
    for (const TPageOption& option : options) {
        if (option.Checked || option.Required) names.push_back(option.Name);
    }
    return names;
}

std::string OptionLabel(const TPageOption& option, bool withSize, const TInstallerStrings& strings)
{
    const std::string& text = option.Description.empty() ? option.Name : option.Description;
    return withSize ? text + " (" + SizeText(option.Bytes, strings) + ")" : text;
}

TPageFlow::TPageFlow(const TPageSet& pages) : allUsersRestarts_(pages.AllUsersRestarts)
{
    // Folder is always shown, so shown_ is never empty and front() below is valid.
    const std::pair<bool, TPage> order[] = {
        {pages.Welcome, TPage::Welcome},       {pages.License, TPage::License}, {pages.Scope, TPage::Scope},
        {pages.Components, TPage::Components}, {true, TPage::Folder},           {pages.Tasks, TPage::Tasks},
    };
    for (const auto& [shown, page] : order) {
        if (shown) shown_.push_back(page);
    }
    page_ = shown_.front();
}

bool TPageFlow::CanGoNext() const
{
    switch (page_) {
    case TPage::Welcome:
    case TPage::Scope:
    case TPage::Tasks: return true;
    case TPage::License: return accepted_;
    case TPage::Components: return !nothingChosen_;
    // folderProblem_ starts as None, so Next is open until the window sets a problem.
    case TPage::Folder: return folderProblem_ == TFolderProblem::None;
    default: return false;
    }
}

bool TPageFlow::NextLeavesPages() const
{
    // Scope only leaves the pages when all users is chosen and that choice restarts the package
    // elevated; otherwise Next goes on to the next shown page.
    return NextInstalls() || (page_ == TPage::Scope && scope_ == TInstallScope::AllUsers && allUsersRestarts_);
}

void TPageFlow::Next()
{
    if (!CanGoNext()) return;
    if (NextLeavesPages()) {
        page_ = TPage::Progress;
        return;
    }
    // Reached only from a page other than the last shown one, because the last leaves the pages
    // above and Progress and Finish fail CanGoNext. So the +1 stays inside shown_.
    page_ = *(std::find(shown_.begin(), shown_.end(), page_) + 1);
}

std::optional<TPage> TPageFlow::Before(TPage page) const
{
    const auto at = std::find(shown_.begin(), shown_.end(), page);
    // The first shown page has nothing before it, and Progress and Finish are not in shown_, so
    // neither can go back.
    if (at == shown_.end() || at == shown_.begin()) return std::nullopt;
    return *(at - 1);
}

}  // namespace zki
