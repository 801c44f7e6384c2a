/*
 * Takes paths apart and puts them together purely as text, with PathRootLength as the base of
 * everything: its count splits a path into a root and the parts after it. NormalPath and
 * IsPathInside both work on that root rewritten by NormalRoot and on the non-empty parts from
 * PartsAfterRoot, so repeated separators never yield empty parts. ParentPath and FileNameOf scan
 * backwards from the end but stop at the root, so they never split a root.
 */
#include "platform/PathText.h"

#include <vector>

namespace zki {

namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The parts after the root, empty ones skipped.
std::vector<std::string> PartsAfterRoot(const std::string& path)
{
    std::vector<std::string> parts;
    // Parts begin after the root. For example, "/a//b/" on POSIX has a root of length 1 and gives
    // the parts "a" and "b", because the empty part between the slashes is skipped.
    size_t start = PathRootLength(path);
    while (start < path.size()) {
        size_t end = start;
        while (end < path.size() && !IsPathSeparator(path[end])) ++end;
        if (end > start) parts.push_back(path.substr(start, end - start));
        // Skips the separator that ended the part; at the end of the text end equals size, so
        // start passes it and the loop stops.
        start = end + 1;
    }
    return parts;
}

// The root written with the system's separators.
std::string NormalRoot(const std::string& path)
{
    std::string root = path.substr(0, PathRootLength(path));
    for (char& c : root) {
        if (IsPathSeparator(c)) c = kPathSeparator;
    }
#ifndef _WIN32
    // PathRootLength counts every leading separator, so a POSIX root such as "///" collapses to
    // the single "/".
    if (!root.empty()) root = "/";
#endif
    return root;
}

}  // namespace

bool IsPathSeparator(char c)
{
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

size_t PathRootLength(const std::string& path)
{
    size_t n = 0;
#ifdef _WIN32
    // "C:" on its own is 2; the trailing separator loop below makes "C:\x" 3, while "C:x" stays at
    // 2.
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
        n = 2;
    } else if (path.size() >= 4 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]) && path[2] == '?' &&
               IsPathSeparator(path[3])) {
        // \\?\C:\ or \\?\UNC\server\share\: the prefix and what follows it.
        n = 4;
        // "\\?\C:\x": the prefix gives 4 and the drive gives 6, then the separator loop makes it
        // 7.
        if (path.size() >= n + 2 && IsDriveLetter(path[n]) && path[n + 1] == ':') {
            n += 2;
        } else {
            // Takes the form "\\?\UNC\server\share\x" up to the share. The separators after the
            // first two parts are stepped over here. The one after the share is taken by the final
            // loop, giving the root "\\?\UNC\server\share\".
            for (int skip = 0; skip < 3 && n < path.size(); ++skip) {
                while (n < path.size() && !IsPathSeparator(path[n])) ++n;
                if (skip < 2 && n < path.size()) ++n;
            }
        }
    } else if (path.size() >= 3 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]) && !IsPathSeparator(path[2])) {
        // \\server\share
        n = 2;
        while (n < path.size() && !IsPathSeparator(path[n])) ++n;
        // "\\server\share\x": steps over the separator between server and share; the one after
        // share is left for the loop below.
        if (n < path.size()) ++n;
        while (n < path.size() && !IsPathSeparator(path[n])) ++n;
    }
#endif
    while (n < path.size() && IsPathSeparator(path[n])) ++n;
    return n;
}

bool IsAbsolutePath(const std::string& path)
{
    const size_t root = PathRootLength(path);
    // A relative path has no root at all.
    if (root == 0) return false;
#ifdef _WIN32
    // A drive letter alone ("C:x") and a separator alone ("\x") are relative
    // to something the process holds.
    if (IsPathSeparator(path[0])) return root >= 3 && IsPathSeparator(path[1]);
    // A drive root counts only with a separator after the colon ("C:\" is 3). For a leading
    // separator, both the UNC and the "\\?\" forms pass the test above, but a single "\x" with
    // root 1 does not.
    return root >= 3;
#else
    // On POSIX every root is a slash.
    return true;
#endif
}

std::string JoinPath(const std::string& directory, const std::string& name)
{
    if (directory.empty() || IsAbsolutePath(name)) return name;
    if (name.empty()) return directory;
    // Avoids a doubled separator when directory is a root such as "/" or "C:\".
    if (IsPathSeparator(directory.back())) return directory + name;
    return directory + kPathSeparator + name;
}

std::string ParentPath(const std::string& path)
{
    const size_t root = PathRootLength(path);
    size_t end = path.size();
    while (end > root && IsPathSeparator(path[end - 1])) --end;
    // Only the root is left once trailing separators are stripped; "/a" gives "/", and a single
    // relative part gives "".
    if (end == root) return path.substr(0, root);
    while (end > root && !IsPathSeparator(path[end - 1])) --end;
    while (end > root && IsPathSeparator(path[end - 1])) --end;
    // "/a/b/" gives "/a": the trailing '/' goes first, then "b", then the '/' before it.
    return path.substr(0, end);
}

std::string FileNameOf(const std::string& path)
{
    const size_t root = PathRootLength(path);
    // The scan stops at the root, so "C:x" gives "x" and "/" gives "".
    size_t start = path.size();
    while (start > root && !IsPathSeparator(path[start - 1])) --start;
    return path.substr(start);
}

std::string NormalPath(const std::string& path)
{
    if (path.empty()) return path;
    const std::string root = NormalRoot(path);
    std::vector<std::string> parts;
    for (std::string& part : PartsAfterRoot(path)) {
        if (part == ".") continue;
        // A ".." cancels the part before it unless that part is itself a "..". For example,
        // "a/../../b" becomes "../b": the first ".." removes "a", and the second is kept.
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
        } else if (part == ".." && !root.empty()) {
            continue;  // nothing above the root
        } else {
            parts.push_back(std::move(part));
        }
    }
    std::string normal = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        // Separators go only between parts, so there is none at the end; the root already carries
        // any separator that follows it.
        if (i > 0) normal += kPathSeparator;
        normal += parts[i];
    }
    // A relative path that cancels out entirely, such as "a/..", becomes ".".
    return normal.empty() ? "." : normal;
}

bool IsPathInside(const std::string& root, const std::string& path)
{
    // Roots are compared after NormalRoot, so "//" and "/" match on POSIX; letters are compared as
    // written.
    if (NormalRoot(root) != NormalRoot(path)) return false;
    const std::vector<std::string> rootParts = PartsAfterRoot(root);
    const std::vector<std::string> parts = PartsAfterRoot(path);
    // The same number of parts would mean root itself, which is excluded.
    if (parts.size() <= rootParts.size()) return false;
    for (size_t i = 0; i < rootParts.size(); ++i) {
        // Parts are compared whole, so "/ab/c" is not inside "/a".
        if (parts[i] != rootParts[i]) return false;
    }
    return true;
}

// "." and ".." count as parts here; a bare root gives 0.
size_t PathDepth(const std::string& path) { return PartsAfterRoot(path).size(); }

}  // namespace zki
