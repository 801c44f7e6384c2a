// The exit codes a package manager acts on, each from its cause, through
// whole runs against the fake system: files in use (32), not enough space
// (112), another run of the package (1618, the per-package lock), a newer
// version installed (1638, the downgrade check); and the order of two
// versions the downgrade check reads.
#include <gtest/gtest.h>

#include <filesystem>

#include "package/DisplayVersion.h"
#include "package/SetupCommandLine.h"
#include "platform/CommandLine.h"
#include "platform/PathText.h"
#include "programs/installer/Installer.h"
#include "support/FakeInstallerCalls.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

TEST(DisplayVersion, PartByPartNumbersByValueTextByLetters)
{
    struct TCase {
        const char* A;
        const char* B;
        int Order;  // of A against B: -1, 0 or 1
    };
    const TCase cases[] = {
        {"1.0", "2.0", -1},
        {"1.9", "1.10", -1},     // by value, not by text
        {"1.2", "1.2.0.0", 0},   // a missing part is 0
        {"1.02", "1.2", 0},      // leading zeros
        {"2.0", "2.0-beta", 1},  // text before a number: a pre-release
        {"2.0rc1", "2.0", -1},   // the same without a separator
        {"2.0-alpha", "2.0-beta", -1},
        {"2.0-Beta", "2.0-beta", 0},  // letters without regard to case
        {"1.0-beta.2", "1.0-beta.10", -1},
        {"10.0", "9.99.99", 1},
        {"123456789012345678901", "123456789012345678900", 1},  // past any integer type
        {"", "", 0},
        {"", "0.0", 0},
        {"1_2", "1.2", 0},  // separators only separate
        {"2024.11.5", "2024.9.30", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.A) + " against " + c.B);
        const int order = CompareDisplayVersions(c.A, c.B);
        EXPECT_EQ((order > 0) - (order < 0), c.Order);
        const int back = CompareDisplayVersions(c.B, c.A);
        EXPECT_EQ((back > 0) - (back < 0), -c.Order);
    }
}

class InstallerExitCodes : public InstallerRun {
protected:
    // Nothing installed: no target, no store, the fake system fresh.
    void Forget()
    {
        for (const char* folder : {"target", "store"}) fs::remove_all(Root() / folder);
        calls_ = TFakeInstallerCalls();
        answers_.clear();
    }
    bool NothingInstalled() const { return !fs::exists(Root() / "target") && !fs::exists(Root() / "store"); }
    // Version 2.0 of Hello installed in target; the next package is made
    // of version.
    void InstallVersion2Then(const std::string& version)
    {
        Forget();
        MakePackage("$SCRATCH/target", {"--version", "2.0"});
        std::string errors;
        ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
        Write("target/readme.txt", "version 2's");
        MakePackage("$SCRATCH/target",
                    version.empty() ? std::vector<std::string> {} : std::vector<std::string> {"--version", version});
    }
    std::string Installed() { return ReadRecord("target", kPackageRecordName); }
};

// Another run of the same package holds its lock: the second ends at once
// with 1618 and writes nothing; a box only where someone sees it. Another
// package's lock stops nothing.
TEST_F(InstallerExitCodes, ASecondRunOfThePackageEndsWith1618)
{
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent);
        Forget();
        MakePackage("$SCRATCH/target");
        calls_.HeldLocks.insert(InstallLockName("Hello"));
        std::vector<std::string> switches = {"/LOG=" + P("install.log")};
        if (silent) switches.push_back("/S");
        std::string errors;
        EXPECT_EQ(Install(errors, switches), kInstallAlreadyRunning);
        EXPECT_NE(errors.find("Another installation of Hello is running"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("[box]") != std::string::npos, !silent) << errors;
        EXPECT_TRUE(NothingInstalled());
        EXPECT_FALSE(ui_.Pages) << "no page before the lock";
        EXPECT_TRUE(calls_.LocksTaken.empty());
        const std::string log = Read("install.log");
        EXPECT_NE(log.find("Another installation of Hello is running"), std::string::npos) << log;
        EXPECT_NE(log.find("exit code 1618"), std::string::npos) << log;
    }
    Forget();
    MakePackage("$SCRATCH/target");
    calls_.HeldLocks.insert(InstallLockName("Another package"));
    std::string errors;
    EXPECT_EQ(Install(errors, {"/S"}), 0) << errors;
    EXPECT_EQ(calls_.LocksTaken, std::vector<std::string> {InstallLockName("Hello")});
    EXPECT_EQ(calls_.HeldLocks, std::set<std::string> {InstallLockName("Another package")}) << "released at the end";
}

// The lock is per package id (the --id, else the name), its name safe for
// the system's namespace of objects and for a file name.
TEST(InstallLockName, OneNamePerIdWithoutSeparators)
{
    EXPECT_EQ(InstallLockName("com.example.App"), InstallLockName("COM.EXAMPLE.app"));
    EXPECT_NE(InstallLockName("com.example.app"), InstallLockName("com.example.app2"));
    const std::string name = InstallLockName("a\\b/c:d\te");
    EXPECT_EQ(name.find_first_of("\\/:\t"), std::string::npos) << name;
    EXPECT_NE(name.find("a_b_c_d_e"), std::string::npos) << name;
}

// The run without administrator rights that hands the install over to an
// elevated one lets go of the lock first, so that the elevated run can
// take it: for an admin package, and for "all users" picked on the scope
// page of a "choose" package.
TEST_F(InstallerExitCodes, TheLockIsLetGoBeforeTheElevatedRun)
{
    for (const bool scopePage : {false, true}) {
        SCOPED_TRACE(scopePage);
        Forget();
        MakePackage("$SCRATCH/target",
                    scopePage ? std::vector<std::string> {"--privileges", "choose", "--user-target", "$SCRATCH/user"}
                              : std::vector<std::string> {"--privileges", "admin"});
        calls_.Elevated = false;
        chosenScope_ = TInstallScope::AllUsers;
        std::string errors;
        EXPECT_EQ(Install(errors), 0) << errors;
        ASSERT_EQ(calls_.ElevatedStarts.size(), 1u);
        EXPECT_EQ(calls_.LocksTaken, std::vector<std::string> {InstallLockName("Hello")});
        ASSERT_EQ(calls_.LocksAtElevatedStart.size(), 1u);
        EXPECT_TRUE(calls_.LocksAtElevatedStart[0].empty()) << "held while the elevated run starts";
        EXPECT_EQ(ui_.Pages.has_value(), scopePage);
    }
    chosenScope_.reset();
}

// Files that running programs hold, and nobody to close them: 32, for
// /S and for /PASSIVE alike, nothing changed.
TEST_F(InstallerExitCodes, FilesInUseWithoutAnyoneToAnswerEndWith32)
{
    for (const char* unattended : {"/S", "/PASSIVE"}) {
        SCOPED_TRACE(unattended);
        Forget();
        MakePackage("$SCRATCH/target");
        std::string errors;
        ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
        Write("target/readme.txt", "changed by the user");
        CopyArchive1();  // the install removed it, as it does the launcher's
        calls_.HeldUnnamed.insert(NormalPath(P("target/readme.txt")));
        EXPECT_EQ(Install(errors, {unattended}), kInstallFilesInUse) << errors;
        EXPECT_NE(errors.find("files in use by another program, nothing was changed"), std::string::npos) << errors;
        EXPECT_EQ(Read("target/readme.txt"), "changed by the user");
        EXPECT_TRUE(calls_.HeldLocks.empty());
    }
}

// Less free space on the target's drive than the files need: 112 before
// anything is written, with the numbers in the message.
TEST_F(InstallerExitCodes, NotEnoughSpaceEndsWith112)
{
    Forget();
    MakePackage("$SCRATCH/target");
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent);
        std::string errors;
        TInstallerEnvironment environment = Environment(errors);
        environment.FreeSpace = [](const std::string&) { return int64_t {3}; };
        std::vector<std::string> args = {"/SOURCE=" + P("pkg"), "/DATA=" + P("ZKI1.tmp")};
        if (silent) args.push_back("/S");
        EXPECT_EQ(RunInstaller(args, environment), kInstallDiskFull) << err_;
        EXPECT_NE(err_.find("not enough space for " + NormalPath(P("target"))), std::string::npos) << err_;
        EXPECT_NE(err_.find("3 bytes are free"), std::string::npos) << err_;
        EXPECT_FALSE(fs::exists(Root() / "target"));
    }
}

// An installed version newer than the package's: refused (1638) when
// nobody answers and when the user says No, nothing changed; installed
// when the user says Yes, with /ALLOWDOWNGRADE, for the same version and
// where either side has no version.
TEST_F(InstallerExitCodes, ANewerVersionInstalledIsReplacedOnlyWhenAllowed)
{
    const struct {
        const char* What;
        std::string Version;  // of the package installed over 2.0
        std::vector<std::string> Switches;
        std::vector<bool> Answers;  // the user's, to the question
        bool Asked;
        int Code;
    } cases[] = {
        {"silent", "1.0", {"/S"}, {}, false, kInstallNewerInstalled},
        {"passive", "1.0", {"/PASSIVE"}, {}, false, kInstallNewerInstalled},
        {"the user says no", "1.0", {}, {false}, true, kInstallNewerInstalled},
        {"the user says yes", "1.0", {}, {true}, true, kInstallSucceeded},
        {"allowed", "1.0", {"/S", "/ALLOWDOWNGRADE"}, {}, false, kInstallSucceeded},
        {"allowed, with a window", "1.0", {"/ALLOWDOWNGRADE"}, {}, false, kInstallSucceeded},
        {"the same version", "2.0", {"/S"}, {}, false, kInstallSucceeded},
        {"an upgrade", "2.0.1", {"/S"}, {}, false, kInstallSucceeded},
        {"no version", "", {"/S"}, {}, false, kInstallSucceeded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        InstallVersion2Then(c.Version);
        answers_ = c.Answers;
        std::vector<std::string> switches = c.Switches;
        switches.push_back("/LOG=" + P("install.log"));
        std::string errors;
        EXPECT_EQ(Install(errors, switches), c.Code) << errors;
        const std::string question = "Hello 2.0 is installed, which is newer than this package's version 1.0.";
        EXPECT_EQ(!ui_.Asked.empty() && ui_.Asked[0].find(question) == 0, c.Asked)
            << (ui_.Asked.empty() ? "nothing asked" : ui_.Asked[0]);
        const std::string log = Read("install.log");
        if (c.Code == kInstallNewerInstalled) {
            EXPECT_NE(errors.find(question + " Nothing was changed"), std::string::npos) << errors;
            EXPECT_NE(log.find("exit code 1638"), std::string::npos) << log;
            EXPECT_EQ(Read("target/readme.txt"), "version 2's");
            EXPECT_NE(Installed().find("2.0"), std::string::npos);
        } else {
            EXPECT_EQ(Read("target/readme.txt"), Read("payload/readme.txt"));
        }
        EXPECT_TRUE(calls_.HeldLocks.empty());
    }
    answers_.clear();
}

// The uninstaller takes the lock an install takes: while another run of
// the package holds it, the uninstall ends with 1618 and removes nothing.
TEST_F(InstallerExitCodes, TheUninstallTakesTheSameLock)
{
    Forget();
    MakePackage("$SCRATCH/target");
    std::string errors;
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
    calls_.HeldLocks.insert(InstallLockName("Hello"));
    EXPECT_EQ(Run({"--uninstall", P("target"), "/S"}, errors), kInstallAlreadyRunning) << errors;
    EXPECT_EQ(Read("target/readme.txt"), Read("payload/readme.txt"));
    calls_.HeldLocks.clear();
    EXPECT_EQ(Run({"--uninstall", P("target"), "/S"}, errors), 0) << errors;
    EXPECT_FALSE(fs::exists(Root() / "target" / "readme.txt"));
    EXPECT_TRUE(calls_.HeldLocks.empty());
}

}  // namespace
