/*
 * Records an install outside its directory through TInstallerCalls: the uninstall registry entry,
 * shortcut files and a PATH entry. PlaceShortcuts first turns the manifest into a TShortcutPlan;
 * MakeShortcuts creates that plan, and RemoveShortcuts later removes the same plan. The PATH
 * functions each read the value with ReadPath and compute the new text with AddPathEntry or
 * RemovePathEntry. WritePath then stores it as an expandable value, and DeletePath removes the
 * value; both announce the change. AddToPath returns the TPathBefore that RestorePath needs to
 * undo it.
 */
#include "programs/installer/Registration.h"

#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Unicode.h"
#include "programs/installer/Elevation.h"
#include "programs/installer/InstallFiles.h"
#include "programs/installer/InstallerArguments.h"
#include "programs/installer/InstallerRun.h"
#include "programs/installer/PathVariable.h"
#include "programs/installer/Upgrade.h"

namespace zki {

namespace {

constexpr const char* kShortcutExtension = ".lnk";

// text as a file name: what Windows refuses in one becomes '_', and the
// trailing dots and spaces it drops go.
std::string FileNameFrom(const std::string& text)
{
    // For example, "My: App. " becomes "My_ App". A name made only of dots and spaces ends up
    // empty and is returned as "_", so a file name is never empty.
    std::string name;
    for (const char c : text) {
        const bool refused =
            static_cast<unsigned char>(c) < 0x20 || std::string("\\/:*?\"<>|").find(c) != std::string::npos;
        name += refused ? '_' : c;
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    return name.empty() ? "_" : name;
}

const char* EnvironmentKeyOf(TPrivileges privileges)
{
    return privileges == TPrivileges::Admin ? kSystemEnvironmentKey : kUserEnvironmentKey;
}

void WritePath(TInstallerCalls& calls, TPrivileges privileges, const std::string& value)
{
    // Expandable is set so the value is stored as REG_EXPAND_SZ, keeping the user's %VARIABLE%
    // entries for the system to expand.
    TRegistryValue path {kPathValueName, false, value, 0};
    path.Expandable = true;
    calls.WriteRegistryValues(HiveOf(privileges), EnvironmentKeyOf(privileges), {path});
    calls.AnnounceEnvironmentChange();
}

// Removes the PATH value itself. A value that is gone already is what was
// asked for; one still there after the delete is a failure.
void DeletePath(TInstallerCalls& calls, TPrivileges privileges)
{
    // A failed delete counts as an error only when the value can still be read afterwards, so a
    // value that is already gone passes.
    if (!calls.DeleteRegistryValue(HiveOf(privileges), EnvironmentKeyOf(privileges), kPathValueName) &&
        calls.ReadRegistryText(HiveOf(privileges), EnvironmentKeyOf(privileges), kPathValueName)) {
        throw ERegistryError(std::string("Cannot delete ") + kPathValueName + " under the registry key " +
                             EnvironmentKeyOf(privileges));
    }
    calls.AnnounceEnvironmentChange();
}

// The package's own folder in the Start menu: its name, with what no file
// name may hold turned into '_'; empty where the system has no Start menu.
std::string ProgramsFolderOf(TInstallerCalls& calls, const TManifest& manifest)
{
    const std::string programs =
        calls.ShellFolderPath(TShellFolder::Programs, manifest.Privileges == TPrivileges::Admin);
    return programs.empty() ? std::string() : JoinPath(programs, FileNameFrom(manifest.Name));
}

}  // namespace

std::string InstalledPath(const std::string& target, const std::string& relative)
{
    return NormalPath(JoinPath(target, NativeName(relative)));
}

void WriteUninstallEntry(TInstallerCalls& calls, const TManifest& manifest, const std::string& target,
                         const std::string& uninstaller, int64_t installedBytes)
{
    // The uninstaller path is quoted because it may contain spaces. The silent command is this
    // same command with the silent switch appended.
    const std::string command = "\"" + uninstaller + "\" " + kUninstallSwitch;
    std::vector<TRegistryValue> values = {
        {"DisplayName", false, manifest.Name, 0},
        {"InstallLocation", false, target, 0},
        {"UninstallString", false, command, 0},
        {"QuietUninstallString", false, command + " " + kSilentSwitch, 0},
        {"DisplayIcon", false, uninstaller, 0},
        {"EstimatedSize", true, {}, static_cast<uint32_t>((installedBytes + 1023) / 1024)},  // KiB
        {"NoModify", true, {}, 1},
        {"NoRepair", true, {}, 1},
    };
    // The values a package may leave out: an upgrade to a version without
    // one takes away what the version before wrote.
    std::vector<std::string> absent;
    // Empty manifest texts are collected for deletion rather than written, so an upgrade does not
    // leave a value from the version before.
    const auto text = [&](const char* name, const std::string& value) {
        if (value.empty()) {
            absent.emplace_back(name);
        } else {
            values.push_back({name, false, value, 0});
        }
    };
    text("DisplayVersion", manifest.DisplayVersion);
    text("Publisher", manifest.Publisher);
    text("URLInfoAbout", manifest.HomePage);
    text("HelpLink", manifest.SupportUrl);
    text("InstallDate", calls.LocalDate());
    const std::optional<std::pair<uint32_t, uint32_t>> version = MajorAndMinorOf(manifest.DisplayVersion);
    // A null pointer marks a version that MajorAndMinorOf could not read, and both numbers are
    // then deleted. For example, "beta" deletes VersionMajor and VersionMinor.
    for (const auto& [name, number] : {std::pair {"VersionMajor", version ? &version->first : nullptr},
                                       std::pair {"VersionMinor", version ? &version->second : nullptr}}) {
        if (number != nullptr) {
            values.push_back({name, true, {}, *number});
        } else {
            absent.emplace_back(name);
        }
    }
    const std::string key = kUninstallKeyRoot + UninstallKeyName(IdOf(manifest));
    calls.WriteRegistryValues(HiveOf(manifest.Privileges), key, values);
    // Values are written first and the absent ones deleted after. The delete results are ignored
    // because a value that was never written is already as wanted.
    for (const std::string& name : absent) calls.DeleteRegistryValue(HiveOf(manifest.Privileges), key, name);
}

std::optional<std::pair<uint32_t, uint32_t>> MajorAndMinorOf(const std::string& displayVersion)
{
    // A number: decimal digits that fit in 32 bits; nothing for anything else.
    const auto numberAt = [&](size_t& at) -> std::optional<uint32_t> {
        uint64_t value = 0;
        const size_t from = at;
        // Overflow is checked after each digit, so "4294967296" gives nothing instead of wrapping
        // around. The uint64 holds any value the check can reach.
        for (; at < displayVersion.size() && displayVersion[at] >= '0' && displayVersion[at] <= '9'; ++at) {
            value = value * 10 + static_cast<uint64_t>(displayVersion[at] - '0');
            if (value > UINT32_MAX) return std::nullopt;
        }
        return at > from ? std::optional<uint32_t>(static_cast<uint32_t>(value)) : std::nullopt;
    };
    size_t at = 0;
    const std::optional<uint32_t> major = numberAt(at);
    if (!major) return std::nullopt;
    // "7" stops at its end and gives 7 and 0. "2.x" finds no digits after the dot, so minor is
    // empty and becomes 0. "1.2.3" stops reading after the 2.
    if (at >= displayVersion.size() || displayVersion[at] != '.') return std::pair {*major, 0u};
    ++at;
    const std::optional<uint32_t> minor = numberAt(at);
    return std::pair {*major, minor.value_or(0)};
}

bool DeleteUninstallEntry(TInstallerCalls& calls, const TManifest& manifest)
{
    return calls.DeleteRegistryKey(HiveOf(manifest.Privileges), kUninstallKeyRoot + UninstallKeyName(IdOf(manifest)));
}

TShortcutPlan PlaceShortcuts(TInstallerCalls& calls, const TManifest& manifest, const std::string& target)
{
    const bool allUsers = manifest.Privileges == TPrivileges::Admin;
    TShortcutPlan plan;
    // An empty folder means the system named none, and then no shortcuts of that list are planned.
    const auto place = [&](const std::vector<TShortcutSpec>& list, const std::string& folder, bool inPrograms) {
        if (folder.empty()) return;
        for (const TShortcutSpec& shortcut : list) {
            if (!IsChosen(manifest, shortcut.When)) continue;  // its task or component is not installed
            TPlacedShortcut link;
            link.InProgramsFolder = inPrograms;
            link.Link.LinkFile = JoinPath(folder, FileNameFrom(shortcut.Name) + kShortcutExtension);
            link.Link.Target = InstalledPath(target, shortcut.File);
            link.Link.Arguments = shortcut.Arguments;
            // The link runs in the folder of its target file.
            link.Link.WorkingDirectory = ParentPath(link.Link.Target);
            link.Link.Description = manifest.Name;
            plan.Links.push_back(std::move(link));
        }
    };
    // The Start menu folder is looked up only when there are Start menu shortcuts. An empty
    // ProgramsFolder therefore tells RemoveShortcuts there is no folder to remove.
    if (!manifest.Shortcuts.empty()) plan.ProgramsFolder = ProgramsFolderOf(calls, manifest);
    place(manifest.Shortcuts, plan.ProgramsFolder, true);
    place(manifest.DesktopShortcuts,
          manifest.DesktopShortcuts.empty() ? std::string() : calls.ShellFolderPath(TShellFolder::Desktop, allUsers),
          false);
    return plan;
}

void MakeShortcuts(TInstallerCalls& calls, const std::vector<TPlacedShortcut>& shortcuts)
{
    std::vector<std::string> made;
    std::string createdFolder;
    try {
        for (const TPlacedShortcut& shortcut : shortcuts) {
            const std::string folder = ParentPath(shortcut.Link.LinkFile);
            // The folder is created only for Start menu links and only when it is missing, and the
            // folder created is remembered so that a failure can remove it again.
            if (shortcut.InProgramsFolder && PathKindOf(folder) == TPathKind::Missing) {
                CreateDirectories(folder);
                createdFolder = folder;
            }
            calls.CreateShortcut(shortcut.Link);
            made.push_back(shortcut.Link.LinkFile);
        }
    } catch (const std::exception& error) {
        // Undoes only the links this call made, and removes the created folder only if it is still
        // empty, so files already there before are kept.
        for (const std::string& file : made) RemovePath(file);
        if (!createdFolder.empty() && IsEmptyDirectory(createdFolder)) RemovePath(createdFolder);
        // An EShortcutError is rethrown unchanged. Any other exception is wrapped, so callers see
        // only EShortcutError.
        if (dynamic_cast<const EShortcutError*>(&error)) throw;
        throw EShortcutError(std::string("cannot make the shortcuts: ") + error.what());
    }
}

std::vector<std::string> RemoveShortcuts(const TShortcutPlan& shortcuts)
{
    std::vector<std::string> removed;
    for (const TPlacedShortcut& shortcut : shortcuts.Links) {
        // Only regular files are removed. The list holds just the links that RemovePath reported
        // as gone.
        if (PathKindOf(shortcut.Link.LinkFile) == TPathKind::File && RemovePath(shortcut.Link.LinkFile))
            removed.push_back(shortcut.Link.LinkFile);
    }
    const std::string& folder = shortcuts.ProgramsFolder;
    // The Start menu folder goes only when it is empty, so anything else placed in it stays.
    if (!folder.empty() && PathKindOf(folder) == TPathKind::Directory && IsEmptyDirectory(folder)) RemovePath(folder);
    return removed;
}

std::string PathEntryOf(const TManifest& manifest, const std::string& target)
{
    // Without an entry, or with its task or component not chosen, the result is empty and no PATH
    // change follows.
    return manifest.PathEntry.empty() || !IsChosen(manifest, manifest.PathWhen)
               ? std::string()
               : InstalledPath(target, manifest.PathEntry);
}

std::optional<std::string> ReadPath(TInstallerCalls& calls, TPrivileges privileges)
{
    return calls.ReadRegistryText(HiveOf(privileges), EnvironmentKeyOf(privileges), kPathValueName);
}

std::optional<TPathBefore> AddToPath(TInstallerCalls& calls, TPrivileges privileges, const std::string& entry)
{
    const std::optional<std::string> value = ReadPath(calls, privileges);
    // A missing value is edited as empty text, and Existed records that it was missing.
    const std::string text = value.value_or("");
    const std::string added = AddPathEntry(text, entry);
    // AddPathEntry returns the text unchanged when the entry is empty or already present. Then
    // nothing is written and no TPathBefore is returned, so RestorePath has nothing to undo.
    if (added == text) return std::nullopt;
    WritePath(calls, privileges, added);
    return TPathBefore {value.has_value(), text};
}

TPathRemoval RemoveFromPath(TInstallerCalls& calls, TPrivileges privileges, const std::string& entry,
                            bool createdByInstall)
{
    const std::optional<std::string> value = ReadPath(calls, privileges);
    if (!value) return TPathRemoval::NotThere;
    const std::string removed = RemovePathEntry(*value, entry);
    if (removed == *value) return TPathRemoval::NotThere;
    // The value is deleted only when the removal left it empty and the install had created it. A
    // PATH the user already had is written back, even if empty.
    if (removed.empty() && createdByInstall) {
        DeletePath(calls, privileges);
        return TPathRemoval::ValueDeleted;
    }
    WritePath(calls, privileges, removed);
    return TPathRemoval::Removed;
}

void RestorePath(TInstallerCalls& calls, TPrivileges privileges, const TPathBefore& before)
{
    // Writes back the exact text read before, or deletes the value when AddToPath created it.
    if (before.Existed) {
        WritePath(calls, privileges, before.Value);
    } else {
        DeletePath(calls, privileges);
    }
}

}  // namespace zki
