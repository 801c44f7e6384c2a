// Files the install replaces that running programs hold, through whole
// installs against the fake system and its Restart Manager: /CLOSEAPPS
// closes them without asking (silent too) and the programs that registered
// start again afterwards unless /NORESTARTAPPS; the question offers to
// close them, retry or cancel; a silent install without /CLOSEAPPS, a
// cancel or programs that will not close change nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "package/Manifest.h"
#include "platform/PathText.h"
#include "programs/installer/Installer.h"
#include "programs/installer/InstallerArguments.h"
#include "support/FakeInstallerCalls.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

// The programs, named in the order of the files they hold (archive order).
constexpr uint32_t kHelloProcess = 100;   // holds readme.txt, registered for a restart
constexpr uint32_t kViewerProcess = 200;  // holds data/values.csv, not registered

class InstallerRunningPrograms : public InstallerRun {
protected:
    // An earlier install of the package, whose readme.txt the user changed
    // (so that a new install would change it back), held by two programs;
    // the fake system and the user fresh.
    void Prepare()
    {
        fs::remove_all(Root() / "target");
        fs::remove_all(Root() / "store");
        calls_ = TFakeInstallerCalls();
        threeWayAnswers_.clear();
        MakePackage("$SCRATCH/target");
        std::string errors;
        ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
        Write("target/readme.txt", "changed by the user");
        CopyArchive1();
        calls_.Holders[NormalPath(P("target/readme.txt"))] = {{kHelloProcess, "Hello", true}};
        calls_.Holders[NormalPath(P("target/data/values.csv"))] = {{kViewerProcess, "Viewer", false}};
    }
    bool Replaced() { return Read("target/readme.txt") == Read("payload/readme.txt"); }
};

TEST_F(InstallerRunningPrograms, CloseAppsClosesThemWithoutAskingAndStartsAgainThoseThatRegistered)
{
    struct TCase {
        std::vector<std::string> Switches;
        std::vector<uint32_t> Restarted;
    };
    const TCase cases[] = {
        {{"/S", "/CLOSEAPPS"}, {kHelloProcess}},
        {{"/CLOSEAPPS"}, {kHelloProcess}},
        {{"/S", "/CLOSEAPPS", "/NORESTARTAPPS"}, {}},
    };
    for (const TCase& c : cases) {
        Prepare();
        SCOPED_TRACE(c.Switches.size());
        std::vector<std::string> switches = c.Switches;
        switches.push_back("/LOG=" + P("install.log"));
        std::string errors;
        EXPECT_EQ(Install(errors, switches), 0) << errors;
        EXPECT_TRUE(Replaced());
        EXPECT_TRUE(ui_.Asked.empty()) << ui_.Asked.front();
        std::vector<uint32_t> closed = calls_.Closed;
        std::sort(closed.begin(), closed.end());
        EXPECT_EQ(closed, (std::vector<uint32_t> {kHelloProcess, kViewerProcess}));
        EXPECT_EQ(calls_.Restarted, c.Restarted);
        const std::string log = Read("install.log");
        EXPECT_NE(log.find("closed "), std::string::npos) << log;
    }
}

// Without /CLOSEAPPS a silent install changes nothing, closes nothing and
// ends with the code for files in use (32). So does /CLOSEAPPS when the
// programs will not close.
TEST_F(InstallerRunningPrograms, SilentWithoutClosingChangesNothing)
{
    for (const bool closeApps : {false, true}) {
        Prepare();
        SCOPED_TRACE(closeApps);
        calls_.CloseSucceeds = false;
        std::vector<std::string> switches = {"/S", "/LOG=" + P("install.log")};
        if (closeApps) switches.push_back("/CLOSEAPPS");
        std::string errors;
        EXPECT_EQ(Install(errors, switches), kInstallFilesInUse);
        EXPECT_NE(errors.find("files in use by another program, nothing was changed"), std::string::npos) << errors;
        EXPECT_NE(errors.find("held by Viewer, Hello"), std::string::npos) << errors;
        EXPECT_EQ(Read("target/readme.txt"), "changed by the user");
        EXPECT_TRUE(calls_.Closed.empty());
        EXPECT_TRUE(calls_.Restarted.empty());
        if (closeApps) {
            const std::string log = Read("install.log");
            EXPECT_NE(log.find("could not close Viewer, Hello: a program did not close"), std::string::npos) << log;
        }
    }
}

// The question names the programs and offers to close them; the answers
// each do what they say.
TEST_F(InstallerRunningPrograms, TheQuestionsAnswers)
{
    struct TCase {
        const char* What;
        std::vector<TAnswer> Answers;  // then Cancel
        bool CloseSucceeds;
        int Code;
        std::vector<TQuestion> Kinds;
    };
    const TCase cases[] = {
        {"close", {TAnswer::ClosePrograms}, true, 0, {TQuestion::CloseRetryCancel}},
        {"cancel", {TAnswer::Cancel}, true, kInstallCancelled, {TQuestion::CloseRetryCancel}},
        {"retry, then close",
         {TAnswer::Retry, TAnswer::ClosePrograms},
         true,
         0,
         {TQuestion::CloseRetryCancel, TQuestion::CloseRetryCancel}},
        // Once closing failed, only the user can close them.
        {"close fails",
         {TAnswer::ClosePrograms},
         false,
         kInstallCancelled,
         {TQuestion::CloseRetryCancel, TQuestion::RetryCancel}},
    };
    for (const TCase& c : cases) {
        Prepare();
        SCOPED_TRACE(c.What);
        threeWayAnswers_ = c.Answers;
        calls_.CloseSucceeds = c.CloseSucceeds;
        std::string errors;
        EXPECT_EQ(Install(errors), c.Code) << errors;
        EXPECT_EQ(ui_.Kinds, c.Kinds);
        ASSERT_FALSE(ui_.Asked.empty());
        EXPECT_NE(ui_.Asked[0].find("Setup can close the programs Viewer, Hello and start them again"),
                  std::string::npos)
            << ui_.Asked[0];
        EXPECT_NE(ui_.Asked[0].find(NormalPath(P("target/readme.txt"))), std::string::npos) << ui_.Asked[0];
        EXPECT_EQ(Replaced(), c.Code == 0);
        EXPECT_EQ(calls_.Restarted, c.Code == 0 ? std::vector<uint32_t> {kHelloProcess} : std::vector<uint32_t> {});
    }
}

// Where the system names no program that holds the files (no Restart
// Manager, or one that knows none), the question is Retry or Cancel, as
// it was before.
TEST_F(InstallerRunningPrograms, WithoutNamesTheQuestionIsRetryOrCancel)
{
    Prepare();
    calls_.Holders.clear();
    calls_.HeldUnnamed.insert(NormalPath(P("target/readme.txt")));
    std::string errors;
    EXPECT_EQ(Install(errors, {"/CLOSEAPPS"}), kInstallCancelled) << errors;
    EXPECT_EQ(ui_.Kinds, std::vector<TQuestion> {TQuestion::RetryCancel});
    EXPECT_TRUE(calls_.Closed.empty());
    EXPECT_EQ(Read("target/readme.txt"), "changed by the user");
}

// An install that fails after it closed the programs rolls back and starts
// them again all the same.
TEST_F(InstallerRunningPrograms, ARolledBackInstallStartsThemAgain)
{
    Prepare();
    registerForUninstall_ = true;
    calls_.FailingRegistryKey = kUninstallKeyRoot + UninstallKeyName("Hello");
    std::string errors;
    EXPECT_EQ(Install(errors, {"/S", "/CLOSEAPPS"}), kInstallFailed) << errors;
    EXPECT_NE(errors.find("access denied"), std::string::npos) << errors;
    EXPECT_EQ(Read("target/readme.txt"), "changed by the user");
    EXPECT_EQ(calls_.Restarted, std::vector<uint32_t> {kHelloProcess});
}

TEST(InstallerArgumentsRunningPrograms, TheSwitches)
{
    const std::vector<std::string> base = {"/SOURCE=p", "/DATA=d"};
    TInstallerArguments plain = ParseInstallerArguments(base);
    EXPECT_FALSE(plain.CloseApps);
    EXPECT_TRUE(plain.RestartApps);
    std::vector<std::string> both = base;
    both.insert(both.end(), {"/closeapps", "/NoRestartApps"});
    const TInstallerArguments parsed = ParseInstallerArguments(both);
    EXPECT_TRUE(parsed.CloseApps);
    EXPECT_FALSE(parsed.RestartApps);
    both.push_back("/CLOSEAPPS");
    EXPECT_THROW(ParseInstallerArguments(both), EInstallerUsage);
}

}  // namespace
