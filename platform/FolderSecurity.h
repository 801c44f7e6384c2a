// Who may change a folder: the calls that keep an elevated run away from
// files a normal user could have planted or could swap.
//
// An elevated run (the launcher of an admin package, the installer, the
// uninstaller) keeps everything it will run or read in folders that only
// administrators can change: its run folder, the machine's store of install
// records, the install folder of an admin package. Such a folder gets an
// access list of its own, the one Program Files has: administrators and
// SYSTEM change it, users read and run what it holds, and everything made
// inside inherits that. A folder is made new (never an existing one reused),
// so that nobody can have prepared it.
//
// Each back end (posix/, win32/) implements them. The POSIX stand-in maps
// "administrators" to root and the running user, "protected" to mode 0755
// owned by the running user, and "writable by others" to group or other
// write bits, or an owner who is neither root nor the running user.
#pragma once

#include <string>

namespace zki {

// The access a new folder gets.
enum class TFolderAccess {
    Inherited,  // what its parent passes on (a user's own temporary folder)
    Protected,  // its own list: administrators and SYSTEM change, users read and run; inherited inside
};

// Creates the directory path, whose parent must exist, with access. False
// (and the system's reason) when something stands at path already, even a
// directory, or it cannot be created: an existing folder is never taken.
bool CreateNewDirectory(const std::string& path, TFolderAccess access, std::string* reason = nullptr);

// Gives the existing directory path the protected access list (and makes
// the administrators its owner where the system has them), which what it
// holds inherits. Raises EFileSystemError.
void ProtectDirectory(const std::string& path);

// True when someone other than the administrators, SYSTEM, TrustedInstaller
// and the running user may change what the directory path holds: write,
// add or delete in it, or change its access list or owner (an owner who is
// one of them counts too). Also true when the answer cannot be read, and
// for a path that is a link rather than a directory.
bool IsWritableByOthers(const std::string& path);

// True when the process runs with an administrator's full rights: an
// elevated token on Windows (and always on systems before elevation
// existed); always true on POSIX hosts, which have no elevation prompt.
bool IsProcessElevated();

}  // namespace zki
