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
#include "platform/RegistryTypes.h"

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

// The version Windows reports of itself (not the one a compatibility
// shim shows a program): 10.0.19045 for Windows 10 22H2.
struct TWindowsVersion {
    uint32_t Major = 0;
    uint32_t Minor = 0;
    uint32_t Build = 0;
};

// A running program that holds one of the files an install replaces.
struct TRunningProgram {
    uint32_t ProcessId = 0;
    std::string Name;          // as the system shows it ("Hello", "hello.exe")
    bool Restartable = false;  // it registered to be started again after being closed
};

// One session of the system's Restart Manager over a set of files: which
// programs hold them, closing those, starting again those it closed that
// registered for it. Ends (the session closed) with the object.
class TRestartSession {
public:
    virtual ~TRestartSession() = default;
    // The programs that hold the files now.
    virtual std::vector<TRunningProgram> Programs() = 0;
    // Asks those programs to close (and ends them when they do not). False
    // when some still hold the files; reason then says why.
    virtual bool ClosePrograms(std::string& reason) = 0;
    // Starts again the programs ClosePrograms closed that registered for a
    // restart. False when some could not be started.
    virtual bool RestartPrograms() = 0;
};

// A system-wide lock that one run of the installer holds for a package,
// released with the object (and by the system when the process ends).
class TInstallLock {
public:
    virtual ~TInstallLock() = default;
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

    // Registry values of any type, in a view. ReadRegistryValue: the value,
    // nothing when the key or the value is not there; raises ERegistryError
    // when it is there but cannot be read (over 4 MiB, text that is not
    // valid UTF-16, no access). SetRegistryValue creates keyPath (and the
    // keys above it) when missing; raises ERegistryError. An empty
    // valueName is the key's default value. POSIX hosts keep no registry:
    // reads find nothing, writes do nothing, deletes return false.
    virtual std::optional<TRegistryData> ReadRegistryValue(TRegistryHive hive, TRegistryView view,
                                                           const std::string& keyPath,
                                                           const std::string& valueName) = 0;
    virtual void SetRegistryValue(TRegistryHive hive, TRegistryView view, const std::string& keyPath,
                                  const std::string& valueName, const TRegistryData& data) = 0;
    // True when keyPath is there.
    virtual bool RegistryKeyExists(TRegistryHive hive, TRegistryView view, const std::string& keyPath) = 0;
    // Deletes valueName under keyPath; false when it was not there or could
    // not be deleted.
    virtual bool DeleteRegistryValueIn(TRegistryHive hive, TRegistryView view, const std::string& keyPath,
                                       const std::string& valueName) = 0;
    // Deletes keyPath only when it holds no values and no keys; false when
    // it was not there, is not empty or could not be deleted.
    virtual bool DeleteEmptyRegistryKey(TRegistryHive hive, TRegistryView view, const std::string& keyPath) = 0;

    // Tells the shell once that file types or protocols changed
    // (SHChangeNotify SHCNE_ASSOCCHANGED). POSIX hosts: nothing.
    virtual void AnnounceAssociationsChange() = 0;

    // Starts program with the parameters text in directory with this
    // process's rights (its window hidden when hidden) and waits for it to
    // end. Started is false (and Failure says why) when it could not be
    // started.
    virtual TProcessRun RunAndWait(const std::string& program, const std::string& parameters,
                                   const std::string& directory, bool hidden) = 0;

    // The version of the running Windows; nothing where the system is not
    // Windows (POSIX hosts).
    virtual std::optional<TWindowsVersion> WindowsVersion() = 0;

    // Today by this machine's clock in local time, "YYYYMMDD" (as the list
    // of installed programs keeps an install's date).
    virtual std::string LocalDate() = 0;

    // A Restart Manager session over files (absolute paths); nullptr when
    // the system has none (POSIX hosts) or it cannot be started.
    virtual std::unique_ptr<TRestartSession> StartRestartSession(const std::vector<std::string>& files) = 0;

    // The lock of the package id for this process: a named mutex in the
    // Global namespace on Windows (every session sees it), an flock on a
    // file in the temporary folder on POSIX hosts. nullptr when another
    // process holds it (or, on Windows, made it with rights this one lacks).
    // Raises EInstallLockError when the system cannot make it at all.
    virtual std::unique_ptr<TInstallLock> TakeInstallLock(const std::string& id) = 0;
};

// The lock of a package could not be made; the message says why.
class EInstallLockError : public Exception {
public:
    using Exception::Exception;
};

// The name of the lock of package id: id's characters that a system's
// object or file name does not take (backslash, slash, colon and the
// control characters) replaced by '_', with a fixed prefix; ASCII letters
// lower-cased, since ids compare without regard to case.
std::string InstallLockName(const std::string& id);

// The installer calls of the system this program was built for.
std::unique_ptr<TInstallerCalls> CreateSystemInstallerCalls();

}  // namespace zki
