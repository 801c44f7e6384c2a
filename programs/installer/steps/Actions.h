// The publisher's own programs that an install runs after its files are in
// place, or an uninstall before it removes anything ([[actions]]): files
// of the payload below the target, run there in the package's order with
// the installer's rights, their window hidden unless the package says not,
// each waited for.
//
// After the install a failure (a code outside the action's success codes,
// or a program that cannot start) raises, and the install is rolled back
// whole: the actions run last inside the transaction, after the registry
// and the other steps, so that their undoing covers what came before.
// Before the uninstall a failure is logged and told in the last message,
// and the removal goes on: a broken action of the publisher's must never
// make a program impossible to remove.
#pragma once

#include <string>
#include <vector>

#include "package/Manifest.h"
#include "programs/installer/InstallLog.h"
#include "programs/installer/Installer.h"

namespace zki {

// Runs the chosen after-install actions of manifest, installed in target.
// Raises EInstallError naming the action's file and its code (or why it
// did not start), and the exceptions of ExpandPlaceholders.
void RunAfterInstallActions(const TManifest& manifest, const std::string& target,
                            const TInstallerEnvironment& environment, TInstallLog& log);

// One action that failed before an uninstall: its file, and its code (as
// ExitCodeText shows it) or why it did not start.
struct TActionFailure {
    std::string File;
    std::string Why;
};

// Runs the chosen before-uninstall actions of manifest (the installed
// package's record) installed in target, every one whatever the others
// did. Returns those that failed; never raises for a failed action.
std::vector<TActionFailure> RunBeforeUninstallActions(const TManifest& manifest, const std::string& target,
                                                      const TInstallerEnvironment& environment, TInstallLog& log);

}  // namespace zki
