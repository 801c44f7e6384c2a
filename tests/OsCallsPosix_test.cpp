// The POSIX stand-in of the launcher's OS calls, run for real: the run
// folder's calls, the directories taken from the environment, and the shell
// start with its wait, exit codes and end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/OsCalls.h"
#include "programs/launcher/Launcher.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh folder under the system temp path and a real OS-calls object from
// CreateSystemOsCalls; TearDown removes the folder whatever the test left in it.
class OsCallsPosixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel test processes apart, and remove_all first clears anything
        // an earlier run with the same id left behind, so create_directories starts from an empty
        // folder.
        dir_ = fs::temp_directory_path() / ("oscalls_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        os_ = CreateSystemOsCalls();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes a "#!/bin/sh" script under dir_ and returns its path; the tests below start these
    // scripts through ShellStart even though they are left readable and writable only.
    std::string WriteScript(const std::string& name, const std::string& body)
    {
        const std::string path = (dir_ / name).string();
        std::ofstream(path) << "#!/bin/sh\n" << body;
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);  // no execute bit yet
        return path;
    }

    // Waits in 100 ms steps, as the launcher does; counts the steps.
    int WaitForEnd(TProcessHandle process)
    {
        // Starts at 1 so the call that finally returns Ended is counted: a process that ends
        // within the first 100 ms gives 1, and one that needs a single time-out first gives 2.
        int steps = 1;
        while (os_->WaitProcess(process, 100) == TWaitResult::TimedOut) ++steps;
        return steps;
    }

    fs::path dir_;
    std::unique_ptr<TOsCalls> os_;
    // Receives the start failure in tests that expect ShellStart to succeed;
    // StartFailsForFilesThatCannotRun uses a failure of its own for each case.
    TStartFailure failure_;
};

TEST_F(OsCallsPosixTest, RunFolderIsMadeNewAndRemovedWithoutFollowingLinks)
{
    const std::string folder = (dir_ / "ZKI0123456789abcdef").string();
    std::string reason;
    ASSERT_TRUE(os_->CreateNewFolder(folder, TFolderAccess::Protected, reason)) << reason;
    // A second creation of the same path must fail whatever the access asked for, with the
    // system's text for EEXIST as the reason.
    EXPECT_FALSE(os_->CreateNewFolder(folder, TFolderAccess::Inherited, reason));  // never an existing one
    EXPECT_EQ(reason, std::strerror(EEXIST));
    // Parent folders are not made: "missing" does not exist, so creating ZKI1 inside it fails.
    EXPECT_FALSE(os_->CreateNewFolder((dir_ / "missing" / "ZKI1").string(), TFolderAccess::Inherited, reason));

    const fs::path outside = dir_ / "outside";
    fs::create_directory(outside);
    // A link inside the run folder that points outside it lets the test check that PathKind
    // reports the link itself, and that deleting the link leaves the folder it points to in place.
    fs::create_directory_symlink(outside, fs::path(folder) / "link");
    std::ofstream(fs::path(folder) / "Setup.tmp") << "archive";
    EXPECT_EQ(os_->PathKind(folder), TPathKind::Directory);
    EXPECT_EQ(os_->PathKind(folder + "/link"), TPathKind::SymbolicLink);
    EXPECT_EQ(os_->PathKind(folder + "/Setup.tmp"), TPathKind::File);
    // The order FolderNames gives is not relied on, so the names are sorted before comparing.
    std::vector<std::string> names = os_->FolderNames(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"Setup.tmp", "link"}));

    // DeletePath does not recurse: a folder that still holds entries is refused, with the text for
    // ENOTEMPTY as the reason.
    EXPECT_FALSE(os_->DeletePath(folder, reason));  // not empty yet
    EXPECT_EQ(reason, std::strerror(ENOTEMPTY));
    // The link is removed as a link; the "outside" folder it points to is still a directory
    // afterwards.
    EXPECT_TRUE(os_->DeletePath(folder + "/link", reason));
    EXPECT_TRUE(os_->DeletePath(folder + "/Setup.tmp", reason));
    EXPECT_TRUE(os_->DeletePath(folder, reason));
    EXPECT_EQ(os_->PathKind(folder), TPathKind::Missing);
    EXPECT_TRUE(fs::is_directory(outside));
    // DeletePathAtRestart returns false here even for a directory that exists.
    EXPECT_FALSE(os_->DeletePathAtRestart(outside.string()));  // no such thing here
}

TEST_F(OsCallsPosixTest, DirectoriesComeFromTheEnvironment)
{
    // The saved pointers are copied into strings before any setenv or unsetenv, since the storage
    // getenv returns may not stay valid once the environment changes.
    const char* savedTmp = std::getenv("TMPDIR");
    const char* savedCache = std::getenv("XDG_CACHE_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string tmp = savedTmp ? savedTmp : "", cache = savedCache ? savedCache : "",
                      home = savedHome ? savedHome : "";

    ::setenv("TMPDIR", "/some/tmp", 1);
    // TMPDIR is given without a trailing slash; TempPath adds one.
    EXPECT_EQ(os_->TempPath(), "/some/tmp/");
    EXPECT_EQ(os_->ElevatedTempPath(), "/some/tmp/");  // no folder here is for administrators alone
    ::unsetenv("TMPDIR");
    // With TMPDIR unset the path falls back to "/tmp/".
    EXPECT_EQ(os_->TempPath(), "/tmp/");
    ::setenv("XDG_CACHE_HOME", "/some/cache/", 1);
    // WindowsDirectory takes XDG_CACHE_HOME first; the value already ends in a slash and no second
    // one is added.
    EXPECT_EQ(os_->WindowsDirectory(), "/some/cache/");
    ::unsetenv("XDG_CACHE_HOME");
    ::setenv("HOME", "/home/someone", 1);
    // Without XDG_CACHE_HOME it is HOME followed by "/.cache/".
    EXPECT_EQ(os_->WindowsDirectory(), "/home/someone/.cache/");
    ::unsetenv("HOME");
    // With neither variable set the result is empty rather than a guessed folder.
    EXPECT_EQ(os_->WindowsDirectory(), "");

    // Puts each variable back as it was, unsetting those that were absent at the start, so later
    // tests see the original environment.
    auto restore = [](const char* name, const char* saved, const std::string& value) {
        if (saved)
            ::setenv(name, value.c_str(), 1);
        else
            ::unsetenv(name);
    };
    restore("TMPDIR", savedTmp, tmp);
    restore("XDG_CACHE_HOME", savedCache, cache);
    restore("HOME", savedHome, home);
}

TEST_F(OsCallsPosixTest, ShellStartSplitsParametersAndReportsTheExitCode)
{
    const std::string record = (dir_ / "args").string();
    // The script sleeps 0.3 s so that the first 100 ms wait must time out, writes each argument it
    // received on a line of its own into the record file, and exits with 3.
    const std::string script =
        WriteScript("installer", "sleep 0.3\nfor a in \"$@\"; do echo \"$a\"; done > '" + record + "'\nexit 3\n");
    TProcessHandle process = 0;
    // The parameter text is split as a command line: each double-quoted part becomes one argument
    // with its quotes removed, so "/SOURCE=/a b/pkg" keeps its space.
    ASSERT_TRUE(
        os_->ShellStart(script, "\"/SOURCE=/a b/pkg\" \"/DATA=/tmp/ZKI1.tmp\"", kShowNormal, process, failure_));
    EXPECT_GE(WaitForEnd(process), 2);  // ran for 300 ms: at least one time-out
    uint32_t exitCode = 0;
    ASSERT_TRUE(os_->ProcessExitCode(process, exitCode));
    EXPECT_EQ(exitCode, 3u);
    os_->EndProcess(process, 0);  // ended already: nothing happens
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "/SOURCE=/a b/pkg\n/DATA=/tmp/ZKI1.tmp\n");
}

TEST_F(OsCallsPosixTest, RunningProcessReportsStillActiveAndCanBeEnded)
{
    // exec makes sleep replace the shell, so the signal EndProcess sends reaches the sleeping
    // process itself and its exit code is the one checked below.
    const std::string script = WriteScript("sleeper", "exec sleep 30\n");
    TProcessHandle process = 0;
    ASSERT_TRUE(os_->ShellStart(script, "", kShowNormal, process, failure_));
    EXPECT_EQ(os_->WaitProcess(process, 100), TWaitResult::TimedOut);
    uint32_t exitCode = 0;
    ASSERT_TRUE(os_->ProcessExitCode(process, exitCode));
    // While the process runs, ProcessExitCode still succeeds and reports kExitCodeStillActive.
    EXPECT_EQ(exitCode, kExitCodeStillActive);
    os_->EndProcess(process, 0);
    EXPECT_EQ(os_->WaitProcess(process, 100), TWaitResult::Ended);
    ASSERT_TRUE(os_->ProcessExitCode(process, exitCode));
    EXPECT_EQ(exitCode, 128u + 9u);  // ended by SIGKILL
}

TEST_F(OsCallsPosixTest, StartFailsForFilesThatCannotRun)
{
    const std::string empty = (dir_ / "VXInstall.exe").string();
    std::ofstream(empty).close();
    TProcessHandle process = 0;
    // Each case pairs a file with the errno ShellStart must report: Code holds the errno value and
    // Reason the strerror text for it.
    const std::pair<std::string, int> cases[] = {
        {empty, ENOEXEC},  // empty installer file
        {(dir_ / "missing").string(), ENOENT},
        {dir_.string(), EACCES},  // a directory
    };
    for (const auto& [file, error] : cases) {
        SCOPED_TRACE(file);
        TStartFailure failure;
        EXPECT_FALSE(os_->ShellStart(file, "", kShowNormal, process, failure));
        EXPECT_EQ(failure.Code, static_cast<uint32_t>(error));
        EXPECT_EQ(failure.Reason, std::strerror(error));
    }
    // RunAndWait gives -1 when the program cannot be started at all, here for the empty file.
    EXPECT_EQ(RunAndWait(*os_, empty, "", kShowNormal, true), -1);
}

}  // namespace
