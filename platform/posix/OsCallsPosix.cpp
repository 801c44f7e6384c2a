// The launcher's OS calls on POSIX hosts: a stand-in for the Windows calls so
// that the launcher runs here.
//
// Temporary directory: $TMPDIR, else /tmp; an elevated run (every run here,
// see IsProcessElevated) uses it too. "Windows directory": the user's cache
// directory ($XDG_CACHE_HOME, else $HOME/.cache). Folders and their removal
// are the calls of platform/FileSystem.h and FolderSecurity.h; nothing is
// removed at restart. The shell start
// runs the file itself (its execute bits set first) with the parameters split
// by the Windows command-line rules. Exit codes are those of the process; a
// process ended by a signal reports 128 plus the signal number, as shells do.
// Beep and error box go to stderr.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/CommandLine.h"
#include "platform/Exception.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/FolderSecurity.h"
#include "platform/OsCalls.h"
#include "platform/System.h"

extern char** environ;  // the process environment, as POSIX defines it

namespace zki {

namespace {

constexpr int kExitCodeSignalBase = 128;          // exit code of a process ended by signal s: 128 + s
constexpr size_t kFolderNamesLimit = 100000;      // more names than a run folder ever holds
constexpr long kPollStepNanoseconds = 5'000'000;  // 5 ms between looks at a child

std::string EnvironmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string WithSlash(std::string path)
{
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

class TOsCallsPosix final : public TOsCalls {
public:
    char PathDelimiter() const override { return '/'; }

    std::string ProgramFileName() override { return zki::ProgramFileName(); }

    std::string TempPath() override
    {
        std::string dir = EnvironmentText("TMPDIR");
        if (dir.empty()) dir = "/tmp";
        return WithSlash(dir);
    }

    std::string WindowsDirectory() override
    {
        const std::string cache = EnvironmentText("XDG_CACHE_HOME");
        if (!cache.empty() && cache.front() == '/') return WithSlash(cache);
        const std::string home = EnvironmentText("HOME");
        if (home.empty()) return {};
        return WithSlash(home) + ".cache/";
    }

    bool IsElevated() override { return IsProcessElevated(); }

    // No folder here is kept for administrators alone.
    std::string ElevatedTempPath() override { return TempPath(); }

    uint64_t RandomNumber() override { return SystemRandom(); }

    bool CreateNewFolder(const std::string& path, TFolderAccess access, std::string& reason) override
    {
        return CreateNewDirectory(path, access, &reason);
    }

    TPathKind PathKind(const std::string& path) override { return PathKindOf(path); }

    std::vector<std::string> FolderNames(const std::string& path) override
    {
        return DirectoryNames(path, kFolderNamesLimit);
    }

    bool DeletePath(const std::string& path, std::string& reason) override { return RemovePath(path, &reason); }

    bool DeletePathAtRestart(const std::string& path) override { return RemovePathAtRestart(path); }

    void Sleep(uint32_t milliseconds) override
    {
        timespec rest {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000};
        while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
        }
    }

    bool ShellStart(const std::string& file, const std::string& parameters, uint16_t, TProcessHandle& process,
                    TStartFailure& failure) override
    {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0) return Failed(failure, errno);
        if (!S_ISREG(info.st_mode)) return Failed(failure, EACCES);
        ::chmod(file.c_str(), info.st_mode | S_IXUSR | S_IXGRP | S_IXOTH);

        std::vector<std::string> arguments = SplitCommandLine(parameters);
        arguments.insert(arguments.begin(), file);
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);

        pid_t pid = 0;
        const int error = ::posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv.data(), environ);
        if (error != 0) return Failed(failure, error);
        process = static_cast<TProcessHandle>(pid);
        return true;
    }

    TWaitResult WaitProcess(TProcessHandle process, uint32_t milliseconds) override
    {
        const pid_t pid = static_cast<pid_t>(process);
        if (ended_.count(pid)) return TWaitResult::Ended;
        const uint32_t start = zki::TickCount();
        while (true) {
            switch (Reap(pid)) {
            case TReap::Ended: return TWaitResult::Ended;
            case TReap::Failed: return TWaitResult::Failed;
            case TReap::Running: break;
            }
            if (zki::TickCount() - start >= milliseconds) return TWaitResult::TimedOut;
            const timespec step {0, kPollStepNanoseconds};
            ::nanosleep(&step, nullptr);
        }
    }

    void PeekMessageQueue() override {}

    bool ProcessExitCode(TProcessHandle process, uint32_t& exitCode) override
    {
        const pid_t pid = static_cast<pid_t>(process);
        if (!ended_.count(pid)) {
            const TReap state = Reap(pid);
            if (state == TReap::Failed) return false;
            if (state == TReap::Running) {
                exitCode = kExitCodeStillActive;
                return true;
            }
        }
        const int status = ended_[pid];
        if (WIFEXITED(status))
            exitCode = static_cast<uint32_t>(WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            exitCode = static_cast<uint32_t>(kExitCodeSignalBase + WTERMSIG(status));
        else
            return false;
        return true;
    }

    void EndProcess(TProcessHandle process, uint32_t) override
    {
        // A reaped child's number may belong to another process by now.
        const pid_t pid = static_cast<pid_t>(process);
        if (ended_.count(pid) || Reap(pid) != TReap::Running) return;
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ended_[pid] = status;
    }

    void RestrictLibrarySearch() override { RestrictLibrarySearchToSystem(); }

    void SoundBeep() override
    {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }

    void ShowErrorBox(const std::string& message) override { zki::ShowErrorBox(message); }

private:
    enum class TReap { Running, Ended, Failed };

    static bool Failed(TStartFailure& failure, int error)
    {
        failure.Code = static_cast<uint32_t>(error);
        failure.Reason = std::strerror(error);
        return false;
    }

    TReap Reap(pid_t pid)
    {
        int status = 0;
        pid_t got;
        do {
            got = ::waitpid(pid, &status, WNOHANG);
        } while (got < 0 && errno == EINTR);
        if (got == 0) return TReap::Running;
        if (got != pid) return TReap::Failed;
        ended_[pid] = status;
        return TReap::Ended;
    }

    std::map<pid_t, int> ended_;  // wait status of every child reaped so far
};

}  // namespace

std::unique_ptr<TOsCalls> CreateSystemOsCalls() { return std::make_unique<TOsCallsPosix>(); }

}  // namespace zki
