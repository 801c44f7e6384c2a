// The install: the pages, the payload staged and verified beside its
// place, one transaction that moves it in (and the earlier version's stale
// files out), the registration outside the target, the last page.
#include "programs/installer/Elevation.h"
#include "programs/installer/InstallFiles.h"
#include "programs/installer/InstallerRun.h"

#include <algorithm>
#include <set>

#include "instcompress/DosDateTime.h"
#include "instcompress/lzma/SolidLzma.h"
#include "package/ArchiveStreams.h"
#include "package/DisplayVersion.h"
#include "package/InstallTransaction.h"
#include "package/PackageLayout.h"
#include "package/PageImage.h"
#include "package/SafeExtract.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Strings.h"
#include "programs/installer/Choices.h"
#include "programs/installer/InstallerStrings.h"
#include "programs/installer/Payload.h"
#include "programs/installer/Registration.h"
#include "programs/installer/RunningPrograms.h"
#include "programs/installer/Scope.h"
#include "programs/installer/Upgrade.h"
#include "programs/installer/WindowsVersion.h"
#include "programs/installer/steps/Actions.h"
#include "programs/installer/steps/Prerequisites.h"
#include "programs/installer/steps/SystemSteps.h"

namespace zki {

namespace {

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

// Everything outside the target, once the files are in place: the entry in
// the list of installed programs, the shortcuts (those of the earlier
// version that this one lacks go), the PATH entry. On a failure, what was
// made here is taken back before the failure goes on. pathCreatedBefore:
// the earlier install here made the PATH value, which then goes with its
// last entry. system: the registry values, file types, protocols and
// environment variables. Returns the shortcuts it made.
TShortcutPlan Register(const TManifest& manifest, const TPreviousInstall& previous, bool pathCreatedBefore,
                       const std::string& target, int64_t installedBytes, TSystemSteps& system,
                       const TInstallerEnvironment& environment, TInstallLog& log)
{
    TInstallerCalls& calls = *environment.Calls;
    const TShortcutPlan shortcuts = PlaceShortcuts(calls, manifest, target);
    size_t chosenShortcuts = 0;
    for (const auto* list : {&manifest.Shortcuts, &manifest.DesktopShortcuts}) {
        chosenShortcuts +=
            static_cast<size_t>(std::count_if(list->begin(), list->end(), [&](const TShortcutSpec& shortcut) {
                return IsChosen(manifest, shortcut.When);
            }));
    }
    if (shortcuts.Links.size() < chosenShortcuts)
        log.Line("note: this system has no folder for shortcuts; none were made");

    // The entry in the list of installed programs comes last: a failure
    // before it leaves no entry for an install that was taken back.
    std::optional<TPathBefore> pathBefore;
    const std::string pathEntry = PathEntryOf(manifest, target);
    bool shortcutsMade = false;
    try {
        MakeShortcuts(calls, shortcuts.Links);
        shortcutsMade = true;
        if (!pathEntry.empty()) pathBefore = AddToPath(calls, manifest.Privileges, pathEntry);
        system.Do();
        // The publisher's programs last, when all they may rely on is there.
        RunAfterInstallActions(manifest, target, environment, log);
        if (environment.RegisterForUninstall)
            WriteUninstallEntry(calls, manifest, target, JoinPath(target, kUninstallerName), installedBytes);
    } catch (...) {
        system.Undo();
        if (pathBefore) RestorePath(calls, manifest.Privileges, *pathBefore);
        if (shortcutsMade) RemoveShortcuts(shortcuts);
        throw;
    }
    for (const TPlacedShortcut& shortcut : shortcuts.Links)
        log.Line("shortcut " + shortcut.Link.LinkFile + " -> " + shortcut.Link.Target);
    if (pathBefore && !pathBefore->Existed) {
        log.Line("added " + pathEntry + " to the PATH (a new PATH value, which goes again with its last entry)");
    } else if (!pathEntry.empty()) {
        log.Line(pathBefore ? "added " + pathEntry + " to the PATH" : pathEntry + " is in the PATH already");
    }

    // What the earlier version made and this one does not.
    if (previous.Manifest) {
        const std::string before = PathEntryOf(*previous.Manifest, target);
        if (!before.empty() && !SameFilePath(before, pathEntry)) {
            switch (RemoveFromPath(calls, manifest.Privileges, before, pathCreatedBefore)) {
            case TPathRemoval::NotThere: break;
            case TPathRemoval::Removed:
                log.Line("removed " + before + " from the PATH (not part of this version)");
                break;
            case TPathRemoval::ValueDeleted:
                log.Line("removed " + before +
                         " from the PATH (not part of this version) and the PATH value, "
                         "which the install had made");
                break;
            }
        }
        const TShortcutPlan earlier = PlaceShortcuts(calls, *previous.Manifest, target);
        TShortcutPlan stale;
        stale.ProgramsFolder = earlier.ProgramsFolder;
        for (const TPlacedShortcut& old : earlier.Links) {
            const bool kept =
                std::any_of(shortcuts.Links.begin(), shortcuts.Links.end(), [&](const TPlacedShortcut& now) {
                    return SameFilePath(now.Link.LinkFile, old.Link.LinkFile);
                });
            if (!kept) stale.Links.push_back(old);
        }
        for (const std::string& file : RemoveShortcuts(stale))
            log.Line("removed the shortcut " + file + " (not part of this version)");
    }
    system.Finish(log);
    return shortcuts;
}

// Makes the target of an admin install: the outermost directory that is
// missing made new with the protected access list (never one that someone
// made first), the rest inside it inheriting that. Returns what it made.
std::vector<std::string> MakeProtectedTarget(TInstallerCalls& calls, const std::string& target)
{
    const std::vector<std::string> missing = MissingDirectories(target);
    if (missing.empty()) return missing;
    std::string reason;
    if (!calls.CreateNewFolder(missing.front(), TFolderAccess::Protected, reason))
        throw EInstallError("cannot create the folder " + missing.front() + ": " + reason + "; nothing was changed");
    CreateDirectories(target);
    return missing;
}

// Refuses a target that an install must not go into, before anything
// changes: a link (which would send the files wherever it points), a file,
// and for an admin install a folder that others than the administrators
// can change (whatever the install put there, they could replace, and a
// program of theirs would then run with an administrator's rights) unless
// the installer protected that folder itself for an earlier install of
// this package (then it protects it again). Returns whether the target
// gets the protected access list.
bool CheckTarget(const std::string& target, const TManifest& manifest, const TPreviousInstall& earlier,
                 const std::optional<TRecordedLocation>& location, TInstallerCalls& calls, TInstallLog& log)
{
    const bool admin = manifest.Privileges == TPrivileges::Admin;
    switch (PathKindOf(target)) {
    case TPathKind::Missing: return admin;
    case TPathKind::Directory: break;
    case TPathKind::SymbolicLink:
        throw EInstallError(target + " is a link (a junction or a symbolic link), which an install does not follow: "
                                     "choose another folder; nothing was changed");
    default: throw EInstallError(target + " is not a folder: choose another folder; nothing was changed");
    }
    if (!admin || !calls.IsWritableByOthers(target)) return false;
    const bool ours = location && location->Protected && SameFilePath(location->Target, target) && earlier.Manifest &&
                      IdOf(*earlier.Manifest) == IdOf(manifest);
    if (!ours) {
        throw EInstallError(target + " can be changed by users who are not administrators, so they could replace "
                                     "what an install with administrator rights puts there: choose a folder that "
                                     "only administrators can change (such as one in Program Files); nothing was "
                                     "changed");
    }
    log.Line("the folder " + target + " had lost the access list the installer gave it: protecting it again");
    return true;
}

struct TInstallReport {
    std::string Target;
    TShortcutPlan Shortcuts;           // outside the target
    std::vector<std::string> Files;    // entry names, in archive order
    bool RestartNeeded = false;        // some files are replaced at the next start of Windows
    bool PrerequisiteRestart = false;  // a prerequisite needs Windows started again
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
        target =
            ExpandTarget(manifest.Target.empty() ? DefaultTarget(manifest.Name) : manifest.Target, environment.Lookup);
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
        if (!std::binary_search(staging.begin(), staging.end(), FilePathKey(file)) &&
            PathKindOf(file) == TPathKind::File)
            stale.push_back(file);
    }
    return stale;
}

// The store of an admin or a user install, and whether it is trusted (a
// machine store that others can change is not read).
struct TStoreView {
    std::string Root;
    bool Trusted = false;

    TPreviousInstall PreviousIn(const std::string& folder) const
    {
        return Trusted ? ReadPreviousInstall(RecordFor(Root, folder)) : TPreviousInstall();
    }
};

TStoreView StoreFor(const TManifest& manifest, const TInstallerEnvironment& environment)
{
    const bool admin = manifest.Privileges == TPrivileges::Admin;
    TStoreView store;
    store.Root = admin ? environment.MachineStore : environment.UserStore;
    store.Trusted = IsTrustedStore(*environment.Calls, store.Root, admin);
    return store;
}

// The launcher of an admin package keeps the installer's files in a folder
// of its own that only administrators can change; files that someone else
// could swap are not read with an administrator's rights.
void CheckDataFolder(const TInstallerArguments& arguments, const TManifest& manifest, TInstallerCalls& calls)
{
    if (manifest.Privileges == TPrivileges::Admin && calls.IsElevated() &&
        calls.IsWritableByOthers(ParentPath(arguments.Data))) {
        throw EInstallError(arguments.Data + " is in a folder that users who are not administrators can change: "
                                             "start the package itself; nothing was changed");
    }
}

// The entry of archive 1 with the licence the user of language reads: the
// one in that language of a licence by language, else the package's one
// (or its fallback); empty when there is none.
std::string LicenseEntryFor(const TManifest& manifest, const std::string& language)
{
    return manifest.Licenses.empty() ? manifest.License : PickText(manifest.Licenses, language);
}

// The scope page's part of an install: the package as it lets the user
// choose (nullptr: no scope page), and whether all users means starting it
// again through the elevation prompt.
struct TScopeOffer {
    const TManifest* Package = nullptr;
    bool AllUsersRestarts = false;
};

// The user chose all users on the scope page of a run without
// administrator rights: the package starts again, elevated.
class EStartForAllUsers : public Exception {
public:
    EStartForAllUsers() : Exception("all users chosen: starting the package again with administrator rights") {}
};

TInstallScope ScopeOf(const TManifest& manifest)
{
    return manifest.Privileges == TPrivileges::Admin ? TInstallScope::AllUsers : TInstallScope::CurrentUser;
}

bool ContainsName(const std::vector<std::string>& names, const std::string& name)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& each) { return SameTextAscii(each, name); });
}

// The boxes of the components and tasks pages for manifest (with its
// choice), in the user's language, with each component's size.
void OfferChoices(const TManifest& manifest, const TPayload& payload, const std::string& language, TPagesRequest& pages)
{
    const TChoice choice = ChoiceOf(manifest);
    int64_t owned = 0;
    for (const TComponentSpec& component : manifest.Components) {
        std::set<std::string> keys;
        for (const std::string& entry : component.Entries) keys.insert(EntryKeyOf(entry));
        TPageOption option {component.Name, PickText(component.Descriptions, language), 0, component.Required,
                            component.Required || ContainsName(choice.Components, component.Name)};
        for (const auto& [name, size] : payload.Sizes) {
            if (keys.count(EntryKeyOf(name))) option.Bytes += size;
        }
        owned += option.Bytes;
        pages.Components.push_back(option);
    }
    for (const TTaskSpec& task : manifest.Tasks) {
        pages.Tasks.push_back(
            {task.Name, PickText(task.Descriptions, language), 0, false, ContainsName(choice.Tasks, task.Name)});
    }
    int64_t all = 0;
    for (const auto& entry : payload.Sizes) all += entry.second;
    pages.NeededBytes = all - owned;
}

// The pages: a welcome, the licence (in the user's language when the
// package has it in several), the scope, the components, the folder (which
// an upgrade keeps), the tasks. Returns what the user chose, the folder in
// normal form.
TPagesChoice ShowPages(const TInstallerArguments& arguments, const TManifest& manifest, const TStoreView& store,
                       const std::string& proposed, const TPayload& payload, const TScopeOffer& scope,
                       const TInstallerEnvironment& environment, TInstallUi& ui, TInstallLog& log)
{
    const std::string language = TextLanguage(arguments, *environment.Calls);
    TPagesRequest pages;
    pages.PackageName = manifest.Name;
    const std::string license = LicenseEntryFor(manifest, language);
    if (!license.empty()) pages.LicenseText = ReadArchiveEntry(arguments.Data, license, kLicenseMaxSize, "a licence");
    pages.Welcome = manifest.Welcome;
    if (!manifest.SideImage.empty())
        pages.SideImage = ReadArchiveEntry(arguments.Data, manifest.SideImage, kPageImageMaxSize, "an image");
    if (!manifest.HeaderImage.empty())
        pages.HeaderImage = ReadArchiveEntry(arguments.Data, manifest.HeaderImage, kPageImageMaxSize, "an image");
    pages.Target = proposed;
    // Only this package's earlier version holds the folder; another
    // package's install there leaves the user free to choose another.
    if (IsDirectoryPath(proposed)) {
        const TPreviousInstall there = store.PreviousIn(proposed);
        pages.Upgrade = there.Found && (!there.Manifest || IdOf(*there.Manifest) == IdOf(manifest));
    }
    if (scope.Package && !pages.Upgrade) {
        pages.Scope = ScopeOf(manifest);
        pages.AllUsersRestarts = scope.AllUsersRestarts;
        pages.CurrentUserTarget =
            ChooseTarget(arguments, ManifestForScope(*scope.Package, TInstallScope::CurrentUser), environment, log);
        pages.AllUsersTarget =
            ChooseTarget(arguments, ManifestForScope(*scope.Package, TInstallScope::AllUsers), environment, log);
    }
    OfferChoices(manifest, payload, language, pages);
    pages.FreeSpace = [](const std::string& folder) { return FreeSpaceOf(folder); };
    std::optional<TPagesChoice> chosen = ui.ChoosePages(pages);
    if (!chosen) throw EInstallCancelled();
    if (!IsAbsolutePath(chosen->Folder))
        throw EInstallError("the target directory \"" + chosen->Folder + "\" is not an absolute path");
    chosen->Folder = NormalPath(chosen->Folder);
    if (chosen->Folder != proposed) log.Line("the user chose the folder " + chosen->Folder);
    if (!pages.Scope) chosen->Scope.reset();  // no page asked it
    return *chosen;
}

// What the pages chose of manifest's components and tasks, required
// components always, names as the manifest spells them.
TChoice PagesChoiceOf(const TManifest& manifest, const TPagesChoice& pages)
{
    TChoice choice;
    for (const TComponentSpec& component : manifest.Components) {
        if (component.Required || ContainsName(pages.Components, component.Name))
            choice.Components.push_back(component.Name);
    }
    for (const TTaskSpec& task : manifest.Tasks) {
        if (ContainsName(pages.Tasks, task.Name)) choice.Tasks.push_back(task.Name);
    }
    return choice;
}

// An install over a newer version of the package (the one the upgrade
// replaces): /ALLOWDOWNGRADE goes ahead, a user at the window is asked,
// and a run nobody answers is refused (ENewerVersionInstalled), as is No.
// A version on either side that is not given refuses nothing.
void ConfirmDowngrade(const TPreviousInstall& previous, const TManifest& manifest, const TInstallerArguments& arguments,
                      TInstallUi& ui, TInstallLog& log, const TInstallerStrings& strings)
{
    if (!previous.Manifest) return;
    const std::string& installed = previous.Manifest->DisplayVersion;
    const std::string& version = manifest.DisplayVersion;
    if (installed.empty() || version.empty() || CompareDisplayVersions(installed, version) <= 0) return;
    if (arguments.AllowDowngrade) {
        log.Line("the newer version " + installed + " is replaced by " + version + " (/ALLOWDOWNGRADE)");
        return;
    }
    if (!arguments.Unattended()) {
        if (ui.Ask(FillText(strings.DowngradeQuestion, {manifest.Name, installed, version}), TQuestion::YesNo)) {
            log.Line("the user chose to replace the newer version " + installed + " by " + version);
            return;
        }
        log.Line("the user chose to keep the newer version " + installed);
    }
    throw ENewerVersionInstalled(FillText(strings.NewerInstalled, {manifest.Name, installed, version}));
}

// What the checks of the target found.
struct TTargetCheck {
    TInstallRecord Record;           // where the install's record goes
    bool ProtectTarget = false;      // the target gets the protected access list again
    TPreviousInstall Previous;       // the earlier install there, of this package
    bool PathCreatedBefore = false;  // that install made the PATH value its entry is in
};

// The target and the record, checked before anything changes (files in the
// target that carry the record's names are not read); an install that
// stopped there is finished or rolled back first.
TTargetCheck CheckFolder(const std::string& target, const TManifest& manifest, const TStoreView& store, int64_t needed,
                         const TInstallerArguments& arguments, const TInstallerEnvironment& environment, TInstallUi& ui,
                         TInstallLog& log, const TInstallerStrings& strings)
{
    TTargetCheck check;
    check.Record = RecordFor(store.Root, target);
    if (!store.Trusted)
        log.Line("others can change the store " + store.Root + ": it is put aside unread and made anew");
    check.ProtectTarget =
        CheckTarget(target, manifest, store.PreviousIn(target),
                    store.Trusted ? ReadLocation(check.Record) : std::nullopt, *environment.Calls, log);
    if (store.Trusted) RecoverStoppedInstall(target, check.Record.Journal(), log);
    check.Previous = store.PreviousIn(target);
    if (store.Trusted) {
        const std::optional<TRecordedLocation> earlier = ReadLocation(check.Record);
        check.PathCreatedBefore = earlier && earlier->PathCreated && SameFilePath(earlier->Target, target);
    }
    if (check.Previous.Manifest && IdOf(*check.Previous.Manifest) != IdOf(manifest)) {
        throw EInstallError(target + " holds another package, \"" + check.Previous.Manifest->Name +
                            "\": choose another folder; nothing was changed");
    }
    if (check.Previous.Found) log.Line(UpgradeText(check.Previous, manifest));
    ConfirmDowngrade(check.Previous, manifest, arguments, ui, log, strings);
    // Every new file stands beside the one it replaces until the end.
    const int64_t free = FreeSpaceFor(environment, target);
    if (free >= 0 && needed > free)
        throw EDiskFull(FillText(strings.NotEnoughSpace, {target, std::to_string(needed), std::to_string(free)}));
    return check;
}

// The record's folder, and an admin install's target made protected (or
// protected again). Returns whether the target has the protected list.
bool PrepareFolders(const std::string& target, const TManifest& manifest, const TStoreView& store,
                    const TTargetCheck& check, TMadeDirectories& madeRecord, TMadeDirectories& madeTarget,
                    TInstallerCalls& calls, TInstallLog& log)
{
    const bool admin = manifest.Privileges == TPrivileges::Admin;
    madeRecord.Add(MissingDirectories(check.Record.Folder));
    PrepareRecordFolder(calls, store.Root, check.Record, admin);
    if (admin && PathKindOf(target) == TPathKind::Missing) {
        madeTarget.Add(MakeProtectedTarget(calls, target));
        log.Line("made the folder " + target + ", which only administrators can change");
    } else if (check.ProtectTarget) {
        calls.ProtectFolder(target);
    }
    const std::optional<TRecordedLocation> earlier = ReadLocation(check.Record);
    return check.ProtectTarget || (admin && earlier && earlier->Protected && SameFilePath(earlier->Target, target));
}

// What the change holds besides the payload's files.
struct TPlannedChange {
    int64_t InstalledBytes = 0;
    std::vector<std::string> Stale;        // files of the earlier install that go
    std::unique_ptr<TSystemSteps> System;  // the registry's part, planned before anything changes
};

// One change: the new files, the installer's own records and uninstaller,
// the stale files gone.
TPlannedChange PlanChange(TInstallTransaction& transaction, const TStageResult& staged, TStagedCleanup& cleanup,
                          const std::string& target, const TManifest& manifest, const TTargetCheck& check,
                          bool targetProtected, const TInstallerEnvironment& environment, TInstallLog& log)
{
    TPlannedChange change;
    transaction.AddCreatedDirectories(staged.CreatedDirectories);
    for (const TSafeExtractor::TStagedFile& file : staged.Staged) {
        // The time goes onto the staged file: the rename keeps it.
        if (const auto when = UnixFromDosDateTime(file.DateTime)) SetModificationTime(file.Temporary, *when);
        change.InstalledBytes += std::max<int64_t>(FileSizeOf(file.Temporary), 0);
        transaction.Replace(file.Destination, file.Temporary);
    }
    cleanup.HandedOver();  // the transaction discards them now
    const TInstallRecord& record = check.Record;
    std::string list;
    for (const std::string& name : staged.Names) list += NativeName(name) + "\n";
    transaction.Replace(record.List(), StageOwnFile(record.List(), list));
    transaction.Replace(record.Package(), StageOwnFile(record.Package(), FormatManifest(manifest)));
    // What the registry steps will make, recorded with the files; an
    // earlier record that is no longer needed is emptied.
    change.System =
        std::make_unique<TSystemSteps>(*environment.Calls, manifest, TPlaceholders {target, {}, environment.Lookup},
                                       check.Previous.Found ? ReadSystemRecord(record) : TSystemRecord());
    if (!change.System->Record().Empty() || PathKindOf(record.Registry()) == TPathKind::File) {
        transaction.Replace(record.Registry(),
                            StageOwnFile(record.Registry(), FormatSystemRecord(change.System->Record())));
    }
    // The PATH value is this install's when it is missing now (Register
    // makes it) or an earlier install here made it: the uninstaller then
    // deletes it with the last entry instead of leaving it empty.
    const bool pathCreated = !PathEntryOf(manifest, target).empty() &&
                             (check.PathCreatedBefore || !ReadPath(*environment.Calls, manifest.Privileges));
    transaction.Replace(record.Location(),
                        StageOwnFile(record.Location(), FormatLocation({target, targetProtected, pathCreated})));
    if (environment.RegisterForUninstall) {
        const std::string uninstaller = JoinPath(target, kUninstallerName);
        transaction.Replace(uninstaller, StageOwnFile(uninstaller, {}, environment.ProgramPath));
    }
    change.Stale = StaleFiles(check.Previous, staged, TSafeExtractor(target, TLinkPolicy::Refuse), log);
    for (const std::string& file : change.Stale) transaction.Remove(file);
    return change;
}

// After the commit: what the log tells, the directories the stale files
// left empty, and the temporary copy of archive 1.
void FinishInstall(const TInstallReport& report, const std::vector<std::string>& stale,
                   const std::vector<std::string>& backupsLeft, const TInstallerArguments& arguments,
                   const TInstallerEnvironment& environment, TInstallLog& log)
{
    const std::string& target = report.Target;
    for (const std::string& backup : backupsLeft)
        log.Line("note: could not remove " + backup + " now (it goes at the next start of Windows where it may)");
    for (const std::string& name : report.Files) log.Line("installed " + NativeName(name));
    if (environment.RegisterForUninstall) log.Line("registered for uninstall: " + JoinPath(target, kUninstallerName));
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
    if (!RemovePath(arguments.Data)) log.Line("note: could not remove " + arguments.Data);
}

// package with the choice of an install into folder: the switches', else
// that of this package's version installed there, else the defaults.
TManifest ChosenManifest(const TManifest& package, const TInstallerArguments& arguments, const TStoreView& store,
                         const std::string& folder)
{
    std::optional<TManifest> installed;
    if (IsDirectoryPath(folder)) {
        const TPreviousInstall there = store.PreviousIn(folder);
        if (there.Manifest && IdOf(*there.Manifest) == IdOf(package)) installed = there.Manifest;
    }
    return WithChoice(package, ResolveChoice(package, arguments, installed));
}

// "a, b", or "none".
std::string NamesText(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "none" : text;
}

// The install, step by step. Whatever leaves early (an exception) leaves
// nothing changed: the transaction, the staged files and the folders made
// are each undone by their owner, in the reverse order of their making.
TInstallReport Install(const TInstallerArguments& arguments, const TManifest& package, const TScopeOffer& scope,
                       const TInstallerEnvironment& environment, TInstallUi& ui, TInstallLog& log,
                       const TInstallerStrings& strings)
{
    TInstallReport report;
    TManifest scoped = package;  // for the scope the pages may change
    const std::string proposed = ChooseTarget(arguments, scoped, environment, log);
    TStoreView store = StoreFor(scoped, environment);
    CheckDataFolder(arguments, scoped, *environment.Calls);
    TPayload payload(arguments);

    // The choice follows the version installed in the folder; the pages
    // show it and give back the user's.
    const TManifest proposal = ChosenManifest(scoped, arguments, store, proposed);
    const TPagesChoice chosen = ShowPages(arguments, proposal, store, proposed, payload, scope, environment, ui, log);
    if (chosen.Scope) {
        if (*chosen.Scope == TInstallScope::AllUsers && scope.AllUsersRestarts) throw EStartForAllUsers();
        if (*chosen.Scope != ScopeOf(scoped)) {
            scoped = ManifestForScope(*scope.Package, *chosen.Scope);
            store = StoreFor(scoped, environment);
            CheckDataFolder(arguments, scoped, *environment.Calls);
        }
        log.Line(std::string("the user chose to install ") + ScopeShown(*chosen.Scope));
    }
    const std::string& target = chosen.Folder;
    const bool offered = !scoped.Components.empty() || !scoped.Tasks.empty();
    const TManifest manifest = offered ? WithChoice(scoped, PagesChoiceOf(scoped, chosen))
                               : target == proposed && ScopeOf(scoped) == ScopeOf(proposal)
                                   ? proposal
                                   : ChosenManifest(scoped, arguments, store, target);
    const TLeftOutEntries leftOut(manifest);
    report.Target = target;
    log.Line("package \"" + manifest.Name + "\" into " + target);
    if (manifest.Chosen) {
        log.Line("components: " + NamesText(manifest.Chosen->Components) +
                 "; tasks: " + NamesText(manifest.Chosen->Tasks));
    }
    ui.Begin(manifest.Name, target, TUiAction::Install);
    const int64_t needed = payload.NeededFor(leftOut);
    const TTargetCheck check = CheckFolder(target, manifest, store, needed, arguments, environment, ui, log, strings);
    const TPrerequisitesRun prerequisites =
        RunPrerequisites(manifest, target,
                         Archive2Expander(arguments.Source, payload.Layout.Archive2Offset, payload.Layout.Archive2Size),
                         environment, ui, log, strings);

    TMadeDirectories madeRecord, madeTarget;
    const bool targetProtected =
        PrepareFolders(target, manifest, store, check, madeRecord, madeTarget, *environment.Calls, log);
    const TStageResult staged = StageFiles(payload, target, arguments, leftOut, ui);
    TStagedCleanup stagedCleanup(staged);
    if (staged.Cancelled) throw EInstallCancelled();
    if (!staged.Failures.empty()) {
        throw EInstallError(arguments.Source + ": nothing was installed in " + target + ":" +
                            FailureText(staged.Failures));
    }
    ui.Progress(payload.Layout.Archive2Size, payload.Layout.Archive2Size, {});

    // Declared before the transaction: the programs it closes start again
    // after the transaction's rollback too.
    TProgramCloser closer(*environment.Calls, log, arguments.RestartApps);
    TInstallTransaction transaction(target, check.Record.Journal(), SystemFileOperations());
    transaction.AddCreatedDirectories(madeTarget.Made());
    const TPlannedChange change =
        PlanChange(transaction, staged, stagedCleanup, target, manifest, check, targetProtected, environment, log);
    report.Files = staged.Names;
    const TFileInUse inUse =
        environment.FileInUse ? environment.FileInUse
                              : [](const std::string& file, std::string* reason) { return IsFileInUse(file, reason); };
    SettleFilesInUse(transaction, arguments, manifest, inUse, closer, ui, log, strings);
    try {
        transaction.Apply();
        report.Shortcuts = Register(manifest, check.Previous, check.PathCreatedBefore, target, change.InstalledBytes,
                                    *change.System, environment, log);
    } catch (const std::exception& error) {
        throw EInstallError("installing into " + target + " failed, and nothing was changed: " + error.what());
    }
    report.RestartNeeded = transaction.WaitsForRestart();
    report.PrerequisiteRestart = prerequisites.RestartNeeded;
    const std::vector<std::string> backupsLeft = transaction.Commit();
    closer.RestartClosed();
    madeRecord.Keep();
    madeTarget.Keep();
    FinishInstall(report, change.Stale, backupsLeft, arguments, environment, log);
    return report;
}

// text for a control's label, where '&' marks the Alt+ letter: each of its
// own '&'s doubled, so that it shows as written.
std::string WithoutMnemonics(const std::string& text)
{
    std::string label;
    for (const char c : text) label += c == '&' ? std::string("&&") : std::string(1, c);
    return label;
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

// Ends a run before its window: the message in the log, on the error
// stream, and in a message box when someone is there to read it.
int EndEarly(const std::string& message, int code, const TInstallerArguments& arguments,
             const TInstallerEnvironment& environment, TInstallLog& log)
{
    log.Line(message);
    environment.Err("VXInstall: " + ShownText(message) + "\n");
    if (!arguments.Unattended()) environment.ShowError(ShownText(message));
    return code;
}

// The arguments the package file is started with again through the
// elevation prompt: those it was started with, and /ALLUSERS first when
// forAllUsers (/D= takes the rest of the line).
std::vector<std::string> PackageArguments(const std::vector<std::string>& args, bool forAllUsers)
{
    std::vector<std::string> packageArgs;
    if (forAllUsers) packageArgs.push_back(kAllUsersSwitch);
    for (const std::string& arg : args) {
        if (!StartsWithFolded(arg, kSourceSwitch) && !StartsWithFolded(arg, kDataSwitch)) packageArgs.push_back(arg);
    }
    return packageArgs;
}

}  // namespace

int RunInstall(const TInstallerArguments& arguments, const std::vector<std::string>& args,
               const TInstallerEnvironment& environment, TInstallLog& log, const TInstallerStrings& strings)
{
    TManifest manifest;
    try {
        manifest = ReadManifest(arguments.Data);
    } catch (const std::exception& error) {
        throw EInstallError(StartsWithFolded(error.what(), arguments.Data) ? std::string(error.what())
                                                                           : arguments.Data + ": " + error.what());
    }
    // One run of a package at a time on the whole system, decided before
    // any page, question or elevation prompt; held to the end of the run.
    std::unique_ptr<TInstallLock> lock = environment.Calls->TakeInstallLock(IdOf(manifest));
    if (!lock) {
        return EndEarly(FillText(strings.AnotherInstallRunning, {manifest.Name}), kInstallAlreadyRunning, arguments,
                        environment, log);
    }
    try {
        // Before anything is written or the elevation prompt shows.
        CheckWindowsVersion(manifest, *environment.Calls, log, strings);
    } catch (const EInstallRefused& refused) {
        return EndEarly(refused.what(), refused.ExitCode(), arguments, environment, log);
    } catch (const std::exception& refused) {
        return EndEarly(refused.what(), kInstallFailed, arguments, environment, log);
    }
    const bool chooses = manifest.Privileges == TPrivileges::Choose;
    const TManifest package = manifest;
    TScopeOffer scope;
    try {
        ResolveChoice(manifest, arguments, std::nullopt);  // names the package lacks are refused before anything
        const TInstalledScopes installed =
            chooses ? FindInstalledScopes(*environment.Calls, manifest) : TInstalledScopes();
        const TInstallScope proposed = ResolveScope(manifest, arguments.Scope, installed);
        // Nothing decided the scope (no switch, no install to upgrade): the
        // user does, on the scope page, when someone is there to answer.
        if (chooses && !arguments.Scope && !installed.CurrentUser && !installed.AllUsers && !arguments.Unattended()) {
            scope.Package = &package;
            scope.AllUsersRestarts = !environment.Calls->IsElevated();
        }
        if (chooses)
            log.Line(std::string(scope.Package ? "proposing to install " : "installing ") + ScopeShown(proposed));
        manifest = ManifestForScope(manifest, proposed);
    } catch (const EInstallerUsage& error) {
        log.Line(error.what());
        environment.Err("VXInstall: " + ShownText(error.what()) + "\n");
        if (!arguments.Unattended()) environment.ShowError(ShownText(error.what()));
        return kInstallUsageError;
    }
    if (manifest.Privileges == TPrivileges::Admin && !environment.Calls->IsElevated() && !scope.Package) {
        // The package file itself, which the publisher signed, goes through
        // the prompt (its launcher then starts this program elevated), with
        // the arguments the package was started with; an install for all
        // users that nothing on the command line asked for says so there
        // (first: /D= takes the rest). The elevated run takes the lock.
        lock.reset();
        return RunElevatedAgain(arguments.Source, PackageArguments(args, chooses && !arguments.Scope), environment,
                                log);
    }

    std::unique_ptr<TInstallUi> ui = ShownUi(environment.MakeUi(UiModeOf(arguments), arguments.Source, strings));
    try {
        const TInstallReport report = Install(arguments, manifest, scope, environment, *ui, log, strings);
        TFinishOffer offer;
        // An unattended install starts nothing: nobody asked for it. Nor is a
        // program offered that a component left out did not install.
        const bool runInstalled = std::any_of(report.Files.begin(), report.Files.end(), [&](const std::string& file) {
            return EntryKeyOf(file) == EntryKeyOf(manifest.Run);
        });
        if (runInstalled && !arguments.Unattended())
            offer.RunLabel = FillText(strings.RunCheckbox, {WithoutMnemonics(manifest.Name)});
        if (!report.Shortcuts.ProgramsFolder.empty())
            offer.Note = FillText(strings.ShortcutsNote, {FileNameOf(report.Shortcuts.ProgramsFolder)});
        const bool restart = report.RestartNeeded || report.PrerequisiteRestart;
        // Files left to the next start say so; a prerequisite's restart only asks for one.
        const char* const done = report.RestartNeeded         ? strings.InstalledAtRestart
                                 : report.PrerequisiteRestart ? strings.InstalledNeedsRestart
                                                              : strings.InstalledMessage;
        const bool run = ui->Finish(true, FillText(done, {manifest.Name, report.Target}), offer);
        if (run && !offer.RunLabel.empty())
            RunInstalledProgram(InstalledPath(report.Target, manifest.Run), environment, log, strings);
        return restart ? kInstallRestartNeeded : kInstallSucceeded;
    } catch (const EStartForAllUsers& restart) {
        log.Line(restart.what());
        ui.reset();  // the elevated run shows its own window
        lock.reset();
        return RunElevatedAgain(arguments.Source, PackageArguments(args, true), environment, log);
    } catch (const EInstallCancelled&) {
        log.Line("cancelled; nothing was installed");
        ui->Finish(false, FillText(strings.CancelledMessage, {manifest.Name}));
        return kInstallCancelled;
    } catch (const std::exception& error) {
        const std::string message = FillText(strings.FailedMessage, {error.what()});
        log.Line(message);
        environment.Err("VXInstall: " + ShownText(message) + "\n");
        ui->Finish(false, message);
        const auto* refused = dynamic_cast<const EInstallRefused*>(&error);
        return refused ? refused->ExitCode() : kInstallFailed;
    }
}

}  // namespace zki
