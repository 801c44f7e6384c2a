// Starting a program through the elevation prompt, and the folders of a
// run's own for the programs it starts.
#pragma once

#include <string>
#include <vector>

#include "programs/installer/InstallLog.h"
#include "programs/installer/Installer.h"

namespace zki {

// program (the package file, or the installed uninstaller: never a copy
// in a folder the user can change), started through the elevation prompt
// with args; its exit code, or 1223 when the user declined.
int RunElevatedAgain(const std::string& program, const std::vector<std::string>& args,
                     const TInstallerEnvironment& environment, TInstallLog& log);

// A new folder of this run's own for a program it starts: in the Windows
// directory's Temp with the protected access list when the run is
// elevated, in the user's temporary directory otherwise; never one that
// existed. Raises EInstallError.
std::string MakeRunFolder(const TInstallerEnvironment& environment);

}  // namespace zki
