// A registry value as a step of the install: written inside the install's
// transaction, put back as it was on a rollback, removed by the record on
// uninstall or when an upgrade no longer names it. File types and
// protocols (Associations.h) are values of this kind too.
//
// Doing the step notes first the value as it was (its type and data, or
// that it was missing) and which keys of its path were missing; the undo
// writes that value back (or deletes the one written) and deletes again,
// deepest first, the keys the write made, when they are empty.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "package/Manifest.h"
#include "platform/InstallerCalls.h"
#include "programs/installer/Placeholders.h"
#include "programs/installer/steps/InstallStep.h"
#include "programs/installer/steps/SystemRecord.h"

namespace zki {

// One value to write, resolved for this system.
struct TRegistryWrite {
    TRecordedValue Where;  // hive, view, key, name, and how it goes again
    TRegistryData Data;
    bool Keep = false;  // stays on uninstall: the record leaves it out
};

// "HKCU\KEY\NAME" ("(default)" for the default value), and "HKCU\KEY", for
// the log and for messages.
std::string ValueText(const TRecordedValue& value);
std::string KeyText(const TRecordedKey& key);

// The hive a root stands for in an install of privileges (Admin or User,
// the scope chosen): HKA is the machine's for an admin install.
TRegistryHive HiveFor(TRegistryRoot root, TPrivileges privileges);

// The [[registry]] item spec as written on this system: its value with the
// placeholders expanded (%VAR% kept for Expand, which Windows expands when
// it reads it; expanded now for String and Multi), numbers and hex read as
// the manifest's readers check them. Raises EInvalidManifest (naming the
// value) or EPlaceholderError.
TRegistryWrite RegistryWriteOf(const TRegistrySpec& spec, TPrivileges privileges, const TPlaceholders& placeholders);

// The keys of key (those above it, then key itself) that are not there
// in hive and view, outermost first.
std::vector<std::string> MissingKeys(TInstallerCalls& calls, TRegistryHive hive, TRegistryView view,
                                     const std::string& key);

class TRegistryStep final : public TInstallStep {
public:
    // calls outlives the step.
    TRegistryStep(TInstallerCalls& calls, TRegistryWrite write) : calls_(calls), write_(std::move(write)) {}
    // Writes the value (its keys made as needed). Raises ERegistryError,
    // the keys it made removed again.
    void Do() override;
    // The value as it was, the keys Do made gone when empty.
    void Undo() override;

    const TRegistryWrite& Write() const { return write_; }

private:
    void RemoveMadeKeys();

    TInstallerCalls& calls_;
    TRegistryWrite write_;
    std::optional<TRegistryData> before_;
    std::vector<std::string> made_;  // outermost first
};

// Removes value as its rule says (IfUnchanged: only while it holds the
// text written, letters A-Z folded). True when it went; false when it was
// not there or (IfUnchanged) holds something else now. Raises
// ERegistryError when it is there and cannot be read or deleted.
bool RemoveRecordedValue(TInstallerCalls& calls, const TRecordedValue& value);

// Deletes each of keys that is empty, deepest first (so a key whose only
// subkeys were made by the install goes with them); returns those deleted.
std::vector<TRecordedKey> RemoveEmptyKeys(TInstallerCalls& calls, std::vector<TRecordedKey> keys);

}  // namespace zki
