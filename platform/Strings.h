// String helpers with the archive format's own rules, independent of locale.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zki {

// 'a'..'z' to 'A'..'Z'; every other byte unchanged.
inline char UpCaseAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Equal length and equal bytes after folding only the letters a to z.
bool SameTextAscii(const std::string& a, const std::string& b);

// text begins with prefix, letters a to z folded.
bool StartsWithFolded(const std::string& text, const std::string& prefix);

// The directory part of a path, up to and including its last separator
// (a backslash, or on POSIX hosts also a slash); empty when there is none.
std::string ExtractFilePath(const std::string& path);

// The text with every line longer than width characters (UTF-8 code
// points) broken into lines of at most width: after a path separator or a
// space where the line has one, else where it reaches the width. Lines
// that fit stay as they are, so short messages are unchanged.
std::string WrapLongLines(const std::string& text, size_t width);

// The lines of text, split at "\n" with a "\r" before it dropped; empty
// lines included, none after a final line break.
std::vector<std::string> TextLines(const std::string& text);

}  // namespace zki
