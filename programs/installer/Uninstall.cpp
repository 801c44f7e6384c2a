// The uninstall: exactly the listed files inside the installed directory,
// the directories that became empty, what the install made outside it, and
// at last the uninstaller itself, through a copy that outlives it.
#include "programs/installer/Elevation.h"
#include "programs/installer/InstallFiles.h"
#include "programs/installer/InstallerRun.h"

#include <algorithm>

#include "package/SafeExtract.h"
#include "platform/CommandLine.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Strings.h"
#include "platform/System.h"
#include "programs/installer/InstallerStrings.h"
#include "programs/installer/Registration.h"
#include "programs/installer/Upgrade.h"
#include "programs/installer/steps/Actions.h"
#include "programs/installer/steps/SystemSteps.h"

namespace zki {

namespace {

// How long the copy that removes the uninstaller waits for it to end, and
// how often it tries to delete it.
constexpr uint32_t kUninstallerEndWaitMilliseconds = 30000;
constexpr int kRemoveAttempts = 50;
constexpr uint32_t kRemoveRetryMilliseconds = 100;

// The record of the install in directory: the machine's store first (an
// admin install's), then the user's. A machine store that others can change
// is not read; a record in the user's store is not taken for an admin
// package, whose uninstall changes what all users share.
struct TFoundRecord {
    TInstallRecord Record;
    std::optional<TManifest> Package;
    bool PathCreated = false;  // the install made the PATH value its entry is in
};
std::optional<TFoundRecord> FindRecord(const std::string& directory, const TInstallerEnvironment& environment,
                                       TInstallLog& log)
{
    for (const bool machine : {true, false}) {
        const std::string& store = machine ? environment.MachineStore : environment.UserStore;
        if (store.empty()) continue;
        if (!IsTrustedStore(*environment.Calls, store, machine)) {
            log.Line("others can change the store " + store + ": not read");
            continue;
        }
        TFoundRecord found {RecordFor(store, directory), std::nullopt};
        const std::optional<TRecordedLocation> location = ReadLocation(found.Record);
        if (!location || !SameFilePath(location->Target, directory)) continue;
        found.PathCreated = location->PathCreated;
        if (PathKindOf(found.Record.Package()) == TPathKind::File)
            found.Package = ParseManifest(ReadTextFile(found.Record.Package()));
        if (!machine && found.Package && found.Package->Privileges == TPrivileges::Admin) {
            log.Line("a record of an admin package in the user's store is not taken: " + found.Record.Folder);
            continue;
        }
        return found;
    }
    return std::nullopt;
}

// Where the list names a link (a junction or a symbolic link) whose
// directory is a plain one of directory: the link itself, which goes as a
// link; its contents are never touched. Empty when the name is no such link.
std::string ListedLink(const TSafeExtractor& within, const std::string& name)
{
    const std::vector<std::string> parts = EntryNameParts(name);
    std::string parent = within.Target();
    if (parts.size() > 1) {
        std::string parentName;
        for (size_t i = 0; i + 1 < parts.size(); ++i) parentName += (i ? "\\" : "") + parts[i];
        parent = within.Destination(parentName);
        if (PathKindOf(parent) != TPathKind::Directory) return {};
    }
    const std::string path = JoinPath(parent, parts.back());
    return PathKindOf(path) == TPathKind::SymbolicLink ? path : std::string();
}

// Removes what the list names inside directory; returns how many lines it
// refused. Links are never followed: a name under a link is kept, a name
// that is a link loses the link alone.
int RemoveListedFiles(const std::string& directory, const std::vector<std::string>& names, TInstallUi& ui,
                      TInstallLog& log)
{
    const TSafeExtractor within(directory, TLinkPolicy::Refuse);
    std::vector<std::string> parents;
    int refused = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string shown = DisplayEntryName(names[i]);
        ui.Progress(static_cast<int64_t>(i), static_cast<int64_t>(names.size()), shown);
        std::string file;
        try {
            file = within.Destination(names[i]);
        } catch (const std::exception& error) {
            try {
                file = ListedLink(within, names[i]);
            } catch (const std::exception&) {
                file.clear();
            }
            if (file.empty()) {
                log.Line("kept (not a file of this directory): " + std::string(error.what()));
                ++refused;
                continue;
            }
        }
        if (PathKindOf(file) == TPathKind::Missing) continue;  // gone already
        std::string reason;
        if (RemovePath(file, &reason)) {
            log.Line("removed " + shown);
            for (std::string up = ParentPath(file); up != directory && IsPathInside(directory, up); up = ParentPath(up))
                parents.push_back(up);
        } else {
            log.Line("could not remove " + shown + ": " + reason);
        }
    }
    // The directories that became empty, innermost first.
    std::sort(parents.begin(), parents.end(),
              [](const std::string& a, const std::string& b) { return PathDepth(a) > PathDepth(b); });
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    for (const std::string& parent : parents) {
        if (IsEmptyDirectory(parent)) RemovePath(parent);
    }
    return refused;
}

}  // namespace

int RunUninstall(const TInstallerArguments& arguments, const std::vector<std::string>& args,
                 const TInstallerEnvironment& environment, TInstallLog& log, const TInstallerStrings& strings)
{
    const std::string directoryText =
        arguments.Directory.empty() ? ExtractFilePath(environment.ProgramPath) : arguments.Directory;
    // Normal form: no trailing separator.
    const std::string directory = NormalPath(AbsolutePath(NormalPath(directoryText)));

    const std::optional<TFoundRecord> found = FindRecord(directory, environment, log);
    const std::optional<TManifest> package = found ? found->Package : std::nullopt;
    // The lock an install of the package takes: an uninstall never runs
    // beside an install or another uninstall of it.
    std::unique_ptr<TInstallLock> lock;
    if (package) {
        lock = environment.Calls->TakeInstallLock(IdOf(*package));
        if (!lock) {
            const std::string message = FillText(strings.AnotherInstallRunning, {package->Name});
            log.Line(message);
            environment.Err("VXInstall: " + ShownText(message) + "\n");
            if (!arguments.Unattended()) environment.ShowError(ShownText(message));
            return kInstallAlreadyRunning;
        }
    }
    // The installed uninstaller itself goes through the prompt: it stands
    // in a folder that only administrators can change. The elevated run
    // takes the lock.
    if (package && package->Privileges == TPrivileges::Admin && !environment.Calls->IsElevated()) {
        lock.reset();
        return RunElevatedAgain(environment.ProgramPath, args, environment, log);
    }

    const std::string name = package ? package->Name : FileNameOf(directory);
    const std::unique_ptr<TInstallUi> ui = ShownUi(environment.MakeUi(UiModeOf(arguments), {}, strings));
    try {
        ui->Begin(name, directory, TUiAction::Uninstall);
        if (!ui->Ask(FillText(strings.UninstallQuestion, {name, directory}), TQuestion::YesNo)) {
            log.Line("the user chose not to uninstall");
            ui->Finish(false, FillText(strings.UninstallCancelled, {name}));
            return kInstallCancelled;
        }
        if (!found || PathKindOf(found->Record.List()) == TPathKind::Missing)
            throw EInstallError("the installer has no record of an install in " + directory + " (no " +
                                kInstalledListName + "): nothing to uninstall");
        // An install that stopped here is finished or rolled back first.
        RecoverStoppedInstall(directory, found->Record.Journal(), log);
        log.Line("uninstalling \"" + name + "\" from " + directory);
        // The publisher's programs while everything is still there; one
        // that fails is told, and the removal goes on (steps/Actions.h).
        const std::vector<TActionFailure> actionFailures =
            package ? RunBeforeUninstallActions(*package, directory, environment, log) : std::vector<TActionFailure>();
        std::vector<std::string> names = TextLines(ReadTextFile(found->Record.List()));
        std::erase(names, std::string());  // a blank line names no file
        const TSystemRecord system = ReadSystemRecord(found->Record);
        const int refused = RemoveListedFiles(directory, names, *ui, log);
        for (const std::string& file :
             {found->Record.List(), found->Record.Package(), found->Record.Location(), found->Record.Registry()})
            RemovePath(file);
        RemovePath(found->Record.Folder);
        if (package) {
            if (environment.RegisterForUninstall && DeleteUninstallEntry(*environment.Calls, *package))
                log.Line("removed the registration");
            for (const std::string& file : RemoveShortcuts(PlaceShortcuts(*environment.Calls, *package, directory)))
                log.Line("removed the shortcut " + file);
            const std::string pathEntry = PathEntryOf(*package, directory);
            if (!pathEntry.empty()) {
                switch (RemoveFromPath(*environment.Calls, package->Privileges, pathEntry, found->PathCreated)) {
                case TPathRemoval::NotThere: break;
                case TPathRemoval::Removed: log.Line("removed " + pathEntry + " from the PATH"); break;
                case TPathRemoval::ValueDeleted:
                    log.Line("removed " + pathEntry + " from the PATH and the PATH value, which the install had made");
                    break;
                }
            }
        }

        if (RemoveSystemRecord(*environment.Calls, system, log) > 0)
            log.Line("some registry values could not be removed (above)");

        // The uninstaller cannot delete its own running file: a copy of it in
        // a new folder of this run's own does, once this process has ended.
        // An elevated copy runs only from a folder that only administrators
        // can change.
        const std::string self = environment.ProgramPath;
        if (environment.RegisterForUninstall && NormalPath(ParentPath(self)) == directory) {
            const std::string copy = JoinPath(MakeRunFolder(environment), kUninstallerName);
            CopyFileNew(self, copy);
            const std::string parameters = QuoteArgument(kCleanupSwitch + environment.ProgramPath) + " " +
                                           kAfterSwitch + std::to_string(environment.Calls->ProcessId());
            if (!environment.Calls->StartDetached(copy, parameters))
                log.Line("could not start the removal of " + environment.ProgramPath);
        } else if (IsEmptyDirectory(directory)) {
            RemovePath(directory);
        }
        std::string message = FillText(strings.RemovedMessage, {name, directory});
        if (refused > 0) message += FillText(strings.LeftAloneNote, {std::to_string(refused)});
        for (const TActionFailure& failure : actionFailures)
            message += FillText(strings.ActionFailedNote, {failure.File, failure.Why});
        // What stays beside the uninstaller (which goes once it has ended) was not installed.
        if (PathKindOf(directory) == TPathKind::Directory && !IsEmptyDirectory(directory) &&
            !(environment.RegisterForUninstall && OnlyHolds(directory, kUninstallerName))) {
            log.Line("files that were not installed stay in " + directory);
            message += FillText(strings.UserFilesNote, {directory});
        }
        ui->Finish(true, message);
        return kInstallSucceeded;
    } catch (const std::exception& failure) {
        const std::string message = FillText(strings.UninstallFailed, {failure.what()});
        log.Line(message);
        environment.Err("VXInstall: " + ShownText(message) + "\n");
        ui->Finish(false, message);
        return kInstallFailed;
    }
}

// The copy in the temporary directory: waits for the uninstaller to end,
// deletes it and its directory when that is empty, and asks the system to
// delete the copy itself at the next start.
int RunRemoveUninstaller(const TInstallerArguments& arguments, const TInstallerEnvironment& environment)
{
    if (arguments.WaitForProcess != 0)
        environment.Calls->WaitForProcessEnd(arguments.WaitForProcess, kUninstallerEndWaitMilliseconds);
    const std::string file = arguments.RemoveFile;
    if (FileNameOf(file) != kUninstallerName) return kInstallUsageError;  // deletes nothing but an uninstaller
    for (int attempt = 0; attempt < kRemoveAttempts; ++attempt) {
        if (RemovePath(file) || PathKindOf(file) == TPathKind::Missing) break;
        SleepMilliseconds(kRemoveRetryMilliseconds);
    }
    if (IsEmptyDirectory(ParentPath(file))) RemovePath(ParentPath(file));
    // This copy, and the run folder that holds only it, at the next start
    // (where the process may ask).
    environment.Calls->RemoveAtRestart(environment.ProgramPath);
    environment.Calls->RemoveAtRestart(ParentPath(environment.ProgramPath));
    return PathKindOf(file) == TPathKind::Missing ? kInstallSucceeded : kInstallFailed;
}

}  // namespace zki
