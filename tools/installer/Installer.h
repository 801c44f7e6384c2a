// VXInstall, the reference installer. The launcher starts it with
// "/SOURCE=<package path>" and "/DATA=<archive 1 path>". It reads its
// manifest (package name, target directory) from archive 1, finds archive 2
// in the package through the payload marker, tests every entry of it, then
// installs every entry into the target directory with zki's safe
// extraction, writes the list of installed files there, and removes the
// archive 1 file. Nothing is written when the payload fails its test; a
// file that fails while being written never appears under its final name.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "tools/installer/TargetPath.h"
#include "package/Manifest.h"

// The file, in the target directory, that lists the installed files.
constexpr const char* kInstalledListName = "installed-files.txt";

constexpr int kInstallSucceeded = 0;
constexpr int kInstallFailed = 1;
constexpr int kInstallUsageError = 2;

// An install that cannot go on; the message says what and where.
class EInstallError : public Exception {
public:
    using Exception::Exception;
};

// The installer's command line was not understood.
class EInstallerUsage : public Exception {
public:
    using Exception::Exception;
};

struct TInstallerArguments {
    std::string Source;  // the package file
    std::string Data;    // the temporary copy of archive 1
};

// The two switches from the arguments (program name excluded). A switch is
// "/SOURCE=..." or "/DATA=..." (names in any letter case); an argument may
// hold one switch as it is, or a text of several quoted switches, which is
// split by the Windows command-line rules. Raises EInstallerUsage when a
// switch is missing, repeated, or an argument is something else.
TInstallerArguments ParseInstallerArguments(const std::vector<std::string>& args);

// The manifest entry of the archive 1 file. Raises EInstallError when it is
// missing, or the component's and the manifest's exceptions.
TManifest ReadManifest(const std::string& dataArchive);

struct TInstallReport {
    std::string PackageName;
    std::filesystem::path Target;
    std::vector<std::string> Files;  // entry names, in archive order
    bool DataRemoved = false;
};

// Installs as described at the top. Raises on failure.
TInstallReport Install(const TInstallerArguments& arguments, const TEnvironmentLookup& lookup);

// The program: parses the arguments, installs, reports on out (progress)
// and through showError (failures), and returns the exit code: 0 done,
// 1 the install failed, 2 the command line was not understood.
int RunInstaller(const std::vector<std::string>& args, const TEnvironmentLookup& lookup, std::ostream& out,
                 const std::function<void(const std::string&)>& showError);
