// The programs a package runs before its files are installed
// ([[prerequisites]]: a runtime's redistributable, say). Each is an entry of
// archive 2 that is packed but never installed: for each chosen one whose
// skip-if probe does not find its registry value, the entry is expanded and
// verified into a new folder of the run's own (protected when the run is
// elevated, removed on every way out), run there with the installer's
// rights and waited for. A code outside its success codes, or a program
// that cannot start, stops the install before a file is in place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "package/Manifest.h"
#include "platform/InstallerCalls.h"
#include "programs/installer/InstallLog.h"
#include "programs/installer/InstallUi.h"
#include "programs/installer/Installer.h"

namespace zki {

// The exit code a program gives when it succeeded but Windows must restart
// for its change to take effect (ERROR_SUCCESS_REBOOT_REQUIRED).
constexpr uint32_t kExitRestartNeeded = 3010;

// Expands the entry of archive 2 named entry, verified, into folder (new
// and empty); returns the file's path. Raises when it cannot.
using TEntryExpander = std::function<std::string(const std::string& entry, const std::string& folder)>;

// The expander of the archive 2 that lies at offset (size bytes) in the
// package file: a walk of its own over it, each call. Raises
// EInstallError naming the package and the entry when the entry is missing
// or does not expand as recorded.
TEntryExpander Archive2Expander(const std::string& package, int64_t offset, int64_t size);

// True when code is one of codes, or codes is empty and code is 0.
bool IsSuccessCode(uint32_t code, const std::vector<uint32_t>& codes);

// An exit code as a message shows it: decimal, and for codes above
// 0x7FFFFFFF (the system's failure codes) also in hex, "3221225477
// (0xC0000005)".
std::string ExitCodeText(uint32_t code);

// A new folder of the run's own (MakeRunFolder) for a program it runs,
// removed with all it holds (links as links) when the object goes.
class TProgramRunFolder {
public:
    explicit TProgramRunFolder(const TInstallerEnvironment& environment);
    TProgramRunFolder(const TProgramRunFolder&) = delete;
    TProgramRunFolder& operator=(const TProgramRunFolder&) = delete;
    ~TProgramRunFolder();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// True when probe finds its value (its key, when Name is empty), in the
// hive of its root for an install of privileges. A value there that cannot
// be read counts as found. HKA is the machine's hive for admin installs,
// the user's for the others.
bool ProbeFinds(const TRegistryProbe& probe, TPrivileges privileges, TInstallerCalls& calls);

// What running the prerequisites came to.
struct TPrerequisitesRun {
    int Ran = 0;                 // programs run
    bool RestartNeeded = false;  // one ended with kExitRestartNeeded, which it may
};

// Runs the prerequisites of manifest that its choice makes and whose probe
// finds nothing, in order: each expanded by expand into a folder of
// MakeRunFolder's, its arguments with the placeholders expanded ({app}
// target, {tmp} that folder, %VAR% now), its description on the progress
// line and in the log with its code. Raises EInstallError (strings'
// PrerequisiteFailed or PrerequisiteNotStarted) when one fails, and the
// exceptions of expand, MakeRunFolder and ExpandPlaceholders; each folder
// is removed again before it returns or raises.
TPrerequisitesRun RunPrerequisites(const TManifest& manifest, const std::string& target, const TEntryExpander& expand,
                                   const TInstallerEnvironment& environment, TInstallUi& ui, TInstallLog& log,
                                   const TInstallerStrings& strings);

}  // namespace zki
