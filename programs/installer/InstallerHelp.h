// What /? and /HELP show: the switches a user passes to a package, a line
// each, and the exit codes it ends with, both taken from
// package/SetupCommandLine.h, under a heading in the user's language. The
// switch lines stay in English, as they are typed.
#pragma once

#include <string>

#include "programs/installer/InstallerStrings.h"

namespace zki {

// How the lines are laid out: columns of spaces for a console (a font of
// fixed width), " - " after each switch for a message box.
enum class THelpLayout { Console, Box };

// The help text in the words of strings: the heading, the switches, the
// exit codes; lines end with '\n'.
std::string InstallerHelpText(const TInstallerStrings& strings, THelpLayout layout);

}  // namespace zki
