#include "programs/installer/Installer.h"

#include <algorithm>

#include "instcompress/lzma/SolidLzma.h"
#include "package/ArchiveOperations.h"
#include "package/ArchiveStreams.h"
#include "instcompress/DosDateTime.h"
#include "package/InstallTransaction.h"
#include "package/PackageLayout.h"
#include "package/SafeExtract.h"
#include "platform/CommandLine.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Strings.h"
#include "platform/System.h"
#include "platform/Unicode.h"
#include "programs/installer/InstallerStrings.h"
#include "programs/installer/Upgrade.h"

namespace zki {

namespace {

// How long the copy that removes the uninstaller waits for it to end, and
// how often it tries to delete it.
constexpr uint32_t kUninstallerEndWaitMilliseconds = 30000;
constexpr int kRemoveAttempts = 50;
constexpr uint32_t kRemoveRetryMilliseconds = 100;

// The user asked to stop.
class EInstallCancelled : public Exception {
public:
    EInstallCancelled() : Exception("cancelled") {}
};

std::string FailureText(const std::vector<TEntryFailure>& failures)
{
    std::string text;
    for (const TEntryFailure& failure : failures) {
        text += "\n  ";
        if (!failure.Name.empty()) text += DisplayEntryName(failure.Name) + ": ";
        text += failure.Message;
    }
    return text;
}

// Text for the user (stderr, the log, the window, an error box): every line
// as DisplayEntryName shows it, for messages quote entry names, paths and
// the manifest's fields, all taken from the package. The message's own line
// breaks stay.
std::string ShownText(const std::string& text)
{
    std::string shown;
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        shown += DisplayEntryName(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return shown;
        shown += '\n';
        start = end + 1;
    }
}

// Hands the package's name, the target and the closing message on as
// ShownText shows them. (Progress passes display text already.)
class TShownUi final : public TInstallUi {
public:
    explicit TShownUi(std::unique_ptr<TInstallUi> ui) : ui_(std::move(ui)) {}
    std::optional<std::string> ChoosePages(const TPagesRequest& request) override
    {
        TPagesRequest shown = request;
        shown.PackageName = ShownText(request.PackageName);
        return ui_->ChoosePages(shown);
    }
    void Begin(const std::string& packageName, const std::string& targetDirectory, TUiAction action) override
    {
        ui_->Begin(ShownText(packageName), ShownText(targetDirectory), action);
    }
    bool Ask(const std::string& text, TQuestion question) override { return ui_->Ask(ShownText(text), question); }
    void Progress(int64_t done, int64_t total, const std::string& file) override { ui_->Progress(done, total, file); }
    bool CancelRequested() override { return ui_->CancelRequested(); }
    bool Finish(bool succeeded, const std::string& message, const TFinishOffer& offer) override
    {
        return ui_->Finish(succeeded, ShownText(message), {ShownText(offer.RunLabel), ShownText(offer.Note)});
    }

private:
    std::unique_ptr<TInstallUi> ui_;
};

// An entry name with the system's separator, as the list of installed files
// holds it.
std::string NativeName(const std::string& entryName)
{
    std::string name = NameTextFromBytes(entryName);
    for (char& c : name) {
        if (c == '\\' || c == '/') c = kPathSeparator;
    }
    return name;
}


// Copies source to destination through a temporary name beside it, so that
// an older file there is replaced whole or not at all.
void CopyFileReplacing(const std::string& source, const std::string& destination)
{
    TTemporaryFile temporary(TemporaryNameBeside(destination));
    CopyFileNew(source, temporary.Path());
    RenameReplacing(temporary.Path(), destination);
    temporary.Keep();
}

std::string ReadTextFile(const std::string& path)
{
    TFileStream in(path, TFileMode::OpenReadShared);
    std::string text(static_cast<size_t>(in.Size()), '\0');
    if (!text.empty()) in.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
    return text;
}

// The lines of text that are not empty.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines = TextLines(text);
    lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
    return lines;
}

std::string QuotedArguments(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args) text += (text.empty() ? "" : " ") + QuoteArgument(arg);
    return text;
}


// The log of one run: what happened, a line each, written to the /LOG= file
// when the run ends (nothing without one).
class TInstallLog {
public:
    explicit TInstallLog(std::string file) : file_(std::move(file)) {}

    void Line(const std::string& text) { text_ += ShownText(text) + "\r\n"; }

    void Finish(int exitCode)
    {
        if (file_.empty()) return;
        Line("exit code " + std::to_string(exitCode));
        try {
            TFileStream out(file_, TFileMode::CreateExclusive);
            out.WriteBuffer(text_.data(), static_cast<int32_t>(text_.size()));
        } catch (const std::exception&) {
            // A log that cannot be written changes nothing of the install.
        }
    }

private:
    std::string file_;
    std::string text_;
};

// A path as this system compares file names: Windows folds the letters
// (ASCII's, as the file system does for names it compares here).
std::string FilePathKey(std::string path)
{
#ifdef _WIN32
    for (char& c : path) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
#endif
    return path;
}

// True when two paths name the same file on this system.
bool SameFilePath(const std::string& a, const std::string& b) { return FilePathKey(a) == FilePathKey(b); }

// Finishes or rolls back an install that stopped mid-way in directory, and
// logs which.
void RecoverStoppedInstall(const std::string& directory, TInstallLog& log)
{
    switch (RecoverTransaction(directory, SystemFileOperations())) {
    case TRecovery::RolledBack: log.Line("an install that had stopped in " + directory + " was rolled back"); break;
    case TRecovery::Finished: log.Line("an install that had stopped in " + directory + " was finished"); break;
    case TRecovery::None: break;
    }
}

// True when directory holds the one file name and nothing else.
bool OnlyHolds(const std::string& directory, const std::string& name)
{
    const std::vector<std::string> names = DirectoryNames(directory, 2);
    return names.size() == 1 && SameFilePath(names[0], name);
}

// The run, started again through the elevation prompt with the same
// arguments; its exit code, or 1223 when the user declined.
int RunElevatedAgain(const std::vector<std::string>& args, const TInstallerEnvironment& environment,
                     TInstallLog& log)
{
    log.Line("starting again with administrator rights");
    const TProcessRun run = environment.Calls->RunElevated(environment.ProgramPath, QuotedArguments(args));
    if (!run.Started) {
        if (run.Failure.Code == kErrorCancelled) {
            log.Line("the user declined the elevation prompt");
            return kInstallElevationDeclined;
        }
        throw EInstallError("cannot start \"" + environment.ProgramPath + "\" with administrator rights: " +
                            run.Failure.Reason);
    }
    return static_cast<int>(run.ExitCode);
}

// A staged file of the installer's own (the list of files, the package
// record, the uninstaller) for the transaction to move into target: text,
// or a copy of the file copyFrom.
std::string StageOwnFile(const std::string& destination, const std::string& text, const std::string& copyFrom = {})
{
    TTemporaryFile temporary(TemporaryNameBeside(destination));
    if (copyFrom.empty()) {
        TFileStream out(temporary.Path(), TFileMode::CreateExclusive);
        out.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    } else {
        CopyFileNew(copyFrom, temporary.Path());
    }
    temporary.Keep();
    return temporary.Path();
}


// The licence text, archive 1's entry name.
std::string ReadLicenseText(const std::string& dataArchive, const std::string& name)
{
    TFileStream archive(dataArchive, TFileMode::OpenReadShared);
    TZKInstCompress component;
    TMemoryStream text;
    bool found = false;
    component.WalkArchive(archive, [&](const TEntryHeader& header, const std::string& entryName, TStream& stream,
                                       const std::string& compressID) {
        if (found || !SameTextAscii(entryName, name)) return;
        if (header.ExpandedSize > kLicenseMaxSize) {
            throw EInstallError(dataArchive + ": the entry " + name + " claims " + std::to_string(header.ExpandedSize) +
                                " bytes, more than a licence may hold (" + std::to_string(kLicenseMaxSize) + ")");
        }
        ExpandAndVerify(component, text, header, stream, compressID);
        found = true;
    });
    if (!found) throw EInstallError(dataArchive + ": no entry " + name + ", which the manifest names");
    return std::string(text.Bytes().begin(), text.Bytes().end());
}

// What an install made outside its target.
struct TRegistered {
    std::vector<TPlacedShortcut> Shortcuts;
    std::string ProgramsFolder;  // the package's Start menu folder, when it has shortcuts there
};

// Everything outside the target, once the files are in place: the entry in
// the list of installed programs, the shortcuts (those of the earlier
// version that this one lacks go), the PATH entry. On a failure, what was
// made here is taken back before the failure goes on.
TRegistered Register(const TManifest& manifest, const TPreviousInstall& previous, const std::string& target,
                     int64_t installedBytes, const TInstallerEnvironment& environment, TInstallLog& log)
{
    TInstallerCalls& calls = *environment.Calls;
    TRegistered registered;
    registered.Shortcuts = PlaceShortcuts(calls, manifest, target);
    if (!manifest.Shortcuts.empty()) registered.ProgramsFolder = ProgramsFolderOf(calls, manifest);
    if (registered.Shortcuts.size() < manifest.Shortcuts.size() + manifest.DesktopShortcuts.size())
        log.Line("note: this system has no folder for shortcuts; none were made");

    // The entry in the list of installed programs comes last: a failure
    // before it leaves no entry for an install that was taken back.
    std::optional<std::string> pathBefore;
    const std::string pathEntry = PathEntryOf(manifest, target);
    bool shortcutsMade = false;
    try {
        MakeShortcuts(calls, registered.Shortcuts);
        shortcutsMade = true;
        if (!pathEntry.empty()) pathBefore = AddToPath(calls, manifest.Privileges, pathEntry);
        if (environment.RegisterForUninstall)
            WriteUninstallEntry(calls, manifest, target, JoinPath(target, kUninstallerName), installedBytes);
    } catch (...) {
        if (pathBefore) RestorePath(calls, manifest.Privileges, *pathBefore);
        if (shortcutsMade) RemoveShortcuts(registered.Shortcuts, registered.ProgramsFolder);
        throw;
    }
    for (const TPlacedShortcut& shortcut : registered.Shortcuts)
        log.Line("shortcut " + shortcut.Link.LinkFile + " -> " + shortcut.Link.Target);
    if (!pathEntry.empty())
        log.Line(pathBefore ? "added " + pathEntry + " to the PATH" : pathEntry + " is in the PATH already");

    // What the earlier version made and this one does not.
    if (previous.Manifest) {
        const std::string before = PathEntryOf(*previous.Manifest, target);
        if (!before.empty() && !SameFilePath(before, pathEntry) && RemoveFromPath(calls, manifest.Privileges, before))
            log.Line("removed " + before + " from the PATH (not part of this version)");
        std::vector<TPlacedShortcut> stale;
        for (const TPlacedShortcut& old : PlaceShortcuts(calls, *previous.Manifest, target)) {
            const bool kept = std::any_of(registered.Shortcuts.begin(), registered.Shortcuts.end(),
                                          [&](const TPlacedShortcut& now) {
                                              return SameFilePath(now.Link.LinkFile, old.Link.LinkFile);
                                          });
            if (!kept) stale.push_back(old);
        }
        const std::string oldFolder = ProgramsFolderOf(calls, *previous.Manifest);
        for (const std::string& file : RemoveShortcuts(stale, oldFolder))
            log.Line("removed the shortcut " + file + " (not part of this version)");
    }
    return registered;
}

struct TInstallReport {
    std::string Target;
    TRegistered Registered;          // outside the target: the shortcuts
    std::vector<std::string> Files;  // entry names, in archive order
    bool RestartNeeded = false;      // some files are replaced at the next start of Windows
};

// The target: /D=, else where the package's identity is registered (an
// upgrade goes where the earlier version is), else the manifest's, else the
// default; in normal form.
std::string ChooseTarget(const TInstallerArguments& arguments, const TManifest& manifest,
                         const TInstallerEnvironment& environment, TInstallLog& log)
{
    std::string target;
    if (arguments.Target) {
        target = *arguments.Target;
    } else if (const std::optional<std::string> registered = RegisteredLocation(*environment.Calls, manifest)) {
        log.Line("the package is installed in " + *registered + ": installing there");
        target = *registered;
    } else {
        target = ExpandTarget(manifest.Target.empty() ? DefaultTarget(manifest.Name) : manifest.Target,
                              environment.Lookup);
    }
    if (!IsAbsolutePath(target)) throw EInstallError("the target directory \"" + target + "\" is not an absolute path");
    return NormalPath(target);
}

// The files of the earlier install that this version does not hold, which
// the upgrade removes: inside the target only, by the rules of the
// uninstaller, and only files.
std::vector<std::string> StaleFiles(const TPreviousInstall& previous, const TStageResult& staged,
                                    const TSafeExtractor& within, TInstallLog& log)
{
    std::vector<std::string> staging;
    for (const TSafeExtractor::TStagedFile& f : staged.Staged) staging.push_back(FilePathKey(f.Destination));
    std::sort(staging.begin(), staging.end());
    std::vector<std::string> stale;
    for (const std::string& name : previous.Files) {
        std::string file;
        try {
            file = within.Destination(name);
        } catch (const std::exception& error) {
            log.Line("kept (not a file of this directory): " + std::string(error.what()));
            continue;
        }
        if (!std::binary_search(staging.begin(), staging.end(), FilePathKey(file)) && PathKindOf(file) == TPathKind::File) stale.push_back(file);
    }
    return stale;
}

// Asks until no file the transaction touches is held by another program:
// false when the user cancels (or nobody can answer).
bool WaitForFilesInUse(const TInstallTransaction& transaction, TInstallUi& ui, TInstallLog& log,
                       const TInstallerStrings& strings, std::string& inUseText)
{
    for (;;) {
        inUseText.clear();
        for (const std::string& file : transaction.TouchedFiles()) {
            std::string reason;
            if (IsFileInUse(file, &reason)) inUseText += (inUseText.empty() ? "" : "\n") + file + " (" + reason + ")";
        }
        if (inUseText.empty()) return true;
        std::string holders;
        for (const std::string& program : ProgramsHolding(transaction.TouchedFiles()))
            holders += (holders.empty() ? "" : ", ") + program;
        if (!holders.empty()) inUseText += "\nheld by " + holders;
        log.Line("in use by another program:\n" + inUseText);
        if (!ui.Ask(FillText(strings.FilesInUse, {inUseText}), TQuestion::RetryCancel)) return false;
    }
}

TInstallReport Install(const TInstallerArguments& arguments, const TManifest& manifest,
                       const TInstallerEnvironment& environment, TInstallUi& ui, TInstallLog& log,
                       const TInstallerStrings& strings)
{
    TInstallReport report;
    const std::string proposed = ChooseTarget(arguments, manifest, environment, log);

    TFileStream package(arguments.Source, TFileMode::OpenReadShared);
    TPackageLayout layout;
    try {
        layout = ReadPackageLayout(package);
    } catch (const std::exception& error) {
        throw EInstallError(arguments.Source + ": " + error.what());
    }
    TStreamWindow payload(package, layout.Archive2Offset, layout.Archive2Size);
    TZKInstCompress component = SolidLzmaReader();
    int64_t needed = 0;
    for (const TEntryInfo& entry : ScanArchive(component, payload).Entries) {
        for (const char* reserved : {kInstalledListName, kUninstallerName, kUninstallInfoName, kTransactionJournalName}) {
            if (SameTextAscii(entry.Name, reserved))
                throw EInstallError(arguments.Source + ": the payload holds a file named " + reserved +
                                    ", which the installer keeps for itself");
        }
        needed += std::max<int64_t>(entry.Header.ExpandedSize, 0);
    }
    payload.SetPosition(0);

    // The pages: the licence, then the folder (which an upgrade keeps).
    TPagesRequest pages;
    pages.PackageName = manifest.Name;
    if (!manifest.License.empty()) pages.LicenseText = ReadLicenseText(arguments.Data, manifest.License);
    pages.Target = proposed;
    pages.Upgrade = IsDirectoryPath(proposed) && ReadPreviousInstall(proposed, kInstalledListName, kUninstallInfoName).Found;
    pages.NeededBytes = needed;
    pages.FreeSpace = [](const std::string& folder) { return FreeSpaceOf(folder); };
    const std::optional<std::string> chosen = ui.ChoosePages(pages);
    if (!chosen) throw EInstallCancelled();
    if (!IsAbsolutePath(*chosen))
        throw EInstallError("the target directory \"" + *chosen + "\" is not an absolute path");
    const std::string target = NormalPath(*chosen);
    if (target != proposed) log.Line("the user chose the folder " + target);
    report.Target = target;
    log.Line("package \"" + manifest.Name + "\" into " + target);
    ui.Begin(manifest.Name, target, TUiAction::Install);

    // An install that stopped in this target is finished or rolled back
    // before anything else happens there.
    if (IsDirectoryPath(target)) {
        RecoverStoppedInstall(target, log);
    }
    const TPreviousInstall previous = ReadPreviousInstall(target, kInstalledListName, kUninstallInfoName);
    if (previous.Manifest && IdOf(*previous.Manifest) != IdOf(manifest)) {
        throw EInstallError(target + " holds another package, \"" + previous.Manifest->Name +
                            "\": choose another folder; nothing was changed");
    }
    if (previous.Found) log.Line(UpgradeText(previous, manifest));

    // Every new file stands beside the one it replaces until the end.
    const int64_t free = FreeSpaceOf(target);
    if (free >= 0 && needed > free) {
        throw EInstallError(FillText(strings.NotEnoughSpace,
                                     {target, std::to_string(needed), std::to_string(free)}));
    }

    // Every entry verified beside its place first; nothing is in place yet.
    int64_t entryStart = 0, entrySize = 0;
    std::string current;
    component.SetOnShowProgress([&](int32_t& percent) {
        ui.Progress(entryStart + entrySize * std::clamp(percent, 0, 100) / 100, layout.Archive2Size, current);
    });
    const TSafeExtractor extractor(target);
    const TStageResult staged = StageArchive(
        component, payload, extractor,
        [&](const TEntryInfo& entry) {
            entryStart = entry.DataOffset;
            entrySize = entry.Header.CompressedSize;
            current = DisplayEntryName(entry.Name);
            ui.Progress(entryStart, layout.Archive2Size, current);
        },
        [&] { return ui.CancelRequested(); },
        TExpandJobs {arguments.Jobs > 0 ? arguments.Jobs : DefaultExpandJobs(),
                     OpenFileWindow(arguments.Source, layout.Archive2Offset, layout.Archive2Size)});
    if (staged.Cancelled) {
        DiscardStaged(staged);
        throw EInstallCancelled();
    }
    if (!staged.Failures.empty()) {
        DiscardStaged(staged);
        throw EInstallError(arguments.Source + ": nothing was installed in " + target + ":" +
                            FailureText(staged.Failures));
    }
    ui.Progress(layout.Archive2Size, layout.Archive2Size, {});

    // One change: the new files, the installer's own, the stale files gone.
    TInstallTransaction transaction(target, SystemFileOperations());
    int64_t installedBytes = 0;
    std::vector<std::string> stale;
    try {
        transaction.AddCreatedDirectories(staged.CreatedDirectories);
        for (const TSafeExtractor::TStagedFile& file : staged.Staged) {
            // The time goes onto the staged file: the rename keeps it.
            if (const auto when = UnixFromDosDateTime(file.DateTime)) SetModificationTime(file.Temporary, *when);
            installedBytes += std::max<int64_t>(FileSizeOf(file.Temporary), 0);
            transaction.Replace(file.Destination, file.Temporary);
        }
        report.Files = staged.Names;
        std::string list;
        for (const std::string& name : report.Files) list += NativeName(name) + "\n";
        const std::string listFile = JoinPath(target, kInstalledListName);
        transaction.Replace(listFile, StageOwnFile(listFile, list));
        const std::string record = JoinPath(target, kUninstallInfoName);
        transaction.Replace(record, StageOwnFile(record, FormatManifest(manifest)));
        if (environment.RegisterForUninstall) {
            const std::string uninstaller = JoinPath(target, kUninstallerName);
            transaction.Replace(uninstaller, StageOwnFile(uninstaller, {}, environment.ProgramPath));
        }
        stale = StaleFiles(previous, staged, extractor, log);
        for (const std::string& file : stale) transaction.Remove(file);
    } catch (...) {
        transaction.Discard();
        DiscardStaged(staged);
        throw;
    }

    std::string inUse;
    const bool rebootOk = arguments.RebootOk && manifest.Privileges == TPrivileges::Admin;
    if (arguments.RebootOk && !rebootOk)
        log.Line("note: /REBOOTOK is for packages that install with administrator rights; not taken");
    if (rebootOk) {
        for (const std::string& file : transaction.TouchedFiles()) {
            if (!IsFileInUse(file)) continue;
            transaction.DeferToRestart(file);
            log.Line("in use by another program: " + file + " is changed at the next start of Windows");
        }
    } else if (!WaitForFilesInUse(transaction, ui, log, strings, inUse)) {
        transaction.Discard();
        if (arguments.Silent) throw EInstallError(FillText(strings.FilesInUseSilent, {inUse}));
        throw EInstallCancelled();
    }
    try {
        transaction.Apply();
        try {
            report.Registered = Register(manifest, previous, target, installedBytes, environment, log);
        } catch (...) {
            transaction.Discard();
            throw;
        }
    } catch (const std::exception& error) {
        throw EInstallError("installing into " + target + " failed, and nothing was changed: " + error.what());
    }
    report.RestartNeeded = transaction.WaitsForRestart();
    for (const std::string& backup : transaction.Commit())
        log.Line("note: could not remove " + backup + " now (it goes at the next start of Windows where it may)");
    for (const std::string& name : report.Files) log.Line("installed " + NativeName(name));
    if (environment.RegisterForUninstall) log.Line("registered for uninstall: " + JoinPath(target, kUninstallerName));
    // The directories the stale files leave empty go too.
    std::vector<std::string> parents;
    for (const std::string& file : stale) {
        log.Line("removed " + file + " (not part of this version)");
        for (std::string up = ParentPath(file); up != target && IsPathInside(target, up); up = ParentPath(up))
            parents.push_back(up);
    }
    std::sort(parents.begin(), parents.end(),
              [](const std::string& a, const std::string& b) { return PathDepth(a) > PathDepth(b); });
    for (const std::string& parent : parents) {
        if (IsEmptyDirectory(parent)) RemovePath(parent);
    }

    if (!RemovePath(arguments.Data))
        log.Line("note: could not remove " + arguments.Data);
    return report;
}

// Starts the program the package names to run, with the user's own rights.
void RunInstalledProgram(const std::string& program, const TInstallerEnvironment& environment, TInstallLog& log,
                         const TInstallerStrings& strings)
{
    if (environment.Calls->StartAsUser(program, {}, ParentPath(program))) {
        log.Line("started " + program);
        return;
    }
    log.Line("could not start " + program + " with the user's own rights");
    environment.ShowError(ShownText(FillText(strings.RunFailed, {program})));
}

int RunInstall(const TInstallerArguments& arguments, const std::vector<std::string>& args,
               const TInstallerEnvironment& environment, TInstallLog& log, const TInstallerStrings& strings)
{
    TManifest manifest;
    try {
        manifest = ReadManifest(arguments.Data);
    } catch (const std::exception& error) {
        throw EInstallError(StartsWithFolded(error.what(), arguments.Data)
                                ? std::string(error.what())
                                : arguments.Data + ": " + error.what());
    }
    if (manifest.Privileges == TPrivileges::Admin && !environment.Calls->IsElevated())
        return RunElevatedAgain(args, environment, log);

    const std::unique_ptr<TInstallUi> ui =
        std::make_unique<TShownUi>(environment.MakeUi(arguments.Silent, arguments.Source, strings));
    try {
        const TInstallReport report = Install(arguments, manifest, environment, *ui, log, strings);
        TFinishOffer offer;
        // A silent install starts nothing: nobody asked for it.
        if (!manifest.Run.empty() && !arguments.Silent) offer.RunLabel = FillText(strings.RunCheckbox, {manifest.Name});
        if (!report.Registered.ProgramsFolder.empty())
            offer.Note = FillText(strings.ShortcutsNote, {FileNameOf(report.Registered.ProgramsFolder)});
        const bool restart = report.RestartNeeded;
        const bool run = ui->Finish(true,
                                    FillText(restart ? strings.InstalledAtRestart : strings.InstalledMessage,
                                             {manifest.Name, report.Target}),
                                    offer);
        if (run && !offer.RunLabel.empty())
            RunInstalledProgram(InstalledPath(report.Target, manifest.Run), environment, log, strings);
        return restart ? kInstallRestartNeeded : kInstallSucceeded;
    } catch (const EInstallCancelled&) {
        log.Line("cancelled; nothing was installed");
        ui->Finish(false, FillText(strings.CancelledMessage, {manifest.Name}));
        return kInstallCancelled;
    } catch (const std::exception& error) {
        const std::string message = FillText(strings.FailedMessage, {error.what()});
        log.Line(message);
        environment.Err("VXInstall: " + ShownText(message) + "\n");
        ui->Finish(false, message);
        return kInstallFailed;
    }
}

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
    const std::unique_ptr<TInstallUi> ui = std::make_unique<TShownUi>(environment.MakeUi(arguments.Silent, {}, strings));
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
            for (const std::string& file : RemoveShortcuts(PlaceShortcuts(*environment.Calls, *package, directory),
                                                           ProgramsFolderOf(*environment.Calls, *package)))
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

} // namespace

TManifest ReadManifest(const std::string& dataArchive)
{
    TFileStream archive(dataArchive, TFileMode::OpenReadShared);
    TZKInstCompress component;
    TMemoryStream text;
    bool found = false;
    component.WalkArchive(archive, [&](const TEntryHeader& header, const std::string& name, TStream& stream,
                                       const std::string& compressID) {
        if (found || !SameTextAscii(name, kManifestEntryName)) return;
        if (header.ExpandedSize > kManifestMaxSize) {
            throw EInstallError(dataArchive + ": the entry " + kManifestEntryName + " claims " +
                                std::to_string(header.ExpandedSize) + " bytes, more than a manifest may hold (" +
                                std::to_string(kManifestMaxSize) + ")");
        }
        ExpandAndVerify(component, text, header, stream, compressID);
        found = true;
    });
    if (!found) throw EInstallError(dataArchive + ": no entry " + kManifestEntryName);
    return ParseManifest(std::string(text.Bytes().begin(), text.Bytes().end()));
}

int RunInstaller(const std::vector<std::string>& args, const TInstallerEnvironment& environment)
{
    TInstallerArguments arguments;
    try {
        arguments = ParseInstallerArguments(args);
    } catch (const std::exception& error) {
        environment.Err("VXInstall: " + ShownText(error.what()) + "\n");
        const bool silent = std::any_of(args.begin(), args.end(),
                                        [](const std::string& arg) { return SameTextAscii(arg, kSilentSwitch); });
        if (!silent) environment.ShowError(ShownText(error.what()));
        return kInstallUsageError;
    }
    TInstallLog log(arguments.LogFile);
    const TInstallerStrings& strings =
        InstallerStringsFor(arguments.Language.empty() ? environment.Calls->UserLanguage() : arguments.Language);
    int code = kInstallFailed;
    try {
        switch (arguments.Mode) {
        case TInstallerMode::Install: code = RunInstall(arguments, args, environment, log, strings); break;
        case TInstallerMode::Uninstall: code = RunUninstall(arguments, args, environment, log, strings); break;
        case TInstallerMode::RemoveUninstaller: code = RunRemoveUninstaller(arguments, environment); break;
        }
    } catch (const std::exception& error) {
        // Failures before there is anything to show them in.
        const std::string message = std::string("Installation failed: ") + error.what();
        log.Line(message);
        environment.Err("VXInstall: " + ShownText(message) + "\n");
        if (!arguments.Silent) environment.ShowError(ShownText(message));
        code = kInstallFailed;
    }
    log.Finish(code);
    return code;
}

} // namespace zki
