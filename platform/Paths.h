// Paths between the program's UTF-8 text and the system.
//
// std::filesystem::path built from a plain std::string takes the text in
// the system's narrow code page, which on Windows loses every character
// outside the user's ANSI page. Paths are therefore made from text, and
// turned back into text, only through the two functions here. On POSIX
// hosts both are byte-for-byte copies.
//
// Windows refuses paths of 260 characters or more in most calls unless
// they carry the "\\?\" prefix; SystemPath adds it where it is needed, and
// is what every file system call on a path the user chose should be given.
#pragma once

#include <filesystem>
#include <string>

namespace zki {

// The path named by UTF-8 text.
std::filesystem::path PathFromText(const std::string& text);

// The UTF-8 text of a path.
std::string TextFromPath(const std::filesystem::path& path);

// Longest absolute path that Windows takes without the prefix.
constexpr size_t kMaxPlainPathLength = 259;

// A Windows path text (UTF-8) as a system call must get it: an absolute
// path longer than 259 UTF-16 units gets the "\\?\" prefix ("\\?\UNC\" for
// a network path), with its slashes turned into backslashes and its "." and
// ".." parts resolved, which the prefix would otherwise keep literally.
// Every other path is returned unchanged.
std::string ExtendedLengthPath(const std::string& windowsPath);

// The path to hand to a file system call: on Windows builds with
// ExtendedLengthPath applied, elsewhere unchanged.
std::filesystem::path SystemPath(const std::filesystem::path& path);

}  // namespace zki
