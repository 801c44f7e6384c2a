// Folder security on POSIX hosts: mode bits stand in for access lists (see
// platform/FolderSecurity.h).
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/FolderSecurity.h"

namespace zki {

namespace {

constexpr mode_t kProtectedMode = 0755;  // the owner changes, everyone reads and enters
constexpr mode_t kInheritedMode = 0777;  // narrowed by the umask, as a parent passes it on

}  // namespace

bool CreateNewDirectory(const std::string& path, TFolderAccess access, std::string* reason)
{
    const mode_t mode = access == TFolderAccess::Protected ? kProtectedMode : kInheritedMode;
    if (::mkdir(path.c_str(), mode) != 0) {
        if (reason) *reason = std::strerror(errno);
        return false;
    }
    // The umask may have taken bits away, never added them: set them exactly.
    if (access == TFolderAccess::Protected && ::chmod(path.c_str(), kProtectedMode) != 0) {
        if (reason) *reason = std::strerror(errno);
        ::rmdir(path.c_str());
        return false;
    }
    return true;
}

void ProtectDirectory(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        throw EFileSystemError("cannot protect the directory", path, std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) throw EFileSystemError("cannot protect the directory", path, "not a directory");
    if (::chmod(path.c_str(), kProtectedMode) != 0)
        throw EFileSystemError("cannot protect the directory", path, std::strerror(errno));
}

bool IsWritableByOthers(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return true;
    if (info.st_uid != 0 && info.st_uid != ::geteuid()) return true;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool IsProcessElevated() { return true; }

}  // namespace zki
