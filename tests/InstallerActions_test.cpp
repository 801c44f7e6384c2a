// What a package declares besides its files, through VXInstall's whole
// runs: the pages, shortcuts, the PATH entry, the program run at the end,
// and the texts in the user's language.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "package/PackageLayout.h"
#include "platform/PathText.h"
#include "programs/installer/InstallStore.h"
#include "programs/installer/Installer.h"
#include "programs/zki/ZkiCommands.h"
#include "support/FakeInstallerCalls.h"
#include "support/ImageFiles.h"

using namespace zki;

namespace fs = std::filesystem;

// A package with a licence, shortcuts, a PATH entry and a program to run:
// the pages show the licence and propose the target, the user picks another
// folder, the shortcuts land in the package's Start menu folder and on the
// desktop pointing at the installed files, PATH gains the entry once (also
// after an upgrade), the last page offers the program, which starts with the
// user's rights; the uninstaller takes the shortcuts and exactly that PATH
// entry away again.
class InstallerActions : public InstallerRun {
public:
    void SetUp() override
    {
        InstallerRun::SetUp();
        Write("license.txt", "Terms: be kind.\n");
        calls_.ProgramsFolder = P("start menu");
        calls_.DesktopFolder = P("desktop");
        fs::create_directories(Root() / "start menu");
        fs::create_directories(Root() / "desktop");
    }
    void MakeActionPackage(const std::vector<std::string>& more = {})
    {
        std::vector<std::string> options = {"--id",
                                            "hello",
                                            "--privileges",
                                            "user",
                                            "--license",
                                            P("license.txt"),
                                            "--shortcut",
                                            "Hello=data/values.csv|--sum \"all\"",
                                            "--shortcut",
                                            "Read me=readme.txt",
                                            "--desktop-shortcut",
                                            "Hello=readme.txt",
                                            "--add-to-path",
                                            "data",
                                            "--run",
                                            "readme.txt"};
        options.insert(options.end(), more.begin(), more.end());
        MakePackage("$SCRATCH/proposed", options);
    }
    std::string UserPath() { return calls_.Registry[{TRegistryHive::CurrentUser, "Environment"}]["Path"]; }
    // The user's PATH value; nothing when there is none.
    std::optional<std::string> UserPathValue()
    {
        return calls_.ReadRegistryText(TRegistryHive::CurrentUser, "Environment", "Path");
    }
};

TEST_F(InstallerActions, PagesShortcutsPathAndRun)
{
    const std::string otherEntries = "C:\\Tools;%USERPROFILE%\\bin;;\"C:\\with space\"";
    calls_.Registry[{TRegistryHive::CurrentUser, "Environment"}]["Path"] = otherEntries;
    registerForUninstall_ = true;
    MakeActionPackage();
    chosenFolder_ = P("chosen");
    leaveRunChecked_ = true;
    std::string errors;
    ASSERT_EQ(Install(errors, {"/LOG=" + P("install.log")}), 0) << errors;

    ASSERT_TRUE(ui_.Pages);
    EXPECT_EQ(ui_.Pages->LicenseText, "Terms: be kind.\n");
    EXPECT_EQ(ui_.Pages->Target, P("proposed"));
    EXPECT_FALSE(ui_.Pages->Upgrade);
    EXPECT_GE(ui_.Pages->NeededBytes, 11000);
    EXPECT_EQ(Read("chosen/readme.txt"), "read me\n");
    EXPECT_FALSE(fs::exists(Root() / "proposed"));

    const fs::path target = Root() / "chosen";
    const std::pair<const char*, std::string> links[] = {
        {"start menu/Hello/Hello.lnk", (target / "data" / "values.csv").string() + "|--sum \"all\""},
        {"start menu/Hello/Read me.lnk", (target / "readme.txt").string() + "|"},
        {"desktop/Hello.lnk", (target / "readme.txt").string() + "|"},
    };
    for (const auto& [link, pointsAt] : links) EXPECT_EQ(Read(link), pointsAt) << link;
    for (const TShortcut& shortcut : calls_.Shortcuts)
        EXPECT_EQ(shortcut.WorkingDirectory, fs::path(shortcut.Target).parent_path().string()) << shortcut.LinkFile;
    EXPECT_EQ(calls_.ShellFolderAllUsers, std::vector<bool>(calls_.ShellFolderAllUsers.size(), false))
        << "a user package makes the user's shortcuts";
    EXPECT_EQ(UserPath(), otherEntries + ";" + (target / "data").string());
    EXPECT_GE(calls_.EnvironmentAnnouncements, 1);

    EXPECT_EQ(ui_.Offer.RunLabel, "&Run Hello");
    EXPECT_EQ(ui_.Offer.Note, "Shortcuts are in the Start menu under Hello.");
    EXPECT_EQ(calls_.UserStarts, (std::vector<std::string> {(target / "readme.txt").string()}));
    const std::string log = Read("install.log");
    for (const std::string& line :
         {"shortcut " + P("start menu/Hello/Hello.lnk"), "added " + (target / "data").string()})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    // Again (the same id): an upgrade where it is; the PATH holds the entry
    // once, and the log says it was there.
    CopyArchive1();
    ASSERT_EQ(Install(errors, {"/LOG=" + P("upgrade.log")}), 0) << errors;
    EXPECT_TRUE(ui_.Pages->Upgrade);
    EXPECT_EQ(ui_.Pages->Target, target.string());
    EXPECT_EQ(UserPath(), otherEntries + ";" + (target / "data").string());
    const std::string upgradeLog = Read("upgrade.log");
    EXPECT_NE(upgradeLog.find((target / "data").string() + " is in the PATH already"), std::string::npos) << upgradeLog;
    EXPECT_EQ(upgradeLog.find("added " + (target / "data").string()), std::string::npos) << upgradeLog;

    std::string uninstallErrors;
    TInstallerEnvironment fromUninstaller = Environment(uninstallErrors);
    fromUninstaller.ProgramPath = (target / "uninstall.exe").string();
    EXPECT_EQ(RunInstaller({"/UNINSTALL", "/S"}, fromUninstaller), 0) << err_;
    for (const auto& [link, pointsAt] : links) EXPECT_FALSE(fs::exists(Root() / link)) << link;
    EXPECT_FALSE(fs::exists(Root() / "start menu" / "Hello"));
    EXPECT_TRUE(fs::exists(Root() / "desktop"));
    EXPECT_EQ(UserPath(), otherEntries) << "the other entries stay byte for byte";
}

// The folder page keeps the folder only for an update of the same package:
// another package installed in the proposed folder leaves the choice open
// (and the install there is refused as before).

// The pages get the publisher's images from archive 1, byte for byte, and
// the welcome page when the package asks for it; a package without them
// gets none.
TEST_F(InstallerActions, PagesGetTheImagesAndTheWelcome)
{
    Write("side.png", BytesOfHex(kSmallPngHex));
    Write("top.bmp", BytesOfHex(kSmallBmpHex));
    MakeActionPackage({"--side-image", P("side.png"), "--header-image", P("top.bmp"), "--welcome"});
    std::string errors;
    ASSERT_EQ(Install(errors), 0) << errors;
    ASSERT_TRUE(ui_.Pages);
    EXPECT_TRUE(ui_.Pages->Welcome);
    EXPECT_EQ(ui_.Pages->SideImage, BytesOfHex(kSmallPngHex));
    EXPECT_EQ(ui_.Pages->HeaderImage, BytesOfHex(kSmallBmpHex));
    EXPECT_EQ(ui_.Pages->LicenseText, "Terms: be kind.\n");

    MakeActionPackage();
    ui_.Pages.reset();
    ASSERT_EQ(Install(errors), 0) << errors;
    ASSERT_TRUE(ui_.Pages);
    EXPECT_FALSE(ui_.Pages->Welcome);
    EXPECT_EQ(ui_.Pages->SideImage, "");
    EXPECT_EQ(ui_.Pages->HeaderImage, "");
}
TEST_F(InstallerActions, OnlyAnUpdateKeepsTheFolder)
{
    MakePackage("$SCRATCH/proposed", {"--id", "other"});
    std::string errors;
    ASSERT_EQ(Install(errors), 0) << errors;
    MakeActionPackage();
    chosenFolder_ = P("elsewhere");
    ASSERT_EQ(Install(errors), 0) << errors;
    ASSERT_TRUE(ui_.Pages);
    EXPECT_EQ(ui_.Pages->Target, P("proposed"));
    EXPECT_FALSE(ui_.Pages->Upgrade) << "the folder holds another package";
    EXPECT_EQ(Read("elsewhere/readme.txt"), "read me\n");
    chosenFolder_.reset();
    fs::remove_all(Root() / "elsewhere");
    MakeActionPackage();
    ASSERT_EQ(Install(errors), 1);
    EXPECT_NE(errors.find("holds another package"), std::string::npos) << errors;

    MakePackage("$SCRATCH/proposed", {"--id", "other"});
    ASSERT_EQ(Install(errors), 0) << errors;
    EXPECT_TRUE(ui_.Pages->Upgrade) << "an update of the package that is there";
}

TEST_F(InstallerActions, SilentInstallsTakeTheDefaultsAndStartNothing)
{
    MakeActionPackage();
    leaveRunChecked_ = true;
    std::string errors;
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
    EXPECT_EQ(Read("proposed/readme.txt"), "read me\n");
    EXPECT_TRUE(ui_.Offer.RunLabel.empty());
    EXPECT_TRUE(calls_.UserStarts.empty());
    EXPECT_TRUE(fs::exists(Root() / "start menu" / "Hello" / "Hello.lnk"));
    EXPECT_EQ(UserPath(), (Root() / "proposed" / "data").string());
}

TEST_F(InstallerActions, CancelOnThePagesInstallsNothing)
{
    MakeActionPackage();
    cancelPages_ = true;
    std::string errors;
    EXPECT_EQ(Install(errors), 1602) << errors;
    EXPECT_FALSE(fs::exists(Root() / "proposed"));
    EXPECT_TRUE(calls_.Shortcuts.empty());
    EXPECT_TRUE(calls_.Registry.empty());
}

// A shortcut that cannot be made undoes the whole install: the files, the
// shortcuts made before it, the PATH entry.
TEST_F(InstallerActions, AShortcutThatFailsTakesTheInstallBack)
{
    registerForUninstall_ = true;
    MakeActionPackage();
    calls_.FailingShortcut = "Read me.lnk";
    std::string errors;
    EXPECT_EQ(Install(errors, {"/S"}), 1) << errors;
    EXPECT_NE(errors.find("Read me.lnk: access denied"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(Root() / "proposed" / "readme.txt"));
    EXPECT_FALSE(fs::exists(Root() / "start menu" / "Hello"));
    EXPECT_EQ(UserPath(), "");
    EXPECT_TRUE(calls_.Writes.empty() || calls_.Writes.back().Key == "Environment")
        << "no entry in the list of installed programs";
    EXPECT_EQ(calls_.Registry.count(
                  {TRegistryHive::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\hello"}),
              0u);
}

// An upgrade whose new version names fewer shortcuts and another PATH entry
// takes the old ones away.
TEST_F(InstallerActions, AnUpgradeRemovesWhatTheNewVersionNoLongerNames)
{
    MakeActionPackage();
    std::string errors;
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
    MakePackage("$SCRATCH/proposed",
                {"--id", "hello", "--privileges", "user", "--shortcut", "Hello=readme.txt", "--add-to-path", "."});
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
    EXPECT_TRUE(fs::exists(Root() / "start menu" / "Hello" / "Hello.lnk"));
    EXPECT_FALSE(fs::exists(Root() / "start menu" / "Hello" / "Read me.lnk"));
    EXPECT_FALSE(fs::exists(Root() / "desktop" / "Hello.lnk"));
    EXPECT_EQ(UserPath(), (Root() / "proposed").string());
}

// The PATH value an install made (there was none) goes with the install's
// last entry, at the uninstall or at an upgrade that drops the entry; one
// the user had before stays, empty or not, and so does one that the user
// gave entries of their own, and one whose making no record says.
TEST_F(InstallerActions, APathValueTheInstallMadeGoesWithItsLastEntry)
{
    enum class TBetween { Nothing, Upgrade, UpgradeWithoutPath, UserAddsEntry, RecordFromBefore };
    struct TCase {
        const char* Name;
        std::optional<std::string> Before;  // the PATH value before the install; nothing: none
        TBetween Between;                   // what happens between the install and the uninstall
        std::optional<std::string> After;   // the PATH value after the uninstall
    };
    const std::string tools = "C:\\Tools";
    const TCase cases[] = {
        {"no value before", std::nullopt, TBetween::Nothing, std::nullopt},
        {"no value before, upgraded", std::nullopt, TBetween::Upgrade, std::nullopt},
        {"no value before, upgraded to a version without the entry", std::nullopt, TBetween::UpgradeWithoutPath,
         std::nullopt},
        {"no value before, the user added an entry", std::nullopt, TBetween::UserAddsEntry, tools},
        {"no value before, a record written before the installer kept that", std::nullopt, TBetween::RecordFromBefore,
         ""},
        {"an empty value before", "", TBetween::Nothing, ""},
        {"an empty value before, upgraded", "", TBetween::Upgrade, ""},
        {"an empty value before, upgraded to a version without the entry", "", TBetween::UpgradeWithoutPath, ""},
        {"other entries before", tools, TBetween::Nothing, tools},
    };
    const std::string entry = (Root() / "proposed" / "data").string();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        calls_.Registry.clear();
        fs::remove_all(Root() / "proposed");
        fs::remove_all(Root() / "store");
        fs::remove(Root() / "install.log");  // a log is written only where none is
        fs::remove(Root() / "uninstall.log");
        if (c.Before) calls_.Registry[{TRegistryHive::CurrentUser, "Environment"}]["Path"] = *c.Before;
        MakeActionPackage();
        std::string errors;
        ASSERT_EQ(Install(errors, {"/S", "/LOG=" + P("install.log")}), 0) << errors;
        EXPECT_EQ(UserPathValue(), c.Before && !c.Before->empty() ? *c.Before + ";" + entry : entry);
        const bool made = !c.Before;
        EXPECT_EQ(Read("install.log").find("added " + entry + " to the PATH (a new PATH value") != std::string::npos,
                  made)
            << Read("install.log");

        switch (c.Between) {
        case TBetween::Nothing: break;
        case TBetween::Upgrade:
            CopyArchive1();
            ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
            break;
        case TBetween::UpgradeWithoutPath:
            MakePackage("$SCRATCH/proposed", {"--id", "hello", "--privileges", "user"});
            ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
            EXPECT_EQ(UserPathValue(), c.After) << "the upgrade takes the entry out";
            break;
        case TBetween::UserAddsEntry:
            calls_.Registry[{TRegistryHive::CurrentUser, "Environment"}]["Path"] = entry + ";" + tools;
            break;
        case TBetween::RecordFromBefore: {
            // The location record as installers that did not record the
            // PATH value's making wrote it.
            std::string location = ReadRecord("proposed", kLocationRecordName);
            const size_t line = location.find("path-created=");
            ASSERT_NE(line, std::string::npos) << location;
            location.erase(line, location.find('\n', line) + 1 - line);
            Write(RecordFile("proposed", kLocationRecordName), location);
            break;
        }
        }

        ASSERT_EQ(Run({"--uninstall", P("proposed"), "/S", "/LOG=" + P("uninstall.log")}, errors), 0) << errors;
        EXPECT_EQ(UserPathValue(), c.After);
        const bool deleted = c.Between != TBetween::UpgradeWithoutPath && !c.After;
        EXPECT_EQ(Read("uninstall.log").find("and the PATH value, which the install had made") != std::string::npos,
                  deleted)
            << Read("uninstall.log");
    }
}

// An install that fails after it made the PATH value takes the value back,
// not just its entry; a value the user had is put back as it was.
TEST_F(InstallerActions, AFailedInstallTakesBackThePathValueItMade)
{
    registerForUninstall_ = true;
    calls_.FailingRegistryKey = std::string(kUninstallKeyRoot) + "hello";
    for (const std::optional<std::string>& before : {std::optional<std::string>(), std::optional<std::string>("")}) {
        SCOPED_TRACE(before ? "an empty value before" : "no value before");
        calls_.Registry.clear();
        if (before) calls_.Registry[{TRegistryHive::CurrentUser, "Environment"}]["Path"] = *before;
        MakeActionPackage();
        std::string errors;
        EXPECT_EQ(Install(errors, {"/S"}), 1) << errors;
        EXPECT_NE(errors.find("access denied"), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(Root() / "proposed" / "readme.txt"));
        EXPECT_EQ(UserPathValue(), before);
    }
}

// A licence by language: the page shows the one in the user's language
// (or the one /LANG= asks for), else English, else the first given; a
// single licence is shown to every user.
TEST_F(InstallerActions, TheLicenceComesInTheUsersLanguage)
{
    Write("lizenz.txt", "Bedingungen: freundlich sein.\n");
    Write("licencia.txt", "Condiciones.\n");
    const std::string english = "Terms: be kind.\n", german = "Bedingungen: freundlich sein.\n";
    const struct {
        std::string Table;  // the package file's "license"
        std::string UserLanguage;
        std::vector<std::string> Switches;
        std::string Expected;
    } cases[] = {
        {"{ en = 'license.txt', de = 'lizenz.txt' }", "de", {}, german},
        {"{ en = 'license.txt', de = 'lizenz.txt' }", "de-AT", {}, german},
        {"{ en = 'license.txt', de = 'lizenz.txt' }", "fr", {}, english},
        {"{ en = 'license.txt', de = 'lizenz.txt' }", "", {}, english},
        {"{ en = 'license.txt', de = 'lizenz.txt' }", "fr", {"/LANG=de"}, german},
        {"{ de = 'lizenz.txt', es = 'licencia.txt' }", "fr", {}, german},
        {"{ de = 'lizenz.txt', es = 'licencia.txt' }", "es", {}, "Condiciones.\n"},
        {"'license.txt'", "de", {}, english},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Table + " " + c.UserLanguage);
        Write("lic.toml", "license = " + c.Table + "\n");
        MakePackage("$SCRATCH/proposed", {"--config", P("lic.toml")});
        calls_.Language = c.UserLanguage;
        fs::remove_all(Root() / "proposed");
        std::string errors;
        ASSERT_EQ(Install(errors, c.Switches), 0) << errors;
        ASSERT_TRUE(ui_.Pages);
        EXPECT_EQ(ui_.Pages->LicenseText, c.Expected);
    }
}

TEST_F(InstallerActions, TextsComeInTheUsersLanguageOrTheOneAsked)
{
    MakeActionPackage();
    std::string errors;
    const struct {
        std::string UserLanguage;
        std::vector<std::string> Switches;
        std::string Expected;
    } cases[] = {
        {"", {}, "en"}, {"fr", {}, "fr"}, {"pt", {}, "en"}, {"fr", {"/LANG=de"}, "de"}, {"", {"/LANG=ZH"}, "zh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.UserLanguage + " " + (c.Switches.empty() ? "" : c.Switches[0]));
        calls_.Language = c.UserLanguage;
        fs::remove_all(Root() / "proposed");
        CopyArchive1();
        std::vector<std::string> switches = c.Switches;
        switches.push_back("/S");
        ASSERT_EQ(Install(errors, switches), 0) << errors;
        EXPECT_EQ(ui_.Strings, FindInstallerStrings(c.Expected));
    }
    CopyArchive1();
    EXPECT_EQ(Install(errors, {"/LANG=xx", "/S"}), 2);
    EXPECT_NE(errors.find("/LANG="), std::string::npos) << errors;
}
