// VXInstall's command line: the switches the launcher passes, /S, /D=, /LOG=,
// /J=, /COMPONENTS=, /TASKS= and the uninstall and clean-up forms; anything incomplete, repeated
// or unknown is a usage error.
#include <gtest/gtest.h>

#include "programs/installer/Installer.h"

using namespace zki;

namespace {

// Covers the order-free, case-free forms of /SOURCE= and /DATA=: quotes wrapped around a whole
// switch are dropped, and one argument holding two quoted switches separated by a space still
// yields both values, spaces inside the paths kept.
TEST(InstallerArguments, AcceptsTheSwitchesAsTheLauncherPassesThem)
{
    struct TCase {
        std::vector<std::string> Args;
        std::string Source;
        std::string Data;
    };
    // The third case passes a single argument, so the parser has to split it at the space between
    // the closing and opening quotes, not at the spaces inside the paths.
    const TCase cases[] = {
        {{"/SOURCE=C:\\My Setup\\pkg.exe", "/DATA=C:\\Temp\\ZKI1.tmp"}, "C:\\My Setup\\pkg.exe", "C:\\Temp\\ZKI1.tmp"},
        {{"/data=/tmp/ZKIab", "/source=/home/u/p q/pkg"}, "/home/u/p q/pkg", "/tmp/ZKIab"},
        {{"\"/SOURCE=C:\\My Setup\\pkg.exe\" \"/DATA=C:\\Temp\\ZKI1.tmp\""},
         "C:\\My Setup\\pkg.exe",
         "C:\\Temp\\ZKI1.tmp"},
        {{"\"/SOURCE=/a b/pkg\"", "\"/DATA=/t/ZKI2\""}, "/a b/pkg", "/t/ZKI2"},
    };
    for (const TCase& c : cases) {
        // Prints the argument list with any failure, so the row that broke can be told apart.
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        const TInstallerArguments parsed = ParseInstallerArguments(c.Args);
        EXPECT_EQ(parsed.Source, c.Source);
        EXPECT_EQ(parsed.Data, c.Data);
    }
}

// Each row throws EInstallerUsage: no arguments, only one of the two required switches, an empty
// value, /SOURCE= given twice, and the unknown /QUIET.
TEST(InstallerArguments, RefusesIncompleteOrUnknownSwitches)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"/SOURCE=a"},
        {"/DATA=b"},
        {"/SOURCE=", "/DATA=b"},
        {"/SOURCE=a", "/DATA=b", "/SOURCE=c"},
        {"/SOURCE=a", "/DATA=b", "/QUIET"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_THROW(ParseInstallerArguments(args), EInstallerUsage);
    }
}

TEST(InstallerArguments, SilentTargetLogAndUninstallSwitches)
{
    struct TCase {
        std::vector<std::string> Args;
        TInstallerMode Mode;
        bool Silent;
        std::optional<std::string> Target;
        std::string Log;
        std::string Directory;
    };
    // Target is empty unless /D= appears, and Directory is filled only by the --uninstall form,
    // which takes the folder as its second argument.
    const TCase cases[] = {
        {{"/SOURCE=a", "/DATA=b", "/S"}, TInstallerMode::Install, true, {}, "", ""},
        // /D= takes the rest of the command line, as installers do.
        {{"/SOURCE=a", "/DATA=b", "/D=C:\\Program", "Files\\My App"},
         TInstallerMode::Install,
         false,
         "C:\\Program Files\\My App",
         "",
         ""},
        {{"/SOURCE=a", "/DATA=b", "/log=C:\\t\\install.log", "/s", "/D=D:\\x /S"},
         TInstallerMode::Install,
         true,
         "D:\\x /S",
         "C:\\t\\install.log",
         ""},
        // Valueless switches standing alone after the folder are switches
        // (package managers append theirs); within the folder they are not.
        {{"/SOURCE=a", "/DATA=b", "/D=C:\\Program", "Files\\/S app", "/ALLUSERS", "/s"},
         TInstallerMode::Install,
         true,
         "C:\\Program Files\\/S app",
         "",
         ""},
        {{"/SOURCE=a", "/DATA=b", "/D=C:\\My", "/S", "App"}, TInstallerMode::Install, false, "C:\\My /S App", "", ""},
        {{"/UNINSTALL", "/S"}, TInstallerMode::Uninstall, true, {}, "", ""},
        {{"/SOURCE=a", "/DATA=b", "/rebootok", "/S"}, TInstallerMode::Install, true, {}, "", ""},
        {{"--uninstall", "/opt/my app"}, TInstallerMode::Uninstall, false, {}, "", "/opt/my app"},
        {{"/CLEANUP=C:\\App\\uninstall.exe", "/AFTER=12"}, TInstallerMode::RemoveUninstaller, false, {}, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        const TInstallerArguments parsed = ParseInstallerArguments(c.Args);
        EXPECT_EQ(parsed.Mode, c.Mode);
        EXPECT_EQ(parsed.Silent, c.Silent);
        EXPECT_EQ(parsed.Target, c.Target);
        EXPECT_EQ(parsed.LogFile, c.Log);
        EXPECT_EQ(parsed.Directory, c.Directory);
        // RebootOk is expected only in the row whose third argument is "/rebootok". The size check
        // comes first because three rows have just two arguments, so reading Args[2] there would
        // go past the end.
        EXPECT_EQ(parsed.RebootOk, c.Args.size() > 2 && c.Args[2] == "/rebootok");
    }
    // What package managers and users pass: /PASSIVE, /NORESTART (taken,
    // nothing to do), /EXTRACT=, and /? or /HELP, which wins over the rest.
    const TInstallerArguments passive = ParseInstallerArguments({"/SOURCE=a", "/DATA=b", "/passive", "/NORESTART"});
    // /PASSIVE makes the run unattended without making it silent, and /NORESTART is accepted
    // without setting anything this test reads.
    EXPECT_TRUE(passive.Passive && passive.Unattended() && !passive.Silent);
    const TInstallerArguments extract = ParseInstallerArguments({"/SOURCE=a", "/DATA=b", "/EXTRACT=C:\\My Files"});
    EXPECT_EQ(extract.Mode, TInstallerMode::Extract);
    EXPECT_EQ(extract.ExtractTo, "C:\\My Files");
    // /BOGUS would be a usage error on its own; putting a help switch after it still gives Help
    // mode, so help is decided before unknown switches are refused.
    for (const char* help : {"/?", "/help", "/HELP"})
        EXPECT_EQ(ParseInstallerArguments({"/SOURCE=a", "/DATA=b", "/BOGUS", help}).Mode, TInstallerMode::Help) << help;
    // The scope switch a package manager appends after the folder counts.
    EXPECT_EQ(ParseInstallerArguments({"/SOURCE=a", "/DATA=b", "/D=C:\\Apps", "/ALLUSERS"}).Scope,
              TInstallScope::AllUsers);
    // Each row is a usage error: an uninstall given an install switch, empty /D=, /LOG= or
    // /EXTRACT=, a repeated /S or /REBOOTOK, --uninstall without a folder, a non-numeric /AFTER=,
    // /S together with /PASSIVE, and /EXTRACT= combined with /D= or /ALLUSERS.
    const std::vector<std::vector<std::string>> bad = {
        {"/UNINSTALL", "/SOURCE=a"},
        {"/SOURCE=a", "/DATA=b", "/D="},
        {"/SOURCE=a", "/DATA=b", "/S", "/S"},
        {"--uninstall"},
        {"/CLEANUP=x", "/AFTER=abc"},
        {"/SOURCE=a", "/DATA=b", "/LOG="},
        {"/SOURCE=a", "/DATA=b", "/REBOOTOK", "/REBOOTOK"},
        {"/SOURCE=a", "/DATA=b", "/S", "/PASSIVE"},
        {"/SOURCE=a", "/DATA=b", "/EXTRACT="},
        {"/SOURCE=a", "/DATA=b", "/EXTRACT=C:\\x", "/D=C:\\y"},
        {"/SOURCE=a", "/DATA=b", "/EXTRACT=C:\\x", "/ALLUSERS"},
    };
    for (const auto& args : bad) EXPECT_THROW(ParseInstallerArguments(args), EInstallerUsage) << args.front();
}

TEST(InstallerArguments, JobsSwitchTakesOneTo256)
{
    // Leaving out /J= gives Jobs 0 rather than a count.
    EXPECT_EQ(ParseInstallerArguments({"/SOURCE=a", "/DATA=b"}).Jobs, 0) << "0 asks for the default";
    EXPECT_EQ(ParseInstallerArguments({"/SOURCE=a", "/DATA=b", "/j=3"}).Jobs, 3);
    EXPECT_EQ(ParseInstallerArguments({"/SOURCE=a", "/DATA=b", "/J=256"}).Jobs, 256);
    // Refused values: empty, the two bounds just outside 1..256, a number too long for a 32-bit
    // integer, trailing letters, and a minus sign.
    for (const char* bad : {"/J=", "/J=0", "/J=257", "/J=99999999999", "/J=2x", "/J=-1"}) {
        EXPECT_THROW(ParseInstallerArguments({"/SOURCE=a", "/DATA=b", bad}), EInstallerUsage) << bad;
    }
    // Repeating /J= is refused even when both copies carry the same value.
    EXPECT_THROW(ParseInstallerArguments({"/SOURCE=a", "/DATA=b", "/J=2", "/J=2"}), EInstallerUsage);
}

// /COMPONENTS= and /TASKS= take a comma list, spaces around the names
// dropped; given empty they choose nothing, left out they leave the choice
// to the package; an install's switches only.
TEST(InstallerArguments, ComponentsAndTasksTakeCommaLists)
{
    using TNames = std::optional<std::vector<std::string>>;
    // The first member of each expected pair is Components and the second is Tasks. std::nullopt
    // means the switch was left out, while an empty vector means it was given with no names; the
    // third row shows the spaces around each name being trimmed.
    const std::pair<std::vector<std::string>, std::pair<TNames, TNames>> cases[] = {
        {{}, {std::nullopt, std::nullopt}},
        {{"/COMPONENTS=core,docs"}, {std::vector<std::string> {"core", "docs"}, std::nullopt}},
        {{"/components= core , docs-de "}, {std::vector<std::string> {"core", "docs-de"}, std::nullopt}},
        {{"/COMPONENTS=", "/TASKS="}, {std::vector<std::string> {}, std::vector<std::string> {}}},
        {{"\"/TASKS=desktop_icon,path\""}, {std::nullopt, std::vector<std::string> {"desktop_icon", "path"}}},
    };
    for (const auto& [switches, expected] : cases) {
        SCOPED_TRACE(::testing::PrintToString(switches));
        // Every row starts from the two required switches, so only the list switches under test
        // differ.
        std::vector<std::string> args = {"/SOURCE=a", "/DATA=b"};
        args.insert(args.end(), switches.begin(), switches.end());
        const TInstallerArguments parsed = ParseInstallerArguments(args);
        EXPECT_EQ(parsed.Components, expected.first);
        EXPECT_EQ(parsed.Tasks, expected.second);
    }
    // Refused: a space inside a name, a trailing comma that leaves an empty name, /TASKS= given
    // twice, and /COMPONENTS= on an uninstall.
    for (const std::vector<std::string>& bad : {
             std::vector<std::string> {"/SOURCE=a", "/DATA=b", "/COMPONENTS=a b"},
             std::vector<std::string> {"/SOURCE=a", "/DATA=b", "/TASKS=a,"},
             std::vector<std::string> {"/SOURCE=a", "/DATA=b", "/TASKS=a", "/TASKS=b"},
             std::vector<std::string> {"/UNINSTALL", "/COMPONENTS=core"},
         }) {
        SCOPED_TRACE(::testing::PrintToString(bad));
        EXPECT_THROW(ParseInstallerArguments(bad), EInstallerUsage);
    }
}

}  // namespace
