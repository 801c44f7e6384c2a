// The file system calls that the package layer and the installer make, on
// paths held as UTF-8 text (platform/PathText.h). Each is one system call
// or a short sequence of them; long Windows paths get the "\\?\" prefix
// (ExtendedLengthPath) on the way in. Each back end (posix/, win32/)
// implements them.
//
// Calls that report a failure raise EFileSystemError; the ones that answer
// a question or remove something report failure in their result, because
// their callers go on either way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace zki {

// A file system call failed: what was asked, the path, the system's reason.
class EFileSystemError : public Exception {
public:
    EFileSystemError(const std::string& what, const std::string& path, const std::string& reason);
};

// What stands at a path, the path itself: a link is reported as
// SymbolicLink and never followed. A link is a symbolic link on POSIX
// hosts; on Windows it is a reparse point that stands for another name (a
// junction or mount point, a symbolic link, any tag with the name-surrogate
// bit), or one whose tag cannot be read. Other reparse points (cloud files,
// deduplicated files) are the files or directories they hold.
enum class TPathKind { Missing, File, Directory, SymbolicLink, Other };
TPathKind PathKindOf(const std::string& path);

// True when path names a directory, following links (one that leads
// nowhere is none).
bool IsDirectoryPath(const std::string& path);

// True when path is a directory that holds nothing.
bool IsEmptyDirectory(const std::string& path);

// The names in the directory path (not "." and ".."), at most limit of
// them, in the system's order; none when it cannot be read.
std::vector<std::string> DirectoryNames(const std::string& path, size_t limit);

// Size of the file at path, following links; -1 when it cannot be read.
int64_t FileSizeOf(const std::string& path);

// Creates path and every directory above it that is missing; nothing when
// it is a directory already. A link among the directories that exist is
// followed, as the folders above a target may legitimately be links; a
// caller that must not write through a link checks the parts itself, before
// and after (TSafeExtractor with TLinkPolicy::Refuse). Raises
// EFileSystemError.
void CreateDirectories(const std::string& path);

// Renames from to to, replacing a file there (or a symbolic link itself,
// never its target). Raises EFileSystemError.
void RenameReplacing(const std::string& from, const std::string& to);

// Copies the file from to to, which must not exist yet. Raises
// EFileSystemError.
void CopyFileNew(const std::string& from, const std::string& to);

// Removes the file, link or empty directory at path. A link goes as a link,
// whatever it names (Windows: a junction or a link to a directory with
// RemoveDirectoryW, a link to a file with DeleteFileW); a link whose kind
// cannot be read (Wine's Unix symbolic links, which Wine would remove by
// their target) is kept. Nothing here removes a tree: callers remove its
// names one at a time, so a link inside goes as a link. False when nothing
// was there or it could not be removed; reason (when given) gets the
// system's reason in the second case.
bool RemovePath(const std::string& path, std::string* reason = nullptr);

// Sets the modification time of the file at path to unixSeconds; false
// when the system refuses.
bool SetModificationTime(const std::string& path, int64_t unixSeconds);

// The directory for temporary files.
std::string TemporaryDirectory();

// path made absolute against the current directory.
std::string AbsolutePath(const std::string& path);

// The absolute path with every link of the part that exists resolved, in
// normal form (Windows: the name the system gives the opened directory or
// file); the part that does not exist is appended as it is written.
std::string ResolvedPath(const std::string& path);

// True when another process holds the file at path so that it cannot be
// renamed or deleted now (Windows: it cannot be opened for delete while
// sharing everything, as a program's open file or running image refuses);
// reason gets the system's reason. False for a missing file, and always on
// POSIX systems, where an open file may be renamed.
bool IsFileInUse(const std::string& path, std::string* reason = nullptr);

// The programs that hold any of files open, by the names the system gives
// them (Windows: the Restart Manager); none where the system does not say
// (POSIX systems, or Wine, whose Restart Manager knows none).
std::vector<std::string> ProgramsHolding(const std::vector<std::string>& files);

// The bytes free for this process on the volume that holds path (or the
// nearest directory above it that exists); -1 when the system does not say.
int64_t FreeSpaceOf(const std::string& path);

// 64 unpredictable bits from the system's random source.
uint64_t SystemRandom();

}  // namespace zki
