// What an install leaves outside its directory, and how the uninstaller
// takes it away again: the entry in the system's list of installed
// programs, the shortcuts (Start menu, desktop) and the PATH entry.
//
// Shortcuts and PATH go for the current user in user packages and for all
// users in admin packages. The uninstaller derives what to remove from the
// package record (the manifest) kept in the installed directory, so it
// touches only the links and the PATH entry this package names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "package/Manifest.h"
#include "platform/InstallerCalls.h"

namespace zki {

// Where the system's list of installed programs lives, in either hive.
constexpr const char* kUninstallKeyRoot = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// Where PATH lives for one user, and for the machine.
constexpr const char* kUserEnvironmentKey = "Environment";
constexpr const char* kSystemEnvironmentKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* kPathValueName = "Path";

// relative (a path of the package, either separator) below target, with
// the system's separators.
std::string InstalledPath(const std::string& target, const std::string& relative);

// The entry in the system's list of installed programs, under the
// package's identity: written anew on an upgrade, never a second one. It
// holds the name, the version (DisplayVersion, and VersionMajor and
// VersionMinor as MajorAndMinorOf reads it), the publisher, the links
// (URLInfoAbout: the home page, HelpLink: the support URL), today's date
// (InstallDate, by the machine's clock), where the program lies, its size
// and how to uninstall it. A value the manifest leaves out is not written,
// and one an earlier version wrote is deleted. Raises ERegistryError.
void WriteUninstallEntry(TInstallerCalls& calls, const TManifest& manifest, const std::string& target,
                         const std::string& uninstaller, int64_t installedBytes);

// The first two numbers of a version text ("1.2.3" is 1 and 2, "7" is 7
// and 0, "2.x" is 2 and 0), as the list of installed programs keeps them
// beside the text; nothing when the text does not begin with a number of
// 32 bits at most.
std::optional<std::pair<uint32_t, uint32_t>> MajorAndMinorOf(const std::string& displayVersion);

// True when the entry was there and is gone.
bool DeleteUninstallEntry(TInstallerCalls& calls, const TManifest& manifest);

// One shortcut as it lands on this system.
struct TPlacedShortcut {
    TShortcut Link;
    bool InProgramsFolder = false;  // in the package's own Start menu folder (else on the desktop)
};

// A package's shortcuts as files on this system.
struct TShortcutPlan {
    std::vector<TPlacedShortcut> Links;
    std::string ProgramsFolder;  // the package's Start menu folder, when it has shortcuts there
};

// The manifest's shortcuts as files on this system, for a package
// installed in target: those whose task and component the install chose
// (ChoiceOf). Where the system names no folder for them, none.
TShortcutPlan PlaceShortcuts(TInstallerCalls& calls, const TManifest& manifest, const std::string& target);

// Makes the shortcuts, creating the Start menu folder when needed. On a
// failure, removes those it made and raises EShortcutError.
void MakeShortcuts(TInstallerCalls& calls, const std::vector<TPlacedShortcut>& shortcuts);

// Removes the shortcut files (those that are there) and the Start menu
// folder when that is left empty; the files it removed.
std::vector<std::string> RemoveShortcuts(const TShortcutPlan& shortcuts);

// The PATH entry a package adds (the manifest's AddToPath below target);
// empty when it adds none, or its task or component is not chosen.
std::string PathEntryOf(const TManifest& manifest, const std::string& target);

// What the PATH of the privileges' hive holds; nothing when the value is
// not there. Raises ERegistryError.
std::optional<std::string> ReadPath(TInstallerCalls& calls, TPrivileges privileges);

// The PATH as it was before AddToPath changed it, for RestorePath.
struct TPathBefore {
    bool Existed = false;  // false: AddToPath created the value
    std::string Value;     // its text, when it existed
};

// Appends entry to the PATH of the privileges' hive (REG_EXPAND_SZ) unless
// it is there, creating the value when there is none, and announces the
// change. Returns what it replaced, for RestorePath; nothing when it
// changed nothing. Raises ERegistryError.
std::optional<TPathBefore> AddToPath(TInstallerCalls& calls, TPrivileges privileges, const std::string& entry);

// What RemoveFromPath did.
enum class TPathRemoval {
    NotThere,      // no PATH value, or no entry equal to the one asked
    Removed,       // the entry taken out, the value kept
    ValueDeleted,  // the entry was the last one of a value the install created: the value is gone
};

// Takes every entry equal to entry out of that PATH, the rest kept as it
// was, and announces the change. With createdByInstall (the install made
// the value) a PATH left empty is deleted rather than kept as an empty
// value; one that was there before the install stays, empty or not.
// Raises ERegistryError.
TPathRemoval RemoveFromPath(TInstallerCalls& calls, TPrivileges privileges, const std::string& entry,
                            bool createdByInstall);

// Puts that PATH back as before was (undoing AddToPath): the text written
// back, or the value deleted when AddToPath created it; announces it.
void RestorePath(TInstallerCalls& calls, TPrivileges privileges, const TPathBefore& before);

}  // namespace zki
