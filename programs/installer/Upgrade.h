// What the installer knows of an earlier install of the same package: where
// the system's list of installed programs says it is, what its record in
// the store holds (the list of installed files, the package record), and
// how the two versions compare.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "package/Manifest.h"
#include "platform/InstallerCalls.h"
#include "programs/installer/InstallStore.h"

namespace zki {

// What an install left in its record.
struct TPreviousInstall {
    bool Found = false;                 // the record holds a list of installed files
    std::vector<std::string> Files;     // that list, as written (system separators)
    std::optional<TManifest> Manifest;  // the package record beside it, when it reads
};

// The earlier install that record describes, by its list and its package
// record; nothing Found when there is no list.
TPreviousInstall ReadPreviousInstall(const TInstallRecord& record);

// The InstallLocation that the system's list of installed programs holds
// for the package's identity (in the hive its privileges use), when it is
// an absolute path; nothing otherwise, and on systems without a registry.
std::optional<std::string> RegisteredLocation(TInstallerCalls& calls, const TManifest& manifest);

// The same for the identity packageId in hive.
std::optional<std::string> RegisteredLocationIn(TInstallerCalls& calls, const std::string& packageId,
                                                TRegistryHive hive);

// A line for the log that names both versions: "upgrade of NAME from 1.0
// to 2.0", "downgrade ...", "repair of NAME 2.0" (the same text), or
// "reinstall of NAME from 1.2.3.0 to 1.2.3" where the two are the same
// version written differently or one is not given ("(no version)"). The
// order is CompareDisplayVersions'.
std::string UpgradeText(const TPreviousInstall& previous, const TManifest& manifest);

// The hive a package registers in: the machine's for admin packages.
TRegistryHive HiveOf(TPrivileges privileges);

}  // namespace zki
