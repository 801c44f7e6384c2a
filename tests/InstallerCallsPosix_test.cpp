// The POSIX stand-in of the installer's RunAndWait, run for real: the
// program's exit code, its arguments split by the Windows rules, its
// folder, and the failures to start that a caller reports.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/InstallerCalls.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

class InstallerCallsPosixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("installer_calls_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "work dir");
        calls_ = CreateSystemInstallerCalls();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A shell script without execute bits, as a payload file may come.
    std::string WriteScript(const std::string& body)
    {
        const std::string path = (dir_ / "program").string();
        std::ofstream(path) << "#!/bin/sh\n" << body;
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        return path;
    }

    std::string Record() const
    {
        std::ifstream in(dir_ / "record");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir_;
    std::unique_ptr<TInstallerCalls> calls_;
};

TEST_F(InstallerCallsPosixTest, RunsTheProgramWithItsArgumentsInItsFolderAndGivesItsExitCode)
{
    const std::string program = WriteScript("printf '%s\\n' \"$@\" > ../record; pwd >> ../record; exit 3\n");
    const std::string folder = (dir_ / "work dir").string();
    const TProcessRun run = calls_->RunAndWait(program, R"("a b" c\"d "")", folder, true);
    ASSERT_TRUE(run.Started) << run.Failure.Reason;
    EXPECT_EQ(run.ExitCode, 3u);
    EXPECT_EQ(Record(), "a b\nc\"d\n\n" + folder + "\n");
}

TEST_F(InstallerCallsPosixTest, EndsAsTheProgramEnds)
{
    struct TCase {
        const char* Body;
        uint32_t ExitCode;
    };
    const TCase cases[] = {
        {"exit 0\n", 0},
        {"exit 255\n", 255},
        {"kill -TERM $$\n", 128 + SIGTERM},  // ended by a signal: a failure, never success
    };
    for (const TCase& c : cases) {
        const TProcessRun run = calls_->RunAndWait(WriteScript(c.Body), "", "", false);
        ASSERT_TRUE(run.Started) << c.Body << run.Failure.Reason;
        EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Body;
    }
}

// The install's date is the day by the machine's clock in its own time
// zone: 26 hours apart, two zones always name different days.
TEST_F(InstallerCallsPosixTest, TheLocalDateIsTodayInTheMachinesTimeZone)
{
    const char* before = std::getenv("TZ");
    const std::string saved = before ? before : "";
    for (const int hoursAhead : {14, -12}) {
        SCOPED_TRACE(hoursAhead);
        // POSIX zones count hours west of Greenwich: "XYZ-14" is 14 hours ahead.
        ::setenv("TZ", ("XYZ" + std::to_string(-hoursAhead)).c_str(), 1);
        ::tzset();
        std::string expected[2];
        std::string date;
        for (int i = 0; i < 2; ++i) {
            // The day before and after the call, in case the clock crosses midnight.
            const std::time_t shifted = std::time(nullptr) + hoursAhead * 3600;
            std::tm utc {};
            ::gmtime_r(&shifted, &utc);
            char text[16] = {};
            std::strftime(text, sizeof(text), "%Y%m%d", &utc);
            expected[i] = text;
            if (i == 0) date = calls_->LocalDate();
        }
        EXPECT_TRUE(date == expected[0] || date == expected[1]) << date << " " << expected[0];
    }
    if (before) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

TEST_F(InstallerCallsPosixTest, WhatCannotStartSaysWhy)
{
    const std::string program = WriteScript("touch ../started\n");
    struct TCase {
        std::string Program;
        std::string Directory;
        int Error;
    };
    const TCase cases[] = {
        {(dir_ / "missing").string(), "", ENOENT},
        {dir_.string(), "", EACCES},                     // a folder is no program
        {program, (dir_ / "missing").string(), ENOENT},  // nor does a missing folder start one
    };
    for (const TCase& c : cases) {
        const TProcessRun run = calls_->RunAndWait(c.Program, "", c.Directory, false);
        EXPECT_FALSE(run.Started) << c.Program << " in " << c.Directory;
        EXPECT_EQ(run.Failure.Code, static_cast<uint32_t>(c.Error)) << c.Program << " in " << c.Directory;
        EXPECT_EQ(run.Failure.Reason, std::strerror(c.Error));
    }
    EXPECT_FALSE(fs::exists(dir_ / "started"));
}

// The install lock: one holder at a time (flock conflicts between two
// opens of the file, in one process as in two), free again once released;
// the lock of another id is another lock.
TEST_F(InstallerCallsPosixTest, TheInstallLockHasOneHolder)
{
    const std::string id = "com.example.lock-test." + std::to_string(::getpid());
    std::unique_ptr<TInstallLock> first = calls_->TakeInstallLock(id);
    ASSERT_TRUE(first);
    EXPECT_FALSE(calls_->TakeInstallLock(id));
    std::string upper = id;
    for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    EXPECT_FALSE(calls_->TakeInstallLock(upper)) << "ids compare without regard to case";
    EXPECT_TRUE(calls_->TakeInstallLock(id + ".other"));
    first.reset();
    EXPECT_TRUE(calls_->TakeInstallLock(id));
    for (const std::string& name : {id, id + ".other"})
        fs::remove(fs::temp_directory_path() / (InstallLockName(name) + ".lock"));
}

}  // namespace
