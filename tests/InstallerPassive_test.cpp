// /PASSIVE through VXInstall's whole runs against the fake system: the
// progress reaches the user, nothing else does. A fake user who would
// cancel the pages, answer No and leave the "run it now" box checked shows
// that no page, no question and no last page came to them; the install
// takes the defaults or the switches, and a failure shows no message box.
#include <gtest/gtest.h>

#include <filesystem>

#include "programs/installer/Installer.h"
#include "support/FakeInstallerCalls.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

// A user package with a licence, a program to offer at the end and three
// components: core (required), data (by default), docs (unless chosen).
class InstallerPassive : public InstallerRun {
public:
    void SetUp() override
    {
        InstallerRun::SetUp();
        Write("license.txt", "Terms: be kind.\n");
        Write("payload/docs/guide.txt", "guide");
        Write("passive.toml", "id = 'hello'\n"
                              "privileges = 'user'\n"
                              "run = 'readme.txt'\n"
                              "[[components]]\nname = 'core'\nfiles = ['readme.txt']\nrequired = true\n"
                              "[[components]]\nname = 'data'\nfiles = ['data']\n"
                              "[[components]]\nname = 'docs'\nfiles = ['docs']\ndefault = false\n");
        MakePackage("$SCRATCH/target", {"--config", P("passive.toml"), "--license", P("license.txt")});
        // What this user would do, were they asked.
        cancelPages_ = true;
        answers_ = {false};
        leaveRunChecked_ = true;
    }

    // Nothing but the progress came to the user, and no box was shown.
    void ExpectOnlyProgress(const std::string& errors, const std::string& began)
    {
        EXPECT_EQ(uiMode_, TUiMode::Passive);
        EXPECT_FALSE(ui_.Pages) << "no page";
        EXPECT_TRUE(ui_.Asked.empty()) << ui_.Asked.front();
        EXPECT_FALSE(ui_.Finished) << "the end waits for nobody";
        EXPECT_EQ(ui_.Began, began);
        EXPECT_GT(ui_.Reports, 0);
        EXPECT_EQ(errors.find("[box]"), std::string::npos) << errors;
    }
};

TEST_F(InstallerPassive, InstallsTheDefaultsOrWhatTheSwitchesSayWithoutAsking)
{
    const struct {
        const char* What;
        std::vector<std::string> Switches;
        std::vector<const char*> Present, Absent;
    } cases[] = {
        {"the defaults", {"/PASSIVE"}, {"readme.txt", "data/values.csv"}, {"docs/guide.txt"}},
        {"the switches", {"/passive", "/COMPONENTS=docs", "/NORESTART"}, {"readme.txt", "docs/guide.txt"}, {"data"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove_all(Root() / "target");
        fs::remove_all(Root() / "store");
        CopyArchive1();
        std::string errors;
        ASSERT_EQ(Install(errors, c.Switches), 0) << errors;
        ExpectOnlyProgress(errors, "install Hello -> " + P("target"));
        for (const char* file : c.Present) EXPECT_TRUE(fs::exists(Root() / "target" / file)) << file;
        for (const char* file : c.Absent) EXPECT_FALSE(fs::exists(Root() / "target" / file)) << file;
        EXPECT_TRUE(calls_.UserStarts.empty()) << "nobody asked for the program";
    }
}

TEST_F(InstallerPassive, UninstallsWithoutTheQuestion)
{
    std::string errors;
    ASSERT_EQ(Install(errors, {"/PASSIVE"}), 0) << errors;
    ASSERT_EQ(Run({"--uninstall", P("target"), "/PASSIVE"}, errors), 0) << errors;
    ExpectOnlyProgress(errors, "uninstall Hello -> " + P("target"));
    EXPECT_FALSE(fs::exists(Root() / "target"));
}

// A failure ends with its exit code on stderr and in the log, never in a box.
TEST_F(InstallerPassive, FailuresShowNoBox)
{
    const struct {
        const char* What;
        std::vector<std::string> Args;
        int Code;
        const char* Said;
    } cases[] = {
        {"a switch not understood", {"/PASSIVE", "/BOGUS"}, kInstallUsageError, "unknown argument"},
        {"a component the package lacks", {"/PASSIVE", "/COMPONENTS=nothing"}, kInstallUsageError, "nothing"},
        {"a damaged archive", {"/PASSIVE"}, kInstallFailed, "Installation failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.Code == kInstallFailed) Write("ZKI1.tmp", "not an archive");
        std::string errors;
        std::vector<std::string> args = {"/SOURCE=" + P("pkg"), "/DATA=" + P("ZKI1.tmp")};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        EXPECT_EQ(Run(args, errors), c.Code) << errors;
        EXPECT_EQ(errors.find("[box]"), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.Said), std::string::npos) << errors;
    }
}

}  // namespace
