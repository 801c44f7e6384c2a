// Paths as UTF-8 text, taken apart and put together without asking the
// file system: the separator of the system the program is built for
// (backslash on Windows, which also takes a slash; slash elsewhere), the
// root of an absolute path, the parent, the last part, the normal form.
// The programs that must stay small (the installer) hold their paths this
// way; the file system calls on such text are in platform/FileSystem.h.
#pragma once

#include <cstddef>
#include <string>

namespace zki {

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// True for a character that separates the parts of a path here.
bool IsPathSeparator(char c);

// How many leading characters of path are its root: "/" on POSIX hosts;
// "C:\", "C:" (drive-relative), "\\server\share\" or "\\?\C:\" on Windows;
// 0 for a relative path.
size_t PathRootLength(const std::string& path);

// True when path starts at the root of a file system ("/x", "C:\x",
// "\\server\share\x"); "\x" and "C:x" are not absolute on Windows.
bool IsAbsolutePath(const std::string& path);

// name below directory: one separator between them. An empty directory
// gives name; an absolute name is returned as it is.
std::string JoinPath(const std::string& directory, const std::string& name);

// The path without its last part and the separators before it; a root
// stays itself, a single relative part gives "".
std::string ParentPath(const std::string& path);

// The last part of the path (after the last separator); "" for a root or a
// path ending in a separator.
std::string FileNameOf(const std::string& path);

// The path in normal form: separators as the system writes them, one at a
// time, "." parts gone, "name\.." pairs resolved (".." at the root
// dropped), no trailing separator except at a root. An empty path stays
// empty; a relative path that resolves to nothing becomes ".".
std::string NormalPath(const std::string& path);

// True when path (normal form) lies below root (normal form), root itself
// excluded; parts are compared as they are written.
bool IsPathInside(const std::string& root, const std::string& path);

// The number of parts after the root.
size_t PathDepth(const std::string& path);

}  // namespace zki
