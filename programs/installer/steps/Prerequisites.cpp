// The prerequisites (Prerequisites.h): probed, expanded, run and judged one
// at a time, in the order the package gives them, each in a folder that
// lives only while it runs.
#include "programs/installer/steps/Prerequisites.h"

#include <algorithm>
#include <cstdio>

#include "instcompress/lzma/SolidLzma.h"
#include "package/ArchiveOperations.h"
#include "package/ArchiveStreams.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "programs/installer/Elevation.h"
#include "programs/installer/InstallLog.h"
#include "programs/installer/Placeholders.h"
#include "programs/installer/steps/RegistryStep.h"

namespace zki {

namespace {

// The most names one folder of a run may hold when it is removed; past
// that it stays (in the temporary folder) rather than be walked forever.
constexpr size_t kRunFolderNamesMax = 100000;

// Removes what path names: a directory with everything in it, a link as a
// link, a file.
void RemoveTree(const std::string& path)
{
    // Children are removed first, so the directory is empty by the time RemovePath takes it; the
    // walk recurses into every name DirectoryNames gives.
    if (PathKindOf(path) == TPathKind::Directory) {
        // DirectoryNames is capped at kRunFolderNamesMax names, which bounds the walk over any one
        // folder.
        for (const std::string& name : DirectoryNames(path, kRunFolderNamesMax)) RemoveTree(JoinPath(path, name));
    }
    RemovePath(path);
}

}  // namespace

// The lambda copies package, offset and size, so the expander outlives the caller's strings; each
// call opens the package again and walks a fresh window over it.
TEntryExpander Archive2Expander(const std::string& package, int64_t offset, int64_t size)
{
    return [=](const std::string& entry, const std::string& folder) {
        // Opening the file sits outside the try below, so its failure reaches the caller as raised
        // rather than wrapped in an EInstallError.
        TFileStream file(package, TFileMode::OpenReadShared);
        TStreamWindow archive(file, offset, size);
        TZKInstCompress component = SolidLzmaReader();
        TExtractResult result;
        try {
            // Only entry is asked for. An exception on the way, or the first recorded failure
            // below, becomes an EInstallError that names the package and the entry.
            result = ExtractArchive(component, archive, TSafeExtractor(folder, TLinkPolicy::Refuse), {entry}, true);
        } catch (const std::exception& error) {
            throw EInstallError(package + ": the entry " + DisplayEntryName(entry) + ": " + error.what());
        }
        if (!result.Failures.empty()) {
            throw EInstallError(package + ": the entry " + DisplayEntryName(entry) + ": " +
                                result.Failures.front().Message);
        }
        // An extraction with no failure and no file means the name is not in the archive; more
        // than one file is refused the same way.
        if (result.Extracted.size() != 1)
            throw EInstallError(package + ": no entry " + DisplayEntryName(entry) + " in the payload");
        // The path is worked out again from folder by a new extractor with the same policy, so it
        // points where the file was written.
        return TSafeExtractor(folder, TLinkPolicy::Refuse).Destination(result.Extracted.front());
    };
}

bool IsSuccessCode(uint32_t code, const std::vector<uint32_t>& codes)
{
    // With no list, only 0 succeeds; otherwise membership alone counts, so with codes {0, 3010} an
    // exit of 3010 succeeds, while with no list it fails.
    if (codes.empty()) return code == 0;
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

std::string ExitCodeText(uint32_t code)
{
    std::string text = std::to_string(code);
    // Codes with the top bit set are also shown in hex; the 16-byte buffer holds the 10 characters
    // "0x%08X" gives plus the terminator.
    if (code > 0x7FFFFFFFu) {
        char hex[16];
        std::snprintf(hex, sizeof(hex), "0x%08X", static_cast<unsigned>(code));
        text += std::string(" (") + hex + ")";
    }
    return text;
}

TProgramRunFolder::TProgramRunFolder(const TInstallerEnvironment& environment) : path_(MakeRunFolder(environment)) {}

// A destructor must not throw, so a failure to remove the folder is swallowed here.
TProgramRunFolder::~TProgramRunFolder()
{
    try {
        RemoveTree(path_);
    } catch (...) {
        // What stays is in the temporary folder, under a name no run takes again.
    }
}

bool ProbeFinds(const TRegistryProbe& probe, TPrivileges privileges, TInstallerCalls& calls)
{
    const TRegistryHive hive = HiveFor(probe.Root, privileges);
    // An empty Name probes for the key alone.
    if (probe.Name.empty()) return calls.RegistryKeyExists(hive, probe.View, probe.Key);
    try {
        // A missing value gives an empty optional, which counts as not found.
        return calls.ReadRegistryValue(hive, probe.View, probe.Key, probe.Name).has_value();
    } catch (const ERegistryError&) {
        return true;  // there, though not readable to this run
    }
}

TPrerequisitesRun RunPrerequisites(const TManifest& manifest, const std::string& target, const TEntryExpander& expand,
                                   const TInstallerEnvironment& environment, TInstallUi& ui, TInstallLog& log,
                                   const TInstallerStrings& strings)
{
    TPrerequisitesRun run;
    TInstallerCalls& calls = *environment.Calls;
    for (const TPrerequisiteSpec& prerequisite : manifest.Prerequisites) {
        const std::string& description =
            prerequisite.Description.empty() ? prerequisite.File : prerequisite.Description;
        // The choice is tested first, so an unchosen prerequisite is never probed.
        if (!IsChosen(manifest, prerequisite.When)) continue;
        if (prerequisite.SkipIf && ProbeFinds(*prerequisite.SkipIf, manifest.Privileges, calls)) {
            log.Line("prerequisite \"" + description + "\": there already (" + prerequisite.SkipIf->Key +
                     (prerequisite.SkipIf->Name.empty() ? "" : ", " + prerequisite.SkipIf->Name) + "), not run");
            continue;
        }
        ui.Progress(0, 0, ShownText(FillText(strings.PrerequisiteProgress, {description})));
        // The folder lives only for this iteration: it is removed when the iteration ends or when
        // anything below raises, the program's own failures included.
        const TProgramRunFolder folder(environment);
        const std::string program = expand(prerequisite.File, folder.Path());
        const std::string parameters =
            ExpandPlaceholders(prerequisite.Arguments, {target, folder.Path(), environment.Lookup}, TVariables::Expand);
        log.Line("prerequisite \"" + description + "\": running " + program +
                 (parameters.empty() ? "" : " " + parameters));
        const TProcessRun ran = calls.RunAndWait(program, parameters, folder.Path(), false);
        ++run.Ran;
        if (!ran.Started) {
            const std::string why = ran.Failure.Reason.empty() ? "not started" : ran.Failure.Reason;
            log.Line("prerequisite \"" + description + "\": could not be started: " + why);
            throw EInstallError(FillText(strings.PrerequisiteNotStarted, {description, why}));
        }
        log.Line("prerequisite \"" + description + "\": ended with code " + ExitCodeText(ran.ExitCode));
        if (!IsSuccessCode(ran.ExitCode, prerequisite.SuccessCodes))
            throw EInstallError(FillText(strings.PrerequisiteFailed, {description, ExitCodeText(ran.ExitCode)}));
        // This is tested only after the success check. With an empty SuccessCodes list, 3010 is
        // not 0 and raises, so RestartNeeded is set only when the package lists 3010 among its
        // success codes.
        if (ran.ExitCode == kExitRestartNeeded) run.RestartNeeded = true;
    }
    return run;
}

}  // namespace zki
