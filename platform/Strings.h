// String helpers with the archive format's own rules, independent of locale.
#pragma once

#include <string>

// 'a'..'z' to 'A'..'Z'; every other byte unchanged.
inline char UpCaseAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Equal length and equal bytes after folding only the letters a to z.
bool SameTextAscii(const std::string& a, const std::string& b);

// The directory part of a path, up to and including its last separator
// (a backslash, or on POSIX hosts also a slash); empty when there is none.
std::string ExtractFilePath(const std::string& path);
