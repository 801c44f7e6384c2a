// Archive 2 of a package, open for a run that takes its files (an install,
// an extraction), and the first half of taking them: every entry expanded
// and verified under a temporary name beside its place, nothing in place
// yet. The caller renames the staged files into place once all are good.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "package/ArchiveOperations.h"
#include "package/ArchiveStreams.h"
#include "package/PackageLayout.h"
#include "platform/Stream.h"
#include "programs/installer/Choices.h"
#include "programs/installer/InstallUi.h"
#include "programs/installer/InstallerArguments.h"

namespace zki {

// Archive 2 of the package arguments.Source names, open for the whole run:
// its layout, the reader and the bytes its files need once expanded.
class TPayload {
public:
    // Reads the layout and every entry header. Raises EInstallError naming
    // the package when its layout is broken or the payload holds a file
    // named as the uninstaller, and the component's header exceptions.
    explicit TPayload(const TInstallerArguments& arguments);
    TPayload(const TPayload&) = delete;
    TPayload& operator=(const TPayload&) = delete;

    // The bytes the entries leftOut lets in need once expanded.
    int64_t NeededFor(const TLeftOutEntries& leftOut) const;

    TFileStream Package;
    TPackageLayout Layout;
    TStreamWindow Window;
    TZKInstCompress Component;
    std::vector<std::pair<std::string, int64_t>> Sizes;  // every entry's name and expanded size
};

// Every entry leftOut lets in expanded and verified beside its place under
// target (links refused, TLinkPolicy::Refuse), with /J='s jobs, the
// progress reported to ui and its Cancel asked before each entry; nothing
// is in place yet. Failures and a cancel come back in the result; the
// caller discards it (TStagedCleanup) unless it hands the files on.
TStageResult StageFiles(TPayload& payload, const std::string& target, const TInstallerArguments& arguments,
                        const TLeftOutEntries& leftOut, TInstallUi& ui);

// The staged files of a run until something else holds them (the install's
// transaction, or the renames of an extraction): a refusal or an exception
// before then discards them.
class TStagedCleanup {
public:
    explicit TStagedCleanup(const TStageResult& staged) : staged_(staged) {}
    TStagedCleanup(const TStagedCleanup&) = delete;
    TStagedCleanup& operator=(const TStagedCleanup&) = delete;
    ~TStagedCleanup();
    void HandedOver() { handedOver_ = true; }

private:
    const TStageResult& staged_;
    bool handedOver_ = false;
};

}  // namespace zki
