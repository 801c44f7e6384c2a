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

namespace zki {

std::vector<std::string> SplitCommandLine(const std::string& text);

// The arguments of a whole command line, the program name left out. The
// program name follows its own rule: quoted, it runs to the next double
// quote; otherwise to the first blank.
std::vector<std::string> CommandLineArguments(const std::string& commandLine);

// One argument enclosed in double quotes so that SplitCommandLine gives it
// back unchanged: quotes inside are escaped with a backslash, and the
// backslashes before a quote (or before the closing one) are doubled.
std::string QuoteArgument(const std::string& argument);

}  // namespace zki
