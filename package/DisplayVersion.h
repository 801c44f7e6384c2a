// The order of two DisplayVersion texts, as the installer decides whether
// an install would replace a newer version and zki may check what a
// package declares.
//
// A version is read as a row of parts: each run of digits is a number, each
// run of other characters (letters and the like) is text, and '.', '-',
// '_', '+' and spaces only separate them. Two rows are compared part by
// part: numbers by their value (of any length, leading zeros ignored), text
// by its letters without regard to ASCII case, and a number comes after
// text, so that "2.0-beta" and "2.0rc1" come before "2.0". A missing part
// counts as the number 0: "1.2" is "1.2.0".
#pragma once

#include <string>

namespace zki {

// Below 0 when a is older than b, 0 when the two are the same version
// (written alike or not: "1.2" and "1.02.0"), above 0 when a is newer.
int CompareDisplayVersions(const std::string& a, const std::string& b);

}  // namespace zki
