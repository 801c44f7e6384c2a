// Archive 2 of a package, and its entries staged beside their places.
#include "programs/installer/Payload.h"

#include <algorithm>

#include "instcompress/lzma/SolidLzma.h"
#include "package/SafeExtract.h"
#include "platform/Strings.h"
#include "programs/installer/Installer.h"

namespace zki {

namespace {

// Runs inside TPayload's member initializers and needs Package already opened. It turns any
// std::exception from ReadPackageLayout into EInstallError prefixed with the package path.
TPackageLayout LayoutOf(TFileStream& package, const std::string& source)
{
    try {
        return ReadPackageLayout(package);
    } catch (const std::exception& error) {
        throw EInstallError(source + ": " + error.what());
    }
}

}  // namespace

TPayload::TPayload(const TInstallerArguments& arguments)
        : Package(arguments.Source, TFileMode::OpenReadShared), Layout(LayoutOf(Package, arguments.Source)),
          Window(Package, Layout.Archive2Offset, Layout.Archive2Size), Component(SolidLzmaReader())
{
    // Reads every entry header before any staging. A name equal to kUninstallerName, ignoring
    // ASCII case, stops the run.
    for (const TEntryInfo& entry : ScanArchive(Component, Window).Entries) {
        if (SameTextAscii(entry.Name, kUninstallerName))
            throw EInstallError(arguments.Source + ": the payload holds a file named " + kUninstallerName +
                                ", which the installer keeps for itself");
        // A negative expanded size is stored as 0, so NeededFor never subtracts.
        Sizes.emplace_back(entry.Name, std::max<int64_t>(entry.Header.ExpandedSize, 0));
    }
    // Rewinds the window after the scan so that staging reads archive 2 from its first byte.
    Window.SetPosition(0);
}

int64_t TPayload::NeededFor(const TLeftOutEntries& leftOut) const
{
    // Sums the expanded sizes of the entries that leftOut installs. For example, sizes 10, 20 and
    // 30 with the second one left out give 40.
    int64_t needed = 0;
    for (const auto& [name, size] : Sizes) {
        if (leftOut.Installs(name)) needed += size;
    }
    return needed;
}

TStageResult StageFiles(TPayload& payload, const std::string& target, const TInstallerArguments& arguments,
                        const TLeftOutEntries& leftOut, TInstallUi& ui)
{
    int64_t entryStart = 0, entrySize = 0;
    std::string current;
    const int64_t total = payload.Layout.Archive2Size;
    // Progress is measured in compressed bytes of archive 2: the entry's data offset plus its
    // share of the entry's compressed size. With entryStart 1000, entrySize 400 and 50 percent,
    // the bar shows 1200 of total; percent is clamped to 0..100.
    payload.Component.SetOnShowProgress([&](int32_t& percent) {
        ui.Progress(entryStart + entrySize * std::clamp(percent, 0, 100) / 100, total, current);
    });
    TStageResult staged = StageArchive(
        payload.Component, payload.Window, TSafeExtractor(target, TLinkPolicy::Refuse),
        [&](const TEntryInfo& entry) {
            // Sets the values the progress callback reads. Both lambdas capture these locals by
            // reference.
            entryStart = entry.DataOffset;
            entrySize = entry.Header.CompressedSize;
            current = DisplayEntryName(entry.Name);
            ui.Progress(entryStart, total, current);
        },
        [&] { return ui.CancelRequested(); },
        TExpandJobs {arguments.Jobs > 0 ? arguments.Jobs : DefaultExpandJobs(),
                     OpenFileWindow(arguments.Source, payload.Layout.Archive2Offset, total)},
        leftOut.Empty() ? TEntrySelection() : [&](const std::string& name) { return leftOut.Installs(name); });
    // Clears the callback, because it refers to locals of this call.
    payload.Component.SetOnShowProgress({});
    return staged;
}

TStagedCleanup::~TStagedCleanup()
{
    // Once the files have been handed over, nothing is discarded. A failure while discarding is
    // swallowed so that the destructor never throws.
    if (handedOver_) return;
    try {
        DiscardStaged(staged_);
    } catch (...) {
        // A staged file that stays is a temporary name the next run ignores.
    }
}

}  // namespace zki
