// What an install chooses of a package's components and tasks: from
// /COMPONENTS= and /TASKS= when given, else what the installed version has
// (a component or task it did not know takes its default), else the
// defaults. Required components are always chosen. The choice goes into
// the manifest the install records (TManifest::Chosen), so that the
// shortcuts, the PATH entry and the uninstaller all follow it.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "package/Manifest.h"
#include "programs/installer/InstallerArguments.h"

namespace zki {

// The choice for an install of manifest with arguments, over installed (the
// record of the version installed in the target; nothing for none). Raises
// EInstallerUsage naming a component or task that manifest does not have.
TChoice ResolveChoice(const TManifest& manifest, const TInstallerArguments& arguments,
                      const std::optional<TManifest>& installed);

// manifest with the choice in it, when it has components or tasks; as it is
// otherwise, so that its record stays as it was.
TManifest WithChoice(const TManifest& manifest, const TChoice& choice);

// The entries of archive 2 the install of manifest (with its choice) leaves
// out: those of the components not chosen, and the prerequisites' programs
// (which are run from a folder of their own, never installed).
class TLeftOutEntries {
public:
    explicit TLeftOutEntries(const TManifest& manifest);

    // True when the entry named name (letters a-z folded, either separator) is installed.
    bool Installs(const std::string& name) const;
    bool Empty() const { return leftOut_.empty(); }

private:
    std::set<std::string> leftOut_;  // entry keys: folded, backslashes
};

}  // namespace zki
