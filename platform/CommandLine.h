// Splitting a command-line text into arguments by the Windows rules.
//
// Whitespace (space, tab) outside double quotes separates arguments; a
// double quote opens or closes a quoted part, which may sit inside an
// argument; inside a quoted part two double quotes give one literal quote.
// Backslashes are literal except before a double quote: 2n backslashes and a
// quote give n backslashes and a delimiting quote, 2n+1 give n backslashes
// and a literal quote. A quoted empty text is an empty argument.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> SplitCommandLine(const std::string& text);
