// An environment variable other than PATH's entry as a step of the
// install, in the environment of the install's scope (HKCU\Environment for
// the current user, the machine's Session Manager\Environment for all
// users), written as REG_EXPAND_SZ text as the PATH entry is
// (Registration.h), so that %VAR%s in it stay for Windows to expand.
//
//   set      the value becomes the package's text
//   append   the package's text is added as the last ';' entry (once)
//   prepend  the package's text is added as the first ';' entry (once)
//
// A rollback writes back the text as it was (or deletes a value the step
// made). On uninstall, or when an upgrade drops the item:
//   set      the value goes when it still holds what the install set (a
//            value someone changed since stays); a value that was there
//            before the install is not put back: the install owned it
//   append, prepend  the entry is taken out, the rest kept byte for byte;
//            a value the install made goes when that leaves it empty.
// What was there before the install (the same text set, the entry in the
// list already) is not the install's: it is not recorded, and stays.
// Each change is announced by the caller, once for all of them.
#pragma once

#include <optional>
#include <string>

#include "package/Manifest.h"
#include "platform/InstallerCalls.h"
#include "programs/installer/Placeholders.h"
#include "programs/installer/steps/InstallStep.h"
#include "programs/installer/steps/SystemRecord.h"

namespace zki {

// The registry key of the environment of hive.
const char* EnvironmentKeyFor(TRegistryHive hive);

// The [[environment]] item spec for an install of privileges: its value
// with the placeholders expanded, %VAR% kept. Created is whether the
// variable is missing now. Raises EPlaceholderError, ERegistryError.
TRecordedEnvironment EnvironmentWriteOf(TInstallerCalls& calls, const TEnvironmentSpec& spec, TPrivileges privileges,
                                        const TPlaceholders& placeholders);

// True when item would change nothing now: the value holds its text (set)
// or its entry (append, prepend) already. Raises ERegistryError.
bool EnvironmentHolds(TInstallerCalls& calls, const TRecordedEnvironment& item);

class TEnvironmentStep final : public TInstallStep {
public:
    // calls outlives the step.
    TEnvironmentStep(TInstallerCalls& calls, TRecordedEnvironment item) : calls_(calls), item_(std::move(item)) {}
    // Sets the value, or adds the entry. Raises ERegistryError.
    void Do() override;
    // The value as it was before Do.
    void Undo() override;

private:
    TInstallerCalls& calls_;
    TRecordedEnvironment item_;
    bool changed_ = false;
    std::optional<std::string> before_;
};

// Takes out what item made, by the rules above; true when the value
// changed. Raises ERegistryError.
bool RemoveRecordedEnvironment(TInstallerCalls& calls, const TRecordedEnvironment& item);

}  // namespace zki
