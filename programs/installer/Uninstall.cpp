// The uninstall: exactly the listed files inside the installed directory,
// the directories that became empty, what the install made outside it, and
// at last the uninstaller itself, through a copy that outlives it.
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

namespace zki {

namespace {

// How long the copy that removes the uninstaller waits for it to end, and
// how often it tries to delete it.
constexpr uint32_t kUninstallerEndWaitMilliseconds = 30000;
constexpr int kRemoveAttempts = 50;
constexpr uint32_t kRemoveRetryMilliseconds = 100;

// Removes what the list names inside directory; returns how many lines it
// refused.
int RemoveListedFiles(const std::string& directory, const std::vector<std::string>& names, TInstallUi& ui,
                      TInstallLog& log)
{
    const TSafeExtractor within(directory);
    std::vector<std::string> parents;
    int refused = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string shown = DisplayEntryName(names[i]);
        ui.Progress(static_cast<int64_t>(i), static_cast<int64_t>(names.size()), shown);
        std::string file;
        try {
            file = within.Destination(names[i]);
        } catch (const std::exception& error) {
            log.Line("kept (not a file of this directory): " + std::string(error.what()));
            ++refused;
            continue;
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

} // namespace

int RunUninstall(const TInstallerArguments& arguments, const std::vector<std::string>& args,
                 const TInstallerEnvironment& environment, TInstallLog& log, const TInstallerStrings& strings)
{
    const std::string directoryText =
        arguments.Directory.empty() ? ExtractFilePath(environment.ProgramPath) : arguments.Directory;
    // Normal form: no trailing separator.
    const std::string directory = NormalPath(AbsolutePath(NormalPath(directoryText)));

    std::optional<TManifest> package;
    if (PathKindOf(JoinPath(directory, kUninstallInfoName)) != TPathKind::Missing)
        package = ParseManifest(ReadTextFile(JoinPath(directory, kUninstallInfoName)));
    if (package && package->Privileges == TPrivileges::Admin && !environment.Calls->IsElevated())
        return RunElevatedAgain(args, environment, log);

    const std::string name = package ? package->Name : FileNameOf(directory);
    const std::unique_ptr<TInstallUi> ui = ShownUi(environment.MakeUi(arguments.Silent, {}, strings));
    try {
        ui->Begin(name, directory, TUiAction::Uninstall);
        if (!ui->Ask(FillText(strings.UninstallQuestion, {name, directory}), TQuestion::YesNo)) {
            log.Line("the user chose not to uninstall");
            ui->Finish(false, FillText(strings.UninstallCancelled, {name}));
            return kInstallCancelled;
        }
        // An install that stopped here is finished or rolled back first.
        RecoverStoppedInstall(directory, log);
        const std::string list = JoinPath(directory, kInstalledListName);
        if (PathKindOf(list) == TPathKind::Missing)
            throw EInstallError(directory + " holds no " + kInstalledListName + ": nothing to uninstall");
        log.Line("uninstalling \"" + name + "\" from " + directory);
        const std::vector<std::string> names = Lines(ReadTextFile(list));
        const int refused = RemoveListedFiles(directory, names, *ui, log);
        RemovePath(list);
        RemovePath(JoinPath(directory, kUninstallInfoName));
        if (package) {
            if (environment.RegisterForUninstall && DeleteUninstallEntry(*environment.Calls, *package))
                log.Line("removed the registration");
            for (const std::string& file : RemoveShortcuts(PlaceShortcuts(*environment.Calls, *package, directory)))
                log.Line("removed the shortcut " + file);
            const std::string pathEntry = PathEntryOf(*package, directory);
            if (!pathEntry.empty() && RemoveFromPath(*environment.Calls, package->Privileges, pathEntry))
                log.Line("removed " + pathEntry + " from the PATH");
        }

        // The uninstaller cannot delete its own running file: a copy of it in
        // the temporary directory does, once this process has ended.
        const std::string self = environment.ProgramPath;
        if (environment.RegisterForUninstall && NormalPath(ParentPath(self)) == directory) {
            const std::string copy = JoinPath(TemporaryDirectory(), "ZKI-uninstall-" +
                                                                        std::to_string(environment.Calls->ProcessId()) +
                                                                        ".exe");
            CopyFileReplacing(self, copy);
            const std::string parameters = QuoteArgument(kCleanupSwitch + environment.ProgramPath) + " " +
                                           kAfterSwitch + std::to_string(environment.Calls->ProcessId());
            if (!environment.Calls->StartDetached(copy, parameters))
                log.Line("could not start the removal of " + environment.ProgramPath);
        } else if (IsEmptyDirectory(directory)) {
            RemovePath(directory);
        }
        std::string message = FillText(strings.RemovedMessage, {name, directory});
        if (refused > 0)
            message += FillText(strings.LeftAloneNote, {std::to_string(refused)});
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
    environment.Calls->RemoveAtRestart(environment.ProgramPath);
    return PathKindOf(file) == TPathKind::Missing ? kInstallSucceeded : kInstallFailed;
}

} // namespace zki
