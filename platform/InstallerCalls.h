// The installer's calls into the operating system, behind one interface,
// so that its decisions (elevation, registration for uninstall, removal of
// its own file) are tested with a fake. Each operation is one system call
// or a close stand-in for it. Kept apart from the launcher's TOsCalls so
// that the launcher's image carries none of these.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/FolderSecurity.h"
#include "platform/OsCalls.h"

namespace zki {

// A registry operation failed; the message names the key and the reason.
class ERegistryError : public Exception {
public:
    using Exception::Exception;
};

// Which part of the registry: the current user's, or the machine's.
enum class TRegistryHive { CurrentUser, LocalMachine };

// One value under a key: text (REG_SZ, or REG_EXPAND_SZ when Expandable)
// or a 32-bit number (REG_DWORD).
struct TRegistryValue {
    std::string Name;
    bool IsNumber = false;
    std::string Text;
    uint32_t Number = 0;
    bool Expandable = false;  // text that holds %VARIABLE%s the system expands when it reads it
};

// The shell's folders: those that hold shortcuts, and the one for a
// program's own data.
enum class TShellFolder {
    Programs,  // the Start menu's programs
    Desktop,
    AppData,  // the machine's program data (all users), or the user's local application data
};

// A shell link (.lnk file) to make.
struct TShortcut {
    std::string LinkFile;          // the .lnk file's path
    std::string Target;            // the program or file it starts
    std::string Arguments;         // the command-line text after the program, may be empty
    std::string WorkingDirectory;  // may be empty
    std::string Description;       // the tooltip, may be empty
};

// A shortcut could not be made; the message names the link and the reason.
class EShortcutError : public Exception {
public:
    using Exception::Exception;
};

// How a process started and waited for ended.
struct TProcessRun {
    bool Started = false;
    TStartFailure Failure;  // why, when not Started (kErrorCancelled: the user declined)
    uint32_t ExitCode = 0;
};

class TInstallerCalls {
public:
    virtual ~TInstallerCalls() = default;

    // True when the process may write where only administrators may: an
    // elevated token on Windows (and on systems without elevation); always
    // true on POSIX hosts, which have no elevation prompt.
    virtual bool IsElevated() = 0;

    // Starts program with the parameters text through the shell's "runas"
    // verb (the elevation prompt) and waits for it to end.
    virtual TProcessRun RunElevated(const std::string& program, const std::string& parameters) = 0;

    // Starts program with the parameters text and does not wait. False
    // when it could not be started.
    virtual bool StartDetached(const std::string& program, const std::string& parameters) = 0;

    // This process's id, and a wait of at most milliseconds for the process
    // with the given id to end (returns at once when there is none).
    virtual uint32_t ProcessId() = 0;
    virtual void WaitForProcessEnd(uint32_t processId, uint32_t milliseconds) = 0;

    // Creates keyPath (backslashes) under hive if needed and sets values
    // there. Raises ERegistryError. POSIX hosts keep no registry: nothing.
    virtual void WriteRegistryValues(TRegistryHive hive, const std::string& keyPath,
                                     const std::vector<TRegistryValue>& values) = 0;

    // The text (REG_SZ or REG_EXPAND_SZ, unexpanded, up to its first zero)
    // of valueName under keyPath in hive; nothing only when the key or the
    // value is not there. Raises ERegistryError, naming key and value, when
    // the value is there but cannot be read as text (another type, over
    // 4 MiB, not valid UTF-16, no access), so that a caller that rewrites
    // it never mistakes it for an absent one. POSIX hosts keep no
    // registry: nothing.
    virtual std::optional<std::string> ReadRegistryText(TRegistryHive hive, const std::string& keyPath,
                                                        const std::string& valueName) = 0;

    // Deletes keyPath (which holds values only) under hive. False when it
    // was not there or could not be deleted.
    virtual bool DeleteRegistryKey(TRegistryHive hive, const std::string& keyPath) = 0;

    // Deletes valueName under keyPath in hive. False when it was not there
    // or could not be deleted. POSIX hosts: false.
    virtual bool DeleteRegistryValue(TRegistryHive hive, const std::string& keyPath, const std::string& valueName) = 0;

    // Tells the running programs that the environment in the registry has
    // changed (WM_SETTINGCHANGE "Environment"), without waiting long for
    // any of them. POSIX hosts: nothing.
    virtual void AnnounceEnvironmentChange() = 0;

    // The path of folder for the current user, or for all users when
    // allUsers; empty when the system names none (POSIX hosts).
    virtual std::string ShellFolderPath(TShellFolder folder, bool allUsers) = 0;

    // Writes the shell link shortcut.LinkFile (replacing one there), its
    // directory existing. Raises EShortcutError.
    virtual void CreateShortcut(const TShortcut& shortcut) = 0;

    // Starts program with the parameters text in directory, with the rights
    // of the user at the desktop: never elevated, even when this process is
    // (through the desktop shell). Does not wait. False when it could not
    // be started that way; the program is then not started at all.
    virtual bool StartAsUser(const std::string& program, const std::string& parameters,
                             const std::string& directory) = 0;

    // The user's interface language as a two-letter ISO 639 code ("de",
    // "ja"), lower case; empty when the system does not say.
    virtual std::string UserLanguage() = 0;

    // Asks the system to delete path when it next starts (where the process
    // may ask); false when it cannot.
    virtual bool RemoveAtRestart(const std::string& path) = 0;

    // Who may change a folder (platform/FolderSecurity.h): a new folder
    // (never an existing one) with the access given, false and the reason
    // when it cannot be made; the protected access list for an existing
    // folder (raises EFileSystemError); and whether anyone but the
    // administrators and this user may change what a folder holds.
    virtual bool CreateNewFolder(const std::string& path, TFolderAccess access, std::string& reason) = 0;
    virtual void ProtectFolder(const std::string& path) = 0;
    virtual bool IsWritableByOthers(const std::string& path) = 0;
};

// The installer calls of the system this program was built for.
std::unique_ptr<TInstallerCalls> CreateSystemInstallerCalls();

}  // namespace zki
