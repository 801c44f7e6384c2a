// The modes of one run of the installer (install, uninstall, removal of the
// uninstaller, extraction), each in a file of its own, and what ends a run early.
#pragma once

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "programs/installer/InstallLog.h"
#include "programs/installer/Installer.h"

namespace zki {

// The user asked to stop.
class EInstallCancelled : public Exception {
public:
    EInstallCancelled() : Exception("cancelled") {}
};

int RunInstall(const TInstallerArguments& arguments, const std::vector<std::string>& args,
               const TInstallerEnvironment& environment, TInstallLog& log, const TInstallerStrings& strings);
int RunUninstall(const TInstallerArguments& arguments, const std::vector<std::string>& args,
                 const TInstallerEnvironment& environment, TInstallLog& log, const TInstallerStrings& strings);
int RunRemoveUninstaller(const TInstallerArguments& arguments, const TInstallerEnvironment& environment);
// /? and /HELP (InstallerHelp.h): the help text on the console, and in a
// message box unless nobody is there to close it; installs nothing, 0.
int RunHelp(const TInstallerArguments& arguments, const TInstallerEnvironment& environment,
            const TInstallerStrings& strings);
// /EXTRACT=DIR (Extract.h): 0 written, 1 failed (the message names the
// package and the entry), 2 DIR not a full path, 32 files in DIR that
// running programs hold, 112 not enough space, 1602 cancelled.
int RunExtract(const TInstallerArguments& arguments, const TInstallerEnvironment& environment, TInstallLog& log,
               const TInstallerStrings& strings);

}  // namespace zki
