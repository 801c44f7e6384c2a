// The file system calls on POSIX hosts: lstat, stat, mkdir, rename,
// unlink and rmdir, utimensat, realpath; getentropy for SystemRandom.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"

namespace zki {

namespace {

// The message for an errno value; each caller passes errno straight after the failing call, before
// another call can change it.
std::string Reason(int error) { return std::strerror(error); }

// Closes a descriptor when it goes out of scope.
class TDescriptor {
public:
    // A negative descriptor stands for a failed open and is never closed, so the result of open
    // can be wrapped before it is checked.
    explicit TDescriptor(int fd) : fd_(fd) {}
    ~TDescriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    // Copying is deleted so that each descriptor is closed exactly once.
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

// lstat reports a symbolic link as itself rather than as its target, and any lstat failure, not
// only a missing name, counts as Missing.
TPathKind PathKindOf(const std::string& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) return TPathKind::Missing;
    if (S_ISLNK(status.st_mode)) return TPathKind::SymbolicLink;
    if (S_ISDIR(status.st_mode)) return TPathKind::Directory;
    if (S_ISREG(status.st_mode)) return TPathKind::File;
    return TPathKind::Other;
}

// Unlike PathKindOf this uses stat, so a symbolic link to a directory counts as a directory.
bool IsDirectoryPath(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A directory that cannot be opened reports false, as a non-empty one does; the scan stops at the
// first name other than "." and "..".
bool IsEmptyDirectory(const std::string& path)
{
    DIR* directory = ::opendir(path.c_str());
    if (directory == nullptr) return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(directory);
    return empty;
}

// At most limit names, in the order readdir returns them; a directory that cannot be opened gives
// the same empty list as an empty one.
std::vector<std::string> DirectoryNames(const std::string& path, size_t limit)
{
    std::vector<std::string> names;
    DIR* directory = ::opendir(path.c_str());
    if (directory == nullptr) return names;
    while (names.size() < limit) {
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) break;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    }
    ::closedir(directory);
    return names;
}

// Follows links; -1 for a missing path or for anything that is not a regular file.
int64_t FileSizeOf(const std::string& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return static_cast<int64_t>(status.st_size);
}

// Parents are made first, recursively, until ParentPath yields an empty path or the path itself.
// EEXIST is accepted only when a directory stands there by then, as when another process made it
// between the check and mkdir; an existing file of that name throws.
void CreateDirectories(const std::string& path)
{
    if (path.empty() || IsDirectoryPath(path)) return;
    const std::string parent = ParentPath(path);
    if (!parent.empty() && parent != path) CreateDirectories(parent);
    if (::mkdir(path.c_str(), 0777) != 0) {
        const int error = errno;
        if (error == EEXIST && IsDirectoryPath(path)) return;
        throw EFileSystemError("cannot create the directory", path, Reason(error));
    }
}

// rename replaces an existing file at the target.
void RenameReplacing(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw EFileSystemError("cannot rename \"" + from + "\" to", to, Reason(errno));
}

// O_EXCL makes the copy fail when the target already exists; the new file takes the source's
// permission bits, narrowed by the umask. Short writes are resumed at the byte where they stopped.
void CopyFileNew(const std::string& from, const std::string& to)
{
    const TDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status;
    if (in.Get() < 0 || ::fstat(in.Get(), &status) != 0) throw EFileSystemError("cannot read", from, Reason(errno));
    const TDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 07777));
    if (out.Get() < 0) throw EFileSystemError("cannot create", to, Reason(errno));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in.Get(), buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EFileSystemError("cannot read", from, Reason(errno));
        if (n == 0) return;
        for (ssize_t done = 0; done < n;) {
            const ssize_t written = ::write(out.Get(), buffer + done, static_cast<size_t>(n - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) throw EFileSystemError("cannot write", to, Reason(errno));
            done += written;
        }
    }
}

// A missing path returns false and leaves reason untouched. Because PathKindOf uses lstat, a
// symbolic link is unlinked itself, never its target; rmdir removes only an empty directory.
bool RemovePath(const std::string& path, std::string* reason)
{
    const TPathKind kind = PathKindOf(path);
    if (kind == TPathKind::Missing) return false;
    const int result = kind == TPathKind::Directory ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
    if (result == 0) return true;
    if (reason != nullptr) *reason = Reason(errno);
    return false;
}

// Nothing can be scheduled for a restart here, so false tells the caller that it was not.
bool RemovePathAtRestart(const std::string&) { return false; }

bool RenamePathAtRestart(const std::string&, const std::string&) { return false; }

// No file is ever reported in use and no program as holding one.
bool IsFileInUse(const std::string&, std::string*) { return false; }

std::vector<std::string> ProgramsHolding(const std::vector<std::string>&) { return {}; }

// The walk up to the nearest existing ancestor gives the space of the volume a path not yet
// created would land on: for a missing /data/new/sub under an existing /data, statvfs reads /data.
// The product is taken in long double so it cannot overflow and is capped at INT64_MAX; -1 when
// statvfs fails.
int64_t FreeSpaceOf(const std::string& path)
{
    std::string directory = path.empty() ? "." : path;
    struct stat status;
    while (lstat(directory.c_str(), &status) != 0) {
        const std::string up = ParentPath(directory);
        if (up == directory || up.empty()) break;
        directory = up;
    }
    struct statvfs volume;
    if (statvfs(directory.c_str(), &volume) != 0) return -1;
    const long double bytes = static_cast<long double>(volume.f_bavail) * volume.f_frsize;
    return bytes > static_cast<long double>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
}

// UTIME_OMIT leaves the access time as it is; only the modification time is set, to whole seconds,
// following symbolic links.
bool SetModificationTime(const std::string& path, int64_t unixSeconds)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(unixSeconds);
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// The first variable that is set and not empty wins; its value comes back as written, with no
// slash added.
std::string TemporaryDirectory()
{
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "/tmp";
}

std::string AbsolutePath(const std::string& path)
{
    // An empty path gives the current directory itself.
    if (IsAbsolutePath(path)) return path;
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof(buffer)) == nullptr)
        throw EFileSystemError("cannot read the current directory for", path, Reason(errno));
    return path.empty() ? std::string(buffer) : JoinPath(buffer, path);
}

// For /a/b/c where only /a exists, realpath fails for /a/b/c and /a/b, then resolves /a, and the
// result is that joined with b/c. When not even the root resolves, the normalised absolute path is
// returned unresolved.
std::string ResolvedPath(const std::string& path)
{
    // The longest part that exists, resolved; the rest as it is written.
    std::string existing = NormalPath(AbsolutePath(path));
    std::string rest;
    for (;;) {
        char buffer[PATH_MAX];
        if (::realpath(existing.c_str(), buffer) != nullptr) return NormalPath(JoinPath(buffer, rest));
        const std::string parent = ParentPath(existing);
        if (parent == existing) return NormalPath(JoinPath(existing, rest));
        rest = rest.empty() ? FileNameOf(existing) : JoinPath(FileNameOf(existing), rest);
        existing = parent;
    }
}

// A failure of getentropy throws rather than returning an unfilled value.
uint64_t SystemRandom()
{
    uint64_t value = 0;
    if (::getentropy(&value, sizeof(value)) != 0) throw EFileSystemError("cannot read", "getentropy", Reason(errno));
    return value;
}

}  // namespace zki
