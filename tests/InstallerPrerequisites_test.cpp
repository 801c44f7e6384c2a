// What an install runs besides placing files, against the fake system: the
// Windows versions a package supports, its prerequisites (probed,
// expanded from the payload into a folder of the run's own, run, judged by
// their codes) and the publisher's actions after the install and before
// the uninstall.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "instcompress/ArchiveWriter.h"
#include "package/Manifest.h"
#include "package/PackageLayout.h"
#include "platform/PathText.h"
#include "programs/installer/InstallLog.h"
#include "programs/installer/InstallerRun.h"
#include "programs/installer/WindowsVersion.h"
#include "programs/installer/steps/Actions.h"
#include "programs/installer/steps/Prerequisites.h"
#include "support/FakeInstallerCalls.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

// A manifest with only what the checks read.
TManifest VersionBounds(const std::string& min, const std::string& max)
{
    // Only the name and the two bounds are filled in: the name appears in the refusal text, and an
    // empty bound sets no limit on that side, as the first case of the table below shows.
    TManifest manifest;
    manifest.Name = "Hello";
    manifest.MinWindows = min;
    manifest.MaxWindows = max;
    return manifest;
}

TEST(WindowsVersion, BoundsLetInExactlyTheVersionsTheyName)
{
    // Found is the version the fake system reports, as major, minor and build; Refused says
    // whether CheckWindowsVersion must throw EWindowsVersionRefused or pass.
    struct TCase {
        const char* Min;
        const char* Max;
        TWindowsVersion Found;
        bool Refused;
    };
    // A two-part bound compares major and minor only, so every build of 6.3 passes a maximum of
    // 6.3; a three-part bound also compares the build. The parts are compared in order, so against
    // the minimum 10.0.22000 the version 11.0.0 passes on its major part alone, while 10.0.19045
    // fails on its build.
    const TCase cases[] = {
        {"", "", {5, 1, 2600}, false},
        {"10.0", "", {10, 0, 10240}, false},        // the first build of 10.0
        {"10.0", "", {6, 3, 9600}, true},           // 8.1
        {"6.1", "", {6, 1, 7601}, false},           // the boundary itself
        {"6.1", "", {6, 0, 6002}, true},            // the minor part decides
        {"10.0.22000", "", {10, 0, 22000}, false},  // the build itself
        {"10.0.22000", "", {10, 0, 19045}, true},   // an older build of the same version
        {"10.0.22000", "", {11, 0, 0}, false},      // a newer major version, whatever its build
        {"", "6.3", {6, 3, 9600}, false},           // every build of the maximum
        {"", "6.3", {6, 3, 99999}, false},
        {"", "6.3", {10, 0, 10240}, true},
        {"", "10.0.19045", {10, 0, 19045}, false},
        {"", "10.0.19045", {10, 0, 19046}, true},
        {"6.1", "6.3", {6, 2, 9200}, false},
        {"6.1", "6.3", {10, 0, 19045}, true},
    };
    for (const TCase& c : cases) {
        // The trace names both bounds and the found version, written by WindowsVersionText, so a
        // failing case can be told from the others.
        SCOPED_TRACE(std::string(c.Min) + " .. " + c.Max + " on " + WindowsVersionText(c.Found));
        // A new fake for each case, so the version set for one case never carries into the next.
        TFakeInstallerCalls calls;
        calls.Windows = c.Found;
        // The log gets an empty path here, as in every test of this document that never reads its
        // log back.
        TInstallLog log("");
        if (c.Refused) {
            EXPECT_THROW(CheckWindowsVersion(VersionBounds(c.Min, c.Max), calls, log, kInstallerStrings),
                         EWindowsVersionRefused);
        } else {
            EXPECT_NO_THROW(CheckWindowsVersion(VersionBounds(c.Min, c.Max), calls, log, kInstallerStrings));
        }
    }
}

// The refusal names what the package needs and what the machine has, in
// the user's language.
TEST(WindowsVersion, TheRefusalNamesBothVersions)
{
    // 10.0.19045 is below the minimum 10.0.22000 on its build part only, so the refusal must come
    // from the build comparison.
    TFakeInstallerCalls calls;
    calls.Windows = TWindowsVersion {10, 0, 19045};
    TInstallLog log("");
    try {
        CheckWindowsVersion(VersionBounds("10.0.22000", ""), calls, log, kInstallerStrings);
        FAIL() << "not refused";
    } catch (const EWindowsVersionRefused& refused) {
        // With kInstallerStrings the whole English text is fixed: the package name, the needed
        // version with "or later", the machine's version, and that nothing was changed.
        EXPECT_STREQ(refused.what(),
                     "Hello needs Windows 10.0.22000 or later; this computer has Windows 10.0.19045. Nothing was "
                     "changed.");
    }
    try {
        // FindInstallerStrings returns a pointer that is dereferenced unchecked, so the "de"
        // strings must exist for this test; this time the maximum bound 6.3 is the one broken.
        CheckWindowsVersion(VersionBounds("", "6.3"), calls, log, *FindInstallerStrings("de"));
        FAIL() << "not refused";
    } catch (const EWindowsVersionRefused& refused) {
        // A find result of 0 means the German message begins with this text; the next check shows
        // the machine's version still appears in it.
        EXPECT_EQ(std::string(refused.what()).find("Hello unterstützt Windows bis 6.3"), 0u) << refused.what();
        EXPECT_NE(std::string(refused.what()).find("10.0.19045"), std::string::npos);
    }
}

TEST(WindowsVersion, ABoundThatDoesNotReadIsRefusedAndNoVersionIsNoCheck)
{
    TFakeInstallerCalls calls;
    TInstallLog log("");
    // Each of these fails to read as major.minor or major.minor.build: a single part, an empty
    // part, four parts, letters, a trailing space, a sign, or a part too large. In either bound
    // this is EInvalidManifest, a fault of the package, not a refusal of the machine.
    for (const char* bad : {"10", "10.", ".0", "10.0.", "10.0.1.2", "ten.0", "10.0 ", "-1.0", "99999999999.0"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CheckWindowsVersion(VersionBounds(bad, ""), calls, log, kInstallerStrings), EInvalidManifest);
        EXPECT_THROW(CheckWindowsVersion(VersionBounds("", bad), calls, log, kInstallerStrings), EInvalidManifest);
    }
    // With the version reset the fake reports none, so there is nothing to compare a bound with.
    calls.Windows.reset();  // not Windows: nothing to compare with
    // A readable bound is not compared at all, so even a minimum of 99.0 passes.
    EXPECT_NO_THROW(CheckWindowsVersion(VersionBounds("99.0", ""), calls, log, kInstallerStrings));
    // The bound is still read without a version, so an unreadable one raises EInvalidManifest
    // either way.
    EXPECT_THROW(CheckWindowsVersion(VersionBounds("ten", ""), calls, log, kInstallerStrings), EInvalidManifest);
}

TEST(ProgramCodes, SuccessCodesAndTheirText)
{
    // An empty list takes 0 alone, so 0 passes and 1 fails.
    EXPECT_TRUE(IsSuccessCode(0, {}));
    EXPECT_FALSE(IsSuccessCode(1, {}));
    EXPECT_TRUE(IsSuccessCode(3010, {0, 1638, 3010}));
    // A non-empty list is the whole set of accepted codes; 0 is not added to it.
    EXPECT_FALSE(IsSuccessCode(0, {1638, 3010}));  // a list without 0 does not take 0
    // Codes up to 0x7FFFFFFF print as plain decimal; 0xC0000005, whose top bit is set, prints as
    // 3221225477 followed by its hex form.
    EXPECT_EQ(ExitCodeText(1603), "1603");
    EXPECT_EQ(ExitCodeText(0x7FFFFFFF), "2147483647");
    EXPECT_EQ(ExitCodeText(0xC0000005), "3221225477 (0xC0000005)");
}

// The prerequisites and actions of a package, run against the fake system
// in the scratch tree of InstallerRun (its run folders: windows-temp,
// user-temp).
class InstallerSteps : public InstallerRun {
protected:
    void SetUp() override
    {
        // InstallerRun sets up the scratch tree and the fake calls_; the environment is built from
        // them after that, with errors_ taking its error output.
        InstallerRun::SetUp();
        environment_ = Environment(errors_);
        // Not elevated, so each prerequisite folder is made under user-temp, as the first test
        // checks.
        calls_.Elevated = false;
        manifest_.Name = "Hello";
        manifest_.Privileges = TPrivileges::User;
    }

    // The prerequisites of manifest_ run with an expander that writes
    // "program" files named after the entry into the folder it is given,
    // and records the folders.
    TPrerequisitesRun RunThem()
    {
        // The fake expander records each folder it is handed and writes a file named after the
        // entry's last part there; the path it returns is what RunPrerequisites runs, which is why
        // Runs[n].Program equals JoinPath(folder, name).
        const TEntryExpander expand = [this](const std::string& entry, const std::string& folder) {
            folders_.push_back(folder);
            const std::string file = JoinPath(folder, FileNameOf(NativeEntryName(entry)));
            std::ofstream(file) << "program";
            return file;
        };
        // The log goes to the file log, which tests read back; it is finished with 0 on success
        // and with 1 when RunPrerequisites throws, and the exception is then passed on to the
        // test.
        TInstallLog log(P("log"));
        try {
            const TPrerequisitesRun run =
                RunPrerequisites(manifest_, P("app"), expand, environment_, fakeUi_, log, kInstallerStrings);
            log.Finish(0);
            return run;
        } catch (...) {
            log.Finish(1);
            throw;
        }
    }

    // Every backslash becomes a slash: "redist\\vc_redist.x64.exe" becomes
    // "redist/vc_redist.x64.exe", whose file name vc_redist.x64.exe is what the runs are expected
    // to show.
    static std::string NativeEntryName(std::string entry)
    {
        for (char& c : entry) {
            if (c == '\\') c = '/';
        }
        return entry;
    }

    std::string errors_;
    TInstallerEnvironment environment_;
    TManifest manifest_;
    // The fake UI reports into ui_ of InstallerRun, whose Lines hold the progress text the tests
    // compare.
    TFakeUi fakeUi_ {ui_, -1, false};
    // One entry for each expansion, in the order the expander was called.
    std::vector<std::string> folders_;
};

// With no codes given, SuccessCodes stays empty, and an empty list takes 0 alone.
TPrerequisiteSpec Prerequisite(const std::string& description, const std::string& file, const std::string& arguments,
                               std::vector<uint32_t> codes = {})
{
    TPrerequisiteSpec spec;
    spec.Description = description;
    spec.File = file;
    spec.Arguments = arguments;
    spec.SuccessCodes = std::move(codes);
    return spec;
}

TEST_F(InstallerSteps, PrerequisitesRunInOrderFromAFolderOfTheirOwnThatGoesAgain)
{
    // {tmp} in the first arguments stands for that prerequisite's own folder; {app} in the second
    // stands for the application folder handed to RunThem.
    manifest_.Prerequisites = {
        Prerequisite("Visual C++ runtime", "redist\\vc_redist.x64.exe", "/install /quiet /log \"{tmp}\\vc.log\""),
        Prerequisite(".NET runtime", "redist\\dotnet.exe", "/q /target {app}", {0, 1638, 3010}),
    };
    // Exit codes are keyed by file name; vc_redist.x64.exe has none set and ends with 0, as its
    // log line below shows; 1638 is in the second one's list, so it passes.
    calls_.ExitCodes["dotnet.exe"] = 1638;
    const TPrerequisitesRun run = RunThem();
    EXPECT_EQ(run.Ran, 2);
    // Neither code is 3010, so no restart is asked for.
    EXPECT_FALSE(run.RestartNeeded);
    ASSERT_EQ(calls_.Runs.size(), 2u);
    ASSERT_EQ(folders_.size(), 2u);
    EXPECT_NE(folders_[0], folders_[1]) << "each runs in a new folder";
    EXPECT_EQ(calls_.Runs[0].Program, JoinPath(folders_[0], "vc_redist.x64.exe"));
    // Worked case: "{tmp}\\vc.log" becomes folders_[0] followed by "\\vc.log", inside the quotes
    // the arguments already had.
    EXPECT_EQ(calls_.Runs[0].Parameters, "/install /quiet /log \"" + folders_[0] + "\\vc.log\"");
    EXPECT_EQ(calls_.Runs[0].Directory, folders_[0]);
    EXPECT_FALSE(calls_.Runs[0].Hidden) << "a redistributable shows its own progress";
    EXPECT_EQ(calls_.Runs[1].Parameters, "/q /target " + P("app"));
    // Every folder sits under user-temp and is removed once its prerequisite has run.
    for (const std::string& folder : folders_) {
        EXPECT_EQ(ParentPath(folder), P("user-temp")) << "a run without elevation uses the user's folder";
        EXPECT_FALSE(fs::exists(folder)) << folder;
    }
    // The progress line shows each by its description; the log has their codes.
    EXPECT_EQ(ui_.Lines,
              (std::vector<std::string> {"Installing Visual C++ runtime\u2026", "Installing .NET runtime\u2026"}));
    const std::string log = Read("log");
    EXPECT_NE(log.find("prerequisite \"Visual C++ runtime\": ended with code 0"), std::string::npos) << log;
    EXPECT_NE(log.find("prerequisite \".NET runtime\": ended with code 1638"), std::string::npos) << log;
}

TEST_F(InstallerSteps, AnElevatedRunRunsThemFromAProtectedFolder)
{
    // Elevated and an admin package: the folder moves from the user's temp to windows-temp.
    calls_.Elevated = true;
    manifest_.Privileges = TPrivileges::Admin;
    manifest_.Prerequisites = {Prerequisite("Runtime", "redist\\setup.exe", "")};
    RunThem();
    ASSERT_EQ(folders_.size(), 1u);
    EXPECT_EQ(ParentPath(folders_[0]), P("windows-temp"));
    ASSERT_FALSE(calls_.NewFolders.empty());
    // The last folder the fake made is the prerequisite's own, created with protected access.
    EXPECT_EQ(calls_.NewFolders.back(), std::make_pair(folders_[0], TFolderAccess::Protected));
}

// A probe that finds its value (or key) skips the prerequisite; HKA is the
// install's own hive; one the choice leaves out is not run either.
TEST_F(InstallerSteps, TheProbeAndTheChoiceSkipAPrerequisite)
{
    const std::string runtimes = "SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64";
    struct TCase {
        const char* What;
        TRegistryProbe Probe;
        TPrivileges Privileges;
        bool Skipped;
    };
    // The fake holds only the value Installed in LocalMachine, native view. A probe with an empty
    // value name asks for the key alone. HKA reaches that value for an admin install but not for a
    // user install, and the 32-bit view does not reach it either.
    const TCase cases[] = {
        {"the value there", {TRegistryRoot::LocalMachine, runtimes, "Installed"}, TPrivileges::User, true},
        {"another value", {TRegistryRoot::LocalMachine, runtimes, "Version"}, TPrivileges::User, false},
        {"the key there", {TRegistryRoot::LocalMachine, runtimes, ""}, TPrivileges::User, true},
        {"another hive", {TRegistryRoot::CurrentUser, runtimes, "Installed"}, TPrivileges::User, false},
        {"HKA of an admin install", {TRegistryRoot::Auto, runtimes, "Installed"}, TPrivileges::Admin, true},
        {"HKA of a user install", {TRegistryRoot::Auto, runtimes, "Installed"}, TPrivileges::User, false},
        {"another view",
         {TRegistryRoot::LocalMachine, runtimes, "Installed", TRegistryView::Bits32},
         TPrivileges::User,
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // A new fake for each case, so Runs and the registry hold only this case's.
        calls_ = TFakeInstallerCalls();
        // The one value every probe is matched against.
        calls_.SetRegistryValue(TRegistryHive::LocalMachine, TRegistryView::Native, runtimes, "Installed",
                                {TRegistryType::Dword, {}, {}, 1, {}});
        manifest_.Privileges = c.Privileges;
        manifest_.Prerequisites = {Prerequisite("Visual C++ runtime", "vc_redist.x64.exe", "/quiet")};
        manifest_.Prerequisites[0].SkipIf = c.Probe;
        // Ran counts the prerequisites that ran; a skipped one counts nothing and leaves no run.
        EXPECT_EQ(RunThem().Ran, c.Skipped ? 0 : 1);
        EXPECT_EQ(calls_.Runs.size(), c.Skipped ? 0u : 1u);
    }
    calls_ = TFakeInstallerCalls();
    manifest_.Prerequisites = {Prerequisite("Runtime", "setup.exe", "")};
    // When.Task ties the prerequisite to the task runtime; the prerequisite runs only when runtime
    // is in the second list of the choice, the chosen tasks.
    manifest_.Tasks = {{"runtime", {}, true}};
    manifest_.Prerequisites[0].When.Task = "runtime";
    manifest_.Chosen = TChoice {{}, {}};
    EXPECT_EQ(RunThem().Ran, 0) << "its task is not chosen";
    manifest_.Chosen = TChoice {{}, {"runtime"}};
    EXPECT_EQ(RunThem().Ran, 1);
}

// 3010 among the success codes makes the install end with 3010; a code
// outside them, or a program that does not start, stops it with the
// prerequisite's description and the code, its folder gone.
TEST_F(InstallerSteps, TheCodesDecide)
{
    struct TCase {
        uint32_t Code;
        bool Starts;
        std::vector<uint32_t> Accepted;
        const char* Failure;  // empty: goes on
        bool RestartNeeded;
    };
    // Worked cases: 3010 with {0, 3010} goes on and asks for a restart; the same 3010 with an
    // empty list fails, since that list takes 0 alone; 1603 is outside its list; a program that
    // cannot start fails with the fake's reason in parentheses.
    const TCase cases[] = {
        {0, true, {}, "", false},
        {3010, true, {0, 3010}, "", true},
        {3010, true, {}, "Runtime, which this package needs, ended with code 3010; nothing was installed", false},
        {1603,
         true,
         {0, 1638, 3010},
         "Runtime, which this package needs, ended with code 1603; nothing was installed",
         false},
        {0xC0000005,
         true,
         {},
         "Runtime, which this package needs, ended with code 3221225477 (0xC0000005); nothing was installed",
         false},
        {0,
         false,
         {},
         "Runtime, which this package needs, could not be started (not started); nothing was installed",
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Code);
        // The fake is reset each case, which also resets Elevated, so it is set to false again;
        // folders_ is cleared so the last check sees only this case's folders.
        calls_ = TFakeInstallerCalls();
        calls_.Elevated = false;
        folders_.clear();
        calls_.ExitCodes["setup.exe"] = c.Code;
        if (!c.Starts) calls_.Unstartable.insert("setup.exe");
        // Next follows Runtime, so the number of runs shows whether a failure stops the rest.
        manifest_.Prerequisites = {Prerequisite("Runtime", "setup.exe", "", c.Accepted),
                                   Prerequisite("Next", "next.exe", "")};
        // A non-empty Failure text marks a case that must throw.
        if (*c.Failure) {
            try {
                RunThem();
                ADD_FAILURE() << "not stopped";
            } catch (const EInstallError& error) {
                EXPECT_STREQ(error.what(), c.Failure);
            }
            EXPECT_EQ(calls_.Runs.size(), 1u) << "nothing after the failed one runs";
        } else {
            EXPECT_EQ(RunThem().RestartNeeded, c.RestartNeeded);
            EXPECT_EQ(calls_.Runs.size(), 2u);
        }
        // The prerequisite's folder is removed on failure as well as on success.
        for (const std::string& folder : folders_) EXPECT_FALSE(fs::exists(folder)) << folder;
    }
}

// The entry comes out of the package's own archive 2, verified, and
// nowhere else.
TEST_F(InstallerSteps, TheExpanderTakesTheEntryFromArchive2)
{
    // A real package is made, so this expander reads an archive zki wrote, not a fake.
    MakePackage("$SCRATCH/target");
    TFileStream package(P("pkg"), TFileMode::OpenReadShared);
    const TPackageLayout layout = ReadPackageLayout(package);
    // The offset and size of archive 2 come from the package layout; the expander reads the entry
    // from that range of the package file.
    const TEntryExpander expand = Archive2Expander(P("pkg"), layout.Archive2Offset, layout.Archive2Size);
    fs::create_directories(Root() / "run");
    // This expander keeps the entry's folders: "data\\values.csv" lands at run/data/values.csv,
    // not at run/values.csv as the fake expander would put it.
    const std::string file = expand("data\\values.csv", P("run"));
    EXPECT_EQ(file, JoinPath(JoinPath(P("run"), "data"), "values.csv"));
    EXPECT_EQ(Read("run/data/values.csv"), Read("payload/data/values.csv"));
    // An entry not in archive 2 raises EInstallError naming the entry, rather than writing any
    // file.
    try {
        expand("redist\\missing.exe", P("run"));
        ADD_FAILURE() << "a missing entry expands";
    } catch (const EInstallError& error) {
        EXPECT_NE(std::string(error.what()).find("missing.exe"), std::string::npos) << error.what();
    }
}

// With no codes given only 0 succeeds; an action runs hidden unless hidden is false.
TActionSpec Action(const std::string& file, const std::string& arguments, TActionTime time,
                   std::vector<uint32_t> codes = {}, bool hidden = true)
{
    TActionSpec action;
    action.File = file;
    action.Arguments = arguments;
    action.Time = time;
    action.SuccessCodes = std::move(codes);
    action.Hidden = hidden;
    return action;
}

TEST_F(InstallerSteps, ActionsRunInTheTargetInOrderEachAtItsTime)
{
    TInstallLog log("");
    manifest_.Actions = {
        Action("bin\\setup-db.exe", "--init {app}", TActionTime::AfterInstall),
        Action("bin\\cleanup.exe", "--all", TActionTime::BeforeUninstall, {}, false),
        Action("bin\\register.exe", "", TActionTime::AfterInstall, {0, 1}, false),
    };
    // register.exe ends with 1, which its list accepts, so the run after the install does not
    // stop.
    calls_.ExitCodes["register.exe"] = 1;
    // Only the two after-install actions run, in manifest order; each file is resolved under the
    // application folder, run there, and {app} in its arguments is expanded.
    RunAfterInstallActions(manifest_, P("app"), environment_, log);
    ASSERT_EQ(calls_.Runs.size(), 2u);
    EXPECT_EQ(calls_.Runs[0].Program, JoinPath(JoinPath(P("app"), "bin"), "setup-db.exe"));
    EXPECT_EQ(calls_.Runs[0].Parameters, "--init " + P("app"));
    EXPECT_EQ(calls_.Runs[0].Directory, P("app"));
    EXPECT_TRUE(calls_.Runs[0].Hidden);
    EXPECT_EQ(calls_.Runs[1].Program, JoinPath(JoinPath(P("app"), "bin"), "register.exe"));
    EXPECT_FALSE(calls_.Runs[1].Hidden);

    calls_.Runs.clear();
    // RunBeforeUninstallActions hands back its failures instead of throwing; here there are none,
    // and only cleanup.exe runs.
    EXPECT_TRUE(RunBeforeUninstallActions(manifest_, P("app"), environment_, log).empty());
    ASSERT_EQ(calls_.Runs.size(), 1u);
    EXPECT_EQ(calls_.Runs[0].Program, JoinPath(JoinPath(P("app"), "bin"), "cleanup.exe"));
    EXPECT_EQ(calls_.Runs[0].Parameters, "--all");
}

// After the install a failure raises (the install rolls back); before the
// uninstall every action runs and the failures are handed back.
TEST_F(InstallerSteps, AFailedActionStopsTheInstallButNotTheUninstall)
{
    TInstallLog log("");
    manifest_.Actions = {
        Action("first.exe", "", TActionTime::AfterInstall),
        Action("second.exe", "", TActionTime::AfterInstall),
        Action("first.exe", "", TActionTime::BeforeUninstall),
        Action("second.exe", "", TActionTime::BeforeUninstall),
        Action("..\\outside.exe", "", TActionTime::BeforeUninstall),
    };
    // first.exe fails with code 2 at both times, so the two runs can be compared.
    calls_.ExitCodes["first.exe"] = 2;
    try {
        RunAfterInstallActions(manifest_, P("app"), environment_, log);
        ADD_FAILURE() << "not stopped";
    } catch (const EInstallError& error) {
        // The message names the action's file as written and its code.
        EXPECT_STREQ(error.what(), "the package's program first.exe failed (code 2)");
    }
    // second.exe never ran: after the install, the first failure stops the rest.
    EXPECT_EQ(calls_.Runs.size(), 1u);

    calls_.Runs.clear();
    // second.exe cannot start, so before the uninstall a second kind of failure is collected.
    calls_.Unstartable.insert("second.exe");
    // Before the uninstall every action is tried; the one whose name leads out of the application
    // folder is not run but is still reported, so two runs give three failures.
    const std::vector<TActionFailure> failures = RunBeforeUninstallActions(manifest_, P("app"), environment_, log);
    EXPECT_EQ(calls_.Runs.size(), 2u) << "a name outside the target is never run";
    ASSERT_EQ(failures.size(), 3u);
    // The failures come back in manifest order, each with the file it names and its reason.
    EXPECT_EQ(failures[0].Why, "code 2");
    EXPECT_EQ(failures[1].Why, "could not be started");
    EXPECT_EQ(failures[2].File, "..\\outside.exe");
}

// Whole installs of a package whose manifest holds these items: the
// package made by zki from a payload with a prerequisite's program and a
// tool of the publisher's, archive 1 written anew with the manifest.
class InstallerItems : public InstallerRun {
protected:
    void SetUp() override
    {
        // The payload gets a prerequisite's program under redist and a tool under bin, so the
        // tests can check which is installed and which only runs.
        InstallerRun::SetUp();
        Write("payload/redist/setup.exe", "the runtime's installer");
        Write("payload/bin/tool.exe", "the publisher's tool");
        calls_.Elevated = false;
        manifest_.Name = "Hello";
        // $SCRATCH in the target stands for the scratch root; the tests find the result at target.
        manifest_.Target = "$SCRATCH/target";
    }

    void MakeItemPackage()
    {
        // zki makes the package from the payload first; ZKI1.tmp is then written over with an
        // archive 1 that holds only the formatted manifest_, stored with kMethodNON under
        // kManifestEntryName.
        MakePackage("$SCRATCH/target");
        const std::string text = FormatManifest(manifest_);
        TZKInstCompress settings;
        TMemoryStream archive1;
        TArchiveWriter writer(archive1, settings, "LH5");
        writer.Add(PrepareEntry(settings, kManifestEntryName, reinterpret_cast<const uint8_t*>(text.data()),
                                static_cast<int32_t>(text.size()), kMethodNON, 0));
        writer.Finish();
        Write("ZKI1.tmp", std::string(archive1.Bytes().begin(), archive1.Bytes().end()));
    }

    // The package is made again on each call, so a change to manifest_ reaches the next install;
    // the log switch lets the tests read install.log.
    int InstallItems(std::string& errors, const std::vector<std::string>& extra = {})
    {
        MakeItemPackage();
        std::vector<std::string> switches = extra;
        switches.push_back("/LOG=" + P("install.log"));
        return Install(errors, switches);
    }

    // Nothing of the install is left: no target, no record, no run folder.
    void ExpectNothingInstalled()
    {
        EXPECT_FALSE(fs::exists(Root() / "target"));
        EXPECT_FALSE(fs::exists(Root() / "store"));
        // The run folders must be empty, so no prerequisite folder is left behind either.
        for (const char* temp : {"user-temp", "windows-temp"}) EXPECT_TRUE(fs::is_empty(Root() / temp)) << temp;
    }

    TManifest manifest_;
};

// Checked before anything is written and before the elevation prompt: a
// message naming both versions, a box only where someone sees it, and the
// exit code for an unsupported Windows (1633).
TEST_F(InstallerItems, AWindowsVersionOutsideTheBoundsInstallsNothing)
{
    // An admin package would need elevation, so the checks below show the version refusal comes
    // before the elevation prompt.
    manifest_.Privileges = TPrivileges::Admin;
    manifest_.MinWindows = "10.0.22000";
    for (const bool silent : {true, false}) {
        SCOPED_TRACE(silent);
        std::string errors;
        // Silent with /S and again with the UI; both end with the exit code for an unsupported
        // Windows.
        EXPECT_EQ(InstallItems(errors, silent ? std::vector<std::string> {"/S"} : std::vector<std::string> {}),
                  kInstallWindowsUnsupported);
        EXPECT_NE(errors.find("Hello needs Windows 10.0.22000 or later; this computer has Windows 10.0.19045."),
                  std::string::npos)
            << errors;
        // A box appears only when the run is not silent.
        EXPECT_EQ(errors.find("[box]") != std::string::npos, !silent) << errors;
        EXPECT_TRUE(calls_.ElevatedStarts.empty()) << "no elevation prompt for a package this system cannot take";
        ExpectNothingInstalled();
        // The refusal also reaches the log that /LOG names.
        EXPECT_NE(Read("install.log").find("needs Windows 10.0.22000"), std::string::npos);
    }
    manifest_.MinWindows.clear();
    // The fake's 10.0.19045 is above a maximum of 6.3, so the other bound refuses too.
    manifest_.MaxWindows = "6.3";
    std::string errors;
    EXPECT_EQ(InstallItems(errors, {"/S"}), kInstallWindowsUnsupported);
    EXPECT_NE(errors.find("Hello supports Windows up to 6.3"), std::string::npos) << errors;
    ExpectNothingInstalled();
    // Where the system reports no version, nothing is checked.
    manifest_.Privileges = TPrivileges::User;
    // Without a reported version nothing is compared, so the same package now installs.
    calls_.Windows.reset();
    EXPECT_EQ(InstallItems(errors, {"/S"}), 0) << errors;
    EXPECT_TRUE(fs::exists(Root() / "target" / "readme.txt"));
}

// The prerequisite comes out of the payload into a folder of the run's
// own, runs there before any file is in place, and is never installed.
TEST_F(InstallerItems, APrerequisiteRunsFromTheRunsFolderAndIsNotInstalled)
{
    // The quotes around {app} survive the expansion, as the parameters check below shows.
    manifest_.Prerequisites = {Prerequisite("Runtime", "redist\\setup.exe", "/quiet /target \"{app}\"")};
    std::string errors;
    ASSERT_EQ(InstallItems(errors, {"/S"}), 0) << errors;
    ASSERT_EQ(calls_.Runs.size(), 1u);
    const TFakeInstallerCalls::TRun& run = calls_.Runs[0];
    // The expander keeps the entry's folder, so the program sits at user-temp, then the run's
    // folder, then redist, then setup.exe: three parents up reach user-temp.
    EXPECT_EQ(ParentPath(ParentPath(ParentPath(run.Program))), P("user-temp"));
    EXPECT_EQ(FileNameOf(run.Program), "setup.exe");
    EXPECT_EQ(run.Parameters, "/quiet /target \"" + P("target") + "\"");
    EXPECT_TRUE(fs::is_empty(Root() / "user-temp")) << "its folder goes again";
    EXPECT_TRUE(fs::exists(Root() / "target" / "bin" / "tool.exe"));
    // The redist folder is only expanded for the run, never placed in the target.
    EXPECT_FALSE(fs::exists(Root() / "target" / "redist"));
    // The install record does not list setup.exe.
    EXPECT_EQ(ReadRecord("target", kInstalledListName).find("setup.exe"), std::string::npos);
    EXPECT_NE(Read("install.log").find("prerequisite \"Runtime\": ended with code 0"), std::string::npos);
}

TEST_F(InstallerItems, ThePrerequisitesCodeDecidesTheInstall)
{
    struct TCase {
        uint32_t Code;
        std::vector<uint32_t> Accepted;
        int ExitCode;
    };
    // With 3010 in the list the install succeeds but ends asking for a restart; 1638 in the list
    // is plain success; 1603 outside the list fails; 3010 with an empty list fails as well.
    const TCase cases[] = {
        {3010, {0, 1638, 3010}, kInstallRestartNeeded},
        {1638, {0, 1638, 3010}, kInstallSucceeded},
        {1603, {0, 1638, 3010}, kInstallFailed},
        {3010, {}, kInstallFailed},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Code);
        fs::remove_all(Root() / "target");
        fs::remove_all(Root() / "store");
        calls_.ExitCodes["setup.exe"] = c.Code;
        manifest_.Prerequisites = {Prerequisite("Runtime", "redist\\setup.exe", "", c.Accepted)};
        std::string errors;
        EXPECT_EQ(InstallItems(errors, {"/S"}), c.ExitCode) << errors;
        // A failed prerequisite stops the install before any file is placed, so nothing is left.
        if (c.ExitCode == kInstallFailed) {
            EXPECT_NE(errors.find("Runtime, which this package needs, ended with code " + std::to_string(c.Code)),
                      std::string::npos)
                << errors;
            ExpectNothingInstalled();
        } else {
            EXPECT_TRUE(fs::exists(Root() / "target" / "readme.txt"));
            // A restart the prerequisite asks for is no file in use.
            EXPECT_EQ(ui_.Message.find("in use"), std::string::npos) << ui_.Message;
            // The restart message appears only for the run whose exit code asks for one.
            EXPECT_EQ(ui_.Message.find("Restart Windows to finish") != std::string::npos,
                      c.ExitCode == kInstallRestartNeeded)
                << ui_.Message;
        }
    }
    // Found by its probe: not run at all.
    fs::remove_all(Root() / "target");
    fs::remove_all(Root() / "store");
    calls_.Runs.clear();
    // The probe below looks for this value in LocalMachine, native view, where it is set.
    calls_.SetRegistryValue(TRegistryHive::LocalMachine, TRegistryView::Native, "SOFTWARE\\Runtime", "Installed",
                            {TRegistryType::Dword, {}, {}, 1, {}});
    manifest_.Prerequisites[0].SkipIf = TRegistryProbe {TRegistryRoot::LocalMachine, "SOFTWARE\\Runtime", "Installed"};
    std::string errors;
    // Skipped by its probe, the prerequisite does not run and the install still ends with 0.
    EXPECT_EQ(InstallItems(errors, {"/S"}), 0) << errors;
    EXPECT_TRUE(calls_.Runs.empty());
}

// An action after the install that fails takes the whole install back:
// the files, the registration and what the earlier install had.
TEST_F(InstallerItems, AFailedActionRollsTheInstallBack)
{
    // The install registers for uninstall, so the registry holds an entry the rollback must keep
    // or remove.
    registerForUninstall_ = true;
    manifest_.Actions = {Action("bin\\tool.exe", "--setup \"{app}\"", TActionTime::AfterInstall)};
    std::string errors;
    ASSERT_EQ(InstallItems(errors, {"/S"}), 0) << errors;
    ASSERT_EQ(calls_.Runs.size(), 1u);
    EXPECT_EQ(calls_.Runs[0].Program, JoinPath(JoinPath(P("target"), "bin"), "tool.exe"));
    EXPECT_EQ(calls_.Runs[0].Directory, P("target"));
    EXPECT_EQ(calls_.Runs[0].Parameters, "--setup \"" + P("target") + "\"");
    EXPECT_TRUE(calls_.Runs[0].Hidden);

    // The upgrade's action fails: the earlier install stays as it was.
    Write("target/readme.txt", "the earlier version's");
    // A snapshot of the fake registry to compare with after the failed upgrade.
    const auto registryBefore = calls_.Registry;
    calls_.ExitCodes["tool.exe"] = 5;
    calls_.Deletes.clear();
    EXPECT_EQ(InstallItems(errors, {"/S"}), kInstallFailed);
    // The message names the action's file as the manifest writes it, with its backslash.
    EXPECT_NE(errors.find("the package's program bin\\tool.exe failed (code 5)"), std::string::npos) << errors;
    EXPECT_EQ(Read("target/readme.txt"), "the earlier version's");
    EXPECT_EQ(calls_.Registry, registryBefore);

    // A first install whose action fails leaves nothing.
    fs::remove_all(Root() / "target");
    fs::remove_all(Root() / "store");
    // A new fake with an empty registry; Elevated is set to false again after the reset.
    calls_ = TFakeInstallerCalls();
    calls_.Elevated = false;
    calls_.ExitCodes["tool.exe"] = 5;
    EXPECT_EQ(InstallItems(errors, {"/S"}), kInstallFailed);
    ExpectNothingInstalled();
    // A first install that rolls back leaves no uninstall entry in the registry.
    EXPECT_TRUE(calls_.Registry.empty()) << "no uninstall entry";
}

// Before the uninstall: the action runs while the files are there; one
// that fails is told, and the removal goes on.
TEST_F(InstallerItems, ABeforeUninstallActionRunsAndItsFailureDoesNotStopTheRemoval)
{
    manifest_.Actions = {Action("bin\\tool.exe", "--unregister", TActionTime::BeforeUninstall)};
    // Code 0 succeeds; code 7 fails but must not stop the removal.
    for (const uint32_t code : {0u, 7u}) {
        SCOPED_TRACE(code);
        std::string errors;
        ASSERT_EQ(InstallItems(errors, {"/S"}), 0) << errors;
        EXPECT_TRUE(calls_.Runs.empty()) << "not run by the install";
        calls_.ExitCodes["tool.exe"] = code;
        // True answers the uninstall question, so the removal goes ahead.
        answers_ = {true};
        EXPECT_EQ(Run({"--uninstall", P("target")}, errors), 0) << errors;
        ASSERT_EQ(calls_.Runs.size(), 1u);
        EXPECT_EQ(calls_.Runs[0].Parameters, "--unregister");
        EXPECT_FALSE(fs::exists(Root() / "target"));
        // The failed action's file, the note that it ran before the removal, and its code appear
        // in the message only when the code is not 0.
        EXPECT_EQ(ui_.Message.find("bin\\tool.exe, run before the removal, failed (code 7)") != std::string::npos,
                  code != 0)
            << ui_.Message;
        // Runs are cleared so the next install's check starts from none.
        calls_.Runs.clear();
    }
}

// The package file's tables, through zki package, as a publisher writes
// them: the prerequisite runs and is not installed, the action runs after
// the install, and a Windows version above this one refuses the package.
TEST_F(InstallerItems, ThePackageFilesTablesReachTheInstall)
{
    // The tables as a publisher writes them: one prerequisite with {tmp} in its arguments and
    // success codes 0 and 3010, and one action that is not hidden.
    Write("zki.toml", "[[prerequisites]]\n"
                      "description = 'Runtime'\n"
                      "file = 'redist\\setup.exe'\n"
                      "arguments = '/quiet /log \"{tmp}\\setup.log\"'\n"
                      "success-codes = [0, 3010]\n"
                      "[[actions]]\n"
                      "file = 'bin\\tool.exe'\n"
                      "arguments = '--setup'\n"
                      "hidden = false\n");
    // 3010 is in the prerequisite's list, so the install succeeds and ends with the restart code.
    calls_.ExitCodes["setup.exe"] = 3010;
    MakePackage("$SCRATCH/target", {"--config", P("zki.toml")});
    std::string errors;
    ASSERT_EQ(Install(errors, {"/S"}), kInstallRestartNeeded) << errors;
    // The prerequisite runs first, then the action after the files are in place.
    ASSERT_EQ(calls_.Runs.size(), 2u);
    EXPECT_EQ(FileNameOf(calls_.Runs[0].Program), "setup.exe");
    const std::string folder = ParentPath(ParentPath(calls_.Runs[0].Program));  // {tmp}: the prerequisite's own
    EXPECT_EQ(calls_.Runs[0].Parameters, "/quiet /log \"" + folder + "\\setup.log\"");
    EXPECT_EQ(calls_.Runs[1].Program, JoinPath(JoinPath(P("target"), "bin"), "tool.exe"));
    EXPECT_FALSE(calls_.Runs[1].Hidden);
    EXPECT_FALSE(fs::exists(Root() / "target" / "redist"));

    fs::remove_all(Root() / "target");
    fs::remove_all(Root() / "store");
    calls_.Runs.clear();
    // A config with only a minimum above the fake's version: the package is refused and nothing is
    // installed.
    Write("zki.toml", "min-windows = '10.0.22000'\n");
    MakePackage("$SCRATCH/target", {"--config", P("zki.toml")});
    EXPECT_EQ(Install(errors, {"/S"}), kInstallWindowsUnsupported);
    EXPECT_NE(errors.find("needs Windows 10.0.22000 or later"), std::string::npos) << errors;
    ExpectNothingInstalled();
}

}  // namespace
