// VXInstall, the reference installer. The launcher starts it with
// "/SOURCE=<package path>" and "/DATA=<archive 1 path>", followed by the
// arguments the package was started with:
//
//   /S          silent: no window and no message box; the exit code tells
//   /PASSIVE    the progress window alone: no page, no question, no
//               message box; it closes itself at the end (codes as /S)
//   /? /HELP    the switches and exit codes (HelpText.h), exit code 0
//   /D=DIR      install into DIR (the rest of the command line, unquoted)
//   /LOG=FILE   write a plain-text log of the install
//   /J=N        expand up to N entries at once (default: the processor
//               count, at most 4)
//   /REBOOTOK   packages that install with administrator rights: files
//               that programs hold are replaced at the next start of
//               Windows, and the exit code is 3010
//   /COMPONENTS=a,b  /TASKS=a,b
//               exactly these components (the required ones always) and
//               tasks; without them the defaults, or what the installed
//               version chose (Choices.h)
//   /CLOSEAPPS  programs that hold files the install replaces are closed
//               through the Restart Manager without asking (also under
//               /S), and those that registered for it are started again
//               once the install is done
//   /NORESTARTAPPS  with /CLOSEAPPS (or the "close them" answer): the
//               programs closed stay closed
//   /EXTRACT=DIR  the payload's files into DIR and nothing else: no
//               elevation, no program run, nothing registered (Extract.h)
//
// It reads its manifest (package name, target directory, privileges) from
// archive 1, has the package file started again through the elevation
// prompt when the package needs rights it lacks, finds archive 2 in the
// package through the payload marker, and installs it: every entry is
// expanded and verified under a temporary name beside its place first, and
// only when all are good are they renamed into place, so a damaged payload
// or a cancel leaves the target as it was. The list of installed files and
// the package record go into the install's record outside the target
// (InstallStore.h) in the same change; on Windows it copies itself to
// uninstall.exe, registers the package in the system's list of installed
// programs, and removes the archive 1 file. An admin install goes only into
// a folder that only administrators can change, and follows no link.
//
// "uninstall.exe /UNINSTALL [/S]" (on POSIX hosts "VXInstall --uninstall
// DIR") removes exactly the listed files, the directories that became
// empty, the registration and the uninstaller itself; nothing outside the
// installed directory is touched, whatever the list holds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "package/Manifest.h"
#include "package/SetupCommandLine.h"
#include "platform/Exception.h"
#include "platform/InstallerCalls.h"
#include "programs/installer/InstallStore.h"
#include "programs/installer/InstallUi.h"
#include "programs/installer/InstallerArguments.h"
#include "programs/installer/Registration.h"
#include "programs/installer/TargetPath.h"
#include "programs/installer/Upgrade.h"

namespace zki {

// The uninstaller, in the target directory on Windows: a copy of this
// program (signed as the package's installer is).
constexpr const char* kUninstallerName = "uninstall.exe";

// An install that cannot go on; the message says what and where.
class EInstallError : public Exception {
public:
    using Exception::Exception;
};

// An install refused for a reason a package manager acts on: the run ends
// with the exit code of that reason (package/SetupCommandLine.h), not the
// plain failure's. Each reason is a class of its own below.
class EInstallRefused : public EInstallError {
public:
    EInstallRefused(std::string message, int exitCode) : EInstallError(std::move(message)), exitCode_(exitCode) {}
    int ExitCode() const { return exitCode_; }

private:
    int exitCode_;
};

// Running programs hold files the install replaces, and nobody is there
// to close them (no /CLOSEAPPS).
class EFilesInUse : public EInstallRefused {
public:
    explicit EFilesInUse(std::string message) : EInstallRefused(std::move(message), kInstallFilesInUse) {}
};

// The target's drive has not the room the files need, or filled up.
class EDiskFull : public EInstallRefused {
public:
    explicit EDiskFull(std::string message) : EInstallRefused(std::move(message), kInstallDiskFull) {}
};

// Another run of the installer holds the package's lock.
class EAnotherInstallRunning : public EInstallRefused {
public:
    explicit EAnotherInstallRunning(std::string message) : EInstallRefused(std::move(message), kInstallAlreadyRunning)
    {
    }
};

// The install would replace a newer version of the package, and neither
// /ALLOWDOWNGRADE nor the user agreed.
class ENewerVersionInstalled : public EInstallRefused {
public:
    explicit ENewerVersionInstalled(std::string message) : EInstallRefused(std::move(message), kInstallNewerInstalled)
    {
    }
};

// The bytes of the entry name (letters a to z folded) of archiveFile, which
// must hold it, expanded and verified. Raises EInstallError when it is
// missing or claims more than maxSize bytes (what names the kind of text in
// the message), or the component's exceptions.
std::string ReadArchiveEntry(const std::string& archiveFile, const std::string& name, int32_t maxSize,
                             const char* what);

// The manifest entry of the archive 1 file. Raises EInstallError when it is
// missing, or the component's and the manifest's exceptions.
TManifest ReadManifest(const std::string& dataArchive);

// The language the run's texts are in, its own and the package's (the
// licence, the descriptions of components and tasks, through PickText):
// the one /LANG= asks for, else the user's.
std::string TextLanguage(const TInstallerArguments& arguments, TInstallerCalls& calls);

// What the installer needs of the world around it.
struct TInstallerEnvironment {
    TEnvironmentLookup Lookup;
    TInstallerCalls* Calls = nullptr;
    std::string ProgramPath;  // the installer's own file
    // The stores of install records (InstallStore.h): the machine's, which
    // only administrators can change, and the user's own.
    std::string MachineStore;
    std::string UserStore;
    // Where an elevated run makes its own folders for programs it starts
    // (the Windows directory's Temp, which users cannot rename in); and
    // where a run that is not elevated makes them (the user's temporary
    // directory).
    std::string ElevatedTemp;
    std::string UserTemp;
    bool RegisterForUninstall = false;  // Windows: uninstall.exe and the registry entry
    // What the user sees, as much as mode says (UiModeOf); packageFile
    // (empty when there is none) lends the window its icon.
    std::function<std::unique_ptr<TInstallUi>(TUiMode mode, const std::string& packageFile,
                                              const TInstallerStrings& strings)>
        MakeUi;
    // A message box for what happens before there is anything else to show
    // it in (a command line not understood); never called under /S or
    // /PASSIVE.
    std::function<void(const std::string&)> ShowError;
    TTextWriter Err;  // every failure, also under /S (stderr)
    // The switches and exit codes of /? and /HELP: a message box with an
    // information icon (caption, text), never called under /S or /PASSIVE;
    // and the console the package was started from, when there is one.
    std::function<void(const std::string& caption, const std::string& text)> ShowHelp;
    TTextWriter Console;
    // Whether another program holds a file the install replaces (reason:
    // the system's words); empty: IsFileInUse (platform/FileSystem.h).
    std::function<bool(const std::string& file, std::string* reason)> FileInUse;
    // The bytes free on folder's drive (below 0: unknown); empty:
    // FreeSpaceOf (platform/FileSystem.h).
    std::function<int64_t(const std::string& folder)> FreeSpace;
};

// How much a run with arguments shows: nothing under /S, the progress
// alone under /PASSIVE, else everything.
TUiMode UiModeOf(const TInstallerArguments& arguments);

// The program: parses the arguments, runs the mode they ask for and
// returns the exit code: 0 done, 1 failed, 2 command line not understood,
// 1223 elevation declined, 1602 cancelled, 3010 done once Windows restarts.
// The bytes free on the drive that holds folder (environment.FreeSpace, or
// the system's); -1 when nobody says.
int64_t FreeSpaceFor(const TInstallerEnvironment& environment, const std::string& folder);

int RunInstaller(const std::vector<std::string>& args, const TInstallerEnvironment& environment);

}  // namespace zki
