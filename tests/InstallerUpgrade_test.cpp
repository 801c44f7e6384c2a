// The line an upgrade's log opens with: it names the version installed and
// the one replacing it, whatever they are (numbers that order, the same
// number written two ways, text that is no number, or nothing given).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "programs/installer/Upgrade.h"

using namespace zki;

namespace {

TEST(InstallerUpgrade, TheLogNamesTheVersionReplacedAndTheNewOne)
{
    struct TCase {
        std::optional<std::string> Before;  // the installed package's version; nothing: its record does not read
        std::string After;
        std::string Line;
    };
    const TCase cases[] = {
        {"1.0", "2.0", "upgrade of Hello from 1.0 to 2.0"},
        {"1.9", "1.10", "upgrade of Hello from 1.9 to 1.10"},  // by number, not by text
        {"2.0", "1.0", "downgrade of Hello from 2.0 to 1.0"},
        {"1.2.3", "1.2.3", "repair of Hello 1.2.3"},
        // Registered as four numbers by earlier packages, now as written.
        {"1.2.3.0", "1.2.3", "reinstall of Hello from 1.2.3.0 to 1.2.3"},
        {"1.0 beta", "1.0", "upgrade of Hello from 1.0 beta to 1.0"},  // a pre-release comes first
        {"", "2.0", "reinstall of Hello from (no version) to 2.0"},
        {"1.0", "", "reinstall of Hello from 1.0 to (no version)"},
        {"", "", "reinstall of Hello from (no version) to (no version)"},
        {std::nullopt, "2.0", "reinstall of Hello from (a version the installer's record does not tell) to 2.0"},
    };
    for (const TCase& c : cases) {
        TPreviousInstall previous;
        previous.Found = true;
        if (c.Before) {
            previous.Manifest = TManifest();
            previous.Manifest->Name = "Hello";
            previous.Manifest->DisplayVersion = *c.Before;
        }
        TManifest manifest;
        manifest.Name = "Hello";
        manifest.DisplayVersion = c.After;
        EXPECT_EQ(UpgradeText(previous, manifest), c.Line);
    }
}

}  // namespace
