// VXInstall's command line: the switches the launcher passes on, the user's,
// and those the uninstaller gives the copy of itself that removes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "package/Manifest.h"
#include "package/SetupCommandLine.h"
#include "platform/Exception.h"

namespace zki {

constexpr const char* kSourceSwitch = "/SOURCE=";
constexpr const char* kDataSwitch = "/DATA=";
constexpr const char* kJobsSwitch = "/J=";
constexpr const char* kRebootOkSwitch = "/REBOOTOK";
constexpr const char* kUninstallSwitch = "/UNINSTALL";
constexpr const char* kUninstallOption = "--uninstall";
constexpr const char* kCleanupSwitch = "/CLEANUP=";
constexpr const char* kAfterSwitch = "/AFTER=";
constexpr const char* kLanguageSwitch = "/LANG=";
constexpr const char* kComponentsSwitch = "/COMPONENTS=";
constexpr const char* kTasksSwitch = "/TASKS=";
constexpr const char* kCloseAppsSwitch = "/CLOSEAPPS";
constexpr const char* kNoRestartAppsSwitch = "/NORESTARTAPPS";

// The installer's command line was not understood.
class EInstallerUsage : public Exception {
public:
    using Exception::Exception;
};

enum class TInstallerMode {
    Install,
    Uninstall,
    RemoveUninstaller,  // a copy in the temporary directory deletes the uninstaller once it has ended
    Extract,            // /EXTRACT=DIR: the payload's files into DIR, nothing installed
    Help,               // /? or /HELP: the switches are shown
};

struct TInstallerArguments {
    TInstallerMode Mode = TInstallerMode::Install;
    std::string Source;   // the package file
    std::string Data;     // the temporary copy of archive 1
    bool Silent = false;  // /S
    // /PASSIVE: the progress window, but nobody answers: no page, no
    // question, no message box; the window closes itself at the end.
    bool Passive = false;
    bool AllowDowngrade = false;        // /ALLOWDOWNGRADE: an older version may replace a newer one
    std::string ExtractTo;              // /EXTRACT=: the folder the files go into
    std::optional<std::string> Target;  // /D=
    std::string LogFile;                // /LOG=
    int Jobs = 0;                       // /J=: entries expanded at once; 0: the default
    bool RebootOk = false;              // /REBOOTOK
    std::string Directory;              // uninstall: the installed directory (--uninstall DIR)
    std::string RemoveFile;             // /CLEANUP=: the uninstaller to delete
    uint32_t WaitForProcess = 0;        // /AFTER=: the process to wait for first
    std::string Language;               // /LANG=: the language of the texts; empty: the user's
    // /COMPONENTS= and /TASKS=: exactly these (a comma list, maybe empty);
    // nothing: the defaults, or what the installed version has.
    std::optional<std::vector<std::string>> Components;
    std::optional<std::vector<std::string>> Tasks;
    // /CURRENTUSER or /ALLUSERS (never both): whom the install is for;
    // nothing: the package's default, or the installed version's scope.
    std::optional<TInstallScope> Scope;
    // /CLOSEAPPS: programs that hold files the install replaces are closed
    // without asking; /NORESTARTAPPS: those it closes are not started again.
    bool CloseApps = false;
    bool RestartApps = true;

    // Nobody is there to answer a question or read a message box.
    bool Unattended() const { return Silent || Passive; }
};

// The switches from the arguments (program name excluded). Switch names
// are matched in any letter case; an argument may hold one switch as it
// is, or a text of several quoted switches, which is split by the Windows
// command-line rules. /D= takes the rest of the arguments, joined by
// spaces. Raises EInstallerUsage when a switch is missing, repeated, or an
// argument is something else.
TInstallerArguments ParseInstallerArguments(const std::vector<std::string>& args);

}  // namespace zki
