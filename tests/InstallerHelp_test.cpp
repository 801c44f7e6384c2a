// /? and /HELP: the text lists every switch and exit code the setup command
// line knows, under a heading in the user's language; the run installs
// nothing, writes the text to the console it was started from, shows it in
// a box unless /S or /PASSIVE says nobody is there, and ends with 0.
#include "programs/installer/InstallerHelp.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "package/SetupCommandLine.h"
#include "programs/installer/Installer.h"
#include "support/FakeInstallerCalls.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

TEST(InstallerHelpText, ListsEverySwitchAndExitCodeInBothLayouts)
{
    // Every switch constant that the setup command line defines. Each one must appear in the text
    // after a space.
    const char* switches[] = {kSilentSwitch,      kPassiveSwitch,  kTargetSwitch,    kLogSwitch,
                              kCurrentUserSwitch, kAllUsersSwitch, kNoRestartSwitch, kAllowDowngradeSwitch,
                              kExtractSwitch,     kHelpSwitch,     kHelpLongSwitch,  kComponentsSwitch,
                              kTasksSwitch,       kLanguageSwitch, kCloseAppsSwitch, kNoRestartAppsSwitch,
                              kRebootOkSwitch,    kJobsSwitch};
    const int codes[] = {kInstallSucceeded,      kInstallFailed,         kInstallUsageError,
                         kInstallFilesInUse,     kInstallDiskFull,       kInstallElevationDeclined,
                         kInstallCancelled,      kInstallAlreadyRunning, kInstallWindowsUnsupported,
                         kInstallNewerInstalled, kInstallRestartNeeded};
    for (const THelpLayout layout : {THelpLayout::Console, THelpLayout::Box}) {
        const std::string text = InstallerHelpText(kInstallerStrings, layout);
        SCOPED_TRACE(text);
        for (const char* name : switches) EXPECT_NE(text.find(std::string(" ") + name), std::string::npos) << name;
        // Each code opens a line of its own under the exit codes' heading.
        const std::string codesPart = text.substr(text.find("Exit codes:\n"));
        for (const int code : codes)
            EXPECT_NE(codesPart.find("\n  " + std::to_string(code) + (layout == THelpLayout::Box ? " - " : " ")),
                      std::string::npos)
                << code;
    }
    // The console's columns line up: every description of the switches starts at one column.
    const std::string console = InstallerHelpText(kInstallerStrings, THelpLayout::Console);
    const size_t silent = console.find("  /S ");
    const size_t passive = console.find("  /PASSIVE ");
    ASSERT_NE(silent, std::string::npos);
    ASSERT_NE(passive, std::string::npos);
    // "  /S" is 4 characters long and "  /PASSIVE" is 10. Skipping the spaces after each gives
    // where its description starts, measured from the start of the line. Equal offsets mean the
    // two descriptions start in the same column.
    EXPECT_EQ(console.find_first_not_of(' ', silent + 4) - silent,
              console.find_first_not_of(' ', passive + 10) - passive);
}

TEST(InstallerHelpText, TheHeadingsAreTheLanguagesAndTheSwitchesStayAsTyped)
{
    const std::string english = InstallerHelpText(kInstallerStrings, THelpLayout::Console);
    for (const char* language : {"de", "fr", "es", "ja", "zh"}) {
        SCOPED_TRACE(language);
        const TInstallerStrings& strings = InstallerStringsFor(language);
        const std::string text = InstallerHelpText(strings, THelpLayout::Console);
        // rfind from position 0 returns 0 only when the text begins with the heading.
        EXPECT_EQ(text.rfind(strings.HelpHeading, 0), 0u);
        EXPECT_NE(text.find(std::string("\n") + strings.HelpExitCodes + "\n"), std::string::npos);
        // The heading must differ from the English one, or the two checks above would pass for an
        // untranslated text.
        EXPECT_NE(std::string(strings.HelpHeading), kInstallerStrings.HelpHeading);
        // The switch lines are the English ones.
        const auto lines = [](const std::string& all) { return all.substr(all.find("\n  ")); };
        EXPECT_EQ(lines(text).substr(0, lines(text).find("\n", 1)),
                  lines(english).substr(0, lines(english).find("\n", 1)));
    }
}

using InstallerHelp = InstallerRun;

TEST_F(InstallerHelp, ShowsTheSwitchesInstallsNothingAndEndsWithZero)
{
    MakePackage("$SCRATCH/target");
    const struct {
        std::vector<std::string> Switches;
        bool Box;
    } cases[] = {
        {{"/?"}, true},
        {{"/help"}, true},
        {{"/S", "/?"}, false},
        {{"/HELP", "/PASSIVE"}, false},
        {{"/?", "/D=C:\\somewhere else"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Switches.front() + " " + c.Switches.back());
        std::string errors;
        EXPECT_EQ(Install(errors, c.Switches), 0) << errors;
        // The console always gets the console layout, whether or not a box is shown.
        EXPECT_EQ(console_, InstallerHelpText(kInstallerStrings, THelpLayout::Console));
        const std::string box = "[help box] Hello Setup\n" + InstallerHelpText(kInstallerStrings, THelpLayout::Box);
        // The box text is the help box line with the package's setup title, followed by the box
        // layout. Without a box, errors stays empty.
        EXPECT_EQ(errors, c.Box ? box : std::string());
        EXPECT_FALSE(fs::exists(Root() / "target"));
        // The help run leaves ZKI1.tmp in place.
        EXPECT_TRUE(fs::exists(Root() / "ZKI1.tmp")) << "the launcher's file stays for it to remove";
    }
}

TEST_F(InstallerHelp, TheTextIsInTheLanguageAsked)
{
    MakePackage("$SCRATCH/target");
    std::string errors;
    // /LANG=de picks the German strings even with /S. The console text must then begin with the
    // German heading.
    EXPECT_EQ(Install(errors, {"/?", "/LANG=de", "/S"}), 0) << errors;
    EXPECT_EQ(console_.rfind(InstallerStringsFor("de").HelpHeading, 0), 0u) << console_;
}

}  // namespace
