// setup.exe /EXTRACT=DIR (Extract.h): the install's staging, without the
// install. The run's own rights, no record and no transaction: the staged
// files are renamed into place once all of them are good, which is all the
// atomicity a folder of plain files asks for.
#include "programs/installer/Extract.h"

#include <memory>

#include "package/SafeExtract.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Strings.h"
#include "programs/installer/Choices.h"
#include "programs/installer/InstallFiles.h"
#include "programs/installer/InstallerRun.h"
#include "programs/installer/InstallerStrings.h"
#include "programs/installer/Payload.h"

namespace zki {

namespace {

// manifest with every component chosen: an extraction takes them all.
TManifest EveryComponent(const TManifest& manifest)
{
    TChoice all;
    for (const TComponentSpec& component : manifest.Components) all.Components.push_back(component.Name);
    return WithChoice(manifest, all);
}

// Refuses a folder the files must not go into, before anything is written:
// a link (which would send them wherever it points) or a file.
void CheckExtractFolder(const std::string& folder)
{
    switch (PathKindOf(folder)) {
    case TPathKind::Missing:
    case TPathKind::Directory: return;
    case TPathKind::SymbolicLink:
        throw EInstallError(folder + " is a link (a junction or a symbolic link), which an extraction does not "
                                     "follow: choose another folder; nothing was changed");
    default: throw EInstallError(folder + " is not a folder: choose another folder; nothing was changed");
    }
}

// The staged files whose destination a running program holds, a line each.
std::string FilesInUse(const TStageResult& staged, const TInstallerEnvironment& environment)
{
    std::string held;
    for (const TSafeExtractor::TStagedFile& file : staged.Staged) {
        std::string reason;
        const bool inUse = environment.FileInUse ? environment.FileInUse(file.Destination, &reason)
                                                 : IsFileInUse(file.Destination, &reason);
        if (inUse) held += "\n  " + file.Destination + (reason.empty() ? "" : " (" + reason + ")");
    }
    return held;
}

}  // namespace

TExtractReport ExtractPayload(const TInstallerArguments& arguments, const TManifest& manifest,
                              const std::string& folder, const TInstallerEnvironment& environment, TInstallUi& ui,
                              TInstallLog& log, const TInstallerStrings& strings)
{
    TExtractReport report;
    report.Folder = folder;
    TPayload payload(arguments);
    const TLeftOutEntries leftOut(EveryComponent(manifest));
    for (const auto& entry : payload.Sizes) {
        if (!leftOut.Installs(entry.first)) report.LeftOut.push_back(entry.first);
    }
    CheckExtractFolder(folder);
    log.Line("extracting \"" + manifest.Name + "\" into " + folder + " (nothing is installed)");
    ui.Begin(manifest.Name, folder, TUiAction::Extract);
    const int64_t needed = payload.NeededFor(leftOut);
    const int64_t free = FreeSpaceFor(environment, folder);
    if (free >= 0 && needed > free)
        throw EDiskFull(FillText(strings.NotEnoughSpace, {folder, std::to_string(needed), std::to_string(free)}));

    // Declared before the staged files: those go first on a way out, then
    // the folders made for them, once empty.
    TMadeDirectories made;
    made.Add(MissingDirectories(folder));
    CreateDirectories(folder);
    const TStageResult staged = StageFiles(payload, folder, arguments, leftOut, ui);
    TStagedCleanup cleanup(staged);
    if (staged.Cancelled) throw EInstallCancelled();
    if (!staged.Failures.empty()) {
        throw EInstallError(arguments.Source + ": nothing was extracted into " + folder + ":" +
                            FailureText(staged.Failures));
    }
    if (const std::string held = FilesInUse(staged, environment); !held.empty())
        throw EFilesInUse("files in use by another program, nothing was changed:" + held);
    ui.Progress(payload.Layout.Archive2Size, payload.Layout.Archive2Size, {});

    for (const TSafeExtractor::TStagedFile& file : staged.Staged) TSafeExtractor::Commit(file);
    cleanup.HandedOver();
    made.Keep();
    report.Files = staged.Names;
    for (const std::string& name : report.Files) log.Line("extracted " + NativeName(name));
    for (const std::string& name : report.LeftOut) log.Line("left out (a prerequisite's program) " + NativeName(name));
    return report;
}

int RunExtract(const TInstallerArguments& arguments, const TInstallerEnvironment& environment, TInstallLog& log,
               const TInstallerStrings& strings)
{
    // Before there is a window: the message goes to the log, stderr and a box.
    const auto refuse = [&](const std::string& message, int code) {
        log.Line(message);
        environment.Err("VXInstall: " + ShownText(message) + "\n");
        if (!arguments.Unattended()) environment.ShowError(ShownText(message));
        return code;
    };
    // A relative folder would land wherever the run's current directory is,
    // which for an elevated run is the system's folder.
    if (!IsAbsolutePath(arguments.ExtractTo)) {
        return refuse(std::string(kExtractSwitch) + " needs the full path of a folder, not \"" + arguments.ExtractTo +
                          "\"",
                      kInstallUsageError);
    }
    const std::string folder = NormalPath(arguments.ExtractTo);
    TManifest manifest;
    try {
        manifest = ReadManifest(arguments.Data);
    } catch (const std::exception& error) {
        const std::string why = StartsWithFolded(error.what(), arguments.Data) ? std::string(error.what())
                                                                               : arguments.Data + ": " + error.what();
        return refuse(FillText(strings.ExtractFailed, {why}), kInstallFailed);
    }

    std::unique_ptr<TInstallUi> ui = ShownUi(environment.MakeUi(UiModeOf(arguments), arguments.Source, strings));
    const auto fail = [&](const std::string& message, int code) {
        log.Line(message);
        environment.Err("VXInstall: " + ShownText(message) + "\n");
        ui->Finish(false, message);
        return code;
    };
    try {
        const TExtractReport report = ExtractPayload(arguments, manifest, folder, environment, *ui, log, strings);
        ui->Finish(true, FillText(strings.ExtractedMessage, {manifest.Name, folder}));
        return kInstallSucceeded;
    } catch (const EInstallCancelled&) {
        log.Line("cancelled; nothing was extracted");
        ui->Finish(false, FillText(strings.ExtractCancelled, {manifest.Name, folder}));
        return kInstallCancelled;
    } catch (const EInstallRefused& error) {
        return fail(FillText(strings.ExtractFailed, {error.what()}), error.ExitCode());
    } catch (const std::exception& error) {
        return fail(FillText(strings.ExtractFailed, {error.what()}), kInstallFailed);
    }
}

}  // namespace zki
