// What a package's setup program accepts and answers: the switches the
// installer takes from the package's command line and the exit codes it
// ends with. The installer implements them; zki writes them into the
// manifests package managers read, so the two never drift apart.
#pragma once

namespace zki {

// Switches a user, a deployment tool or a package manager passes.
constexpr const char* kSilentSwitch = "/S";         // no window, no question
constexpr const char* kPassiveSwitch = "/PASSIVE";  // the progress window only, no question
constexpr const char* kTargetSwitch = "/D=";        // the install folder: the rest of the line
constexpr const char* kLogSwitch = "/LOG=";         // a plain-text log
constexpr const char* kCurrentUserSwitch = "/CURRENTUSER";
constexpr const char* kAllUsersSwitch = "/ALLUSERS";
constexpr const char* kNoRestartSwitch = "/NORESTART";  // accepted: the installer never restarts Windows
constexpr const char* kAllowDowngradeSwitch = "/ALLOWDOWNGRADE";
constexpr const char* kExtractSwitch = "/EXTRACT=";  // unpack the files into a folder, install nothing
constexpr const char* kHelpSwitch = "/?";
constexpr const char* kHelpLongSwitch = "/HELP";

// Exit codes. The values follow the system's error codes of the same
// meaning where there is one, so that tools that know those read them.
constexpr int kInstallSucceeded = 0;
constexpr int kInstallFailed = 1;                 // anything not named below; the log says what
constexpr int kInstallUsageError = 2;             // the command line was not understood
constexpr int kInstallFilesInUse = 32;            // running programs hold files the install replaces
constexpr int kInstallDiskFull = 112;             // not enough space on the target's drive
constexpr int kInstallElevationDeclined = 1223;   // the user declined the elevation prompt
constexpr int kInstallCancelled = 1602;           // the user cancelled
constexpr int kInstallAlreadyRunning = 1618;      // another install of the same package is running
constexpr int kInstallWindowsUnsupported = 1633;  // this Windows version is outside the package's bounds
constexpr int kInstallNewerInstalled = 1638;      // a newer version is installed (see /ALLOWDOWNGRADE)
constexpr int kInstallRestartNeeded = 3010;       // installed; Windows must restart to finish

}  // namespace zki
