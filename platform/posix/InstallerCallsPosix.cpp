// The installer's calls on POSIX hosts: no elevation prompt (the user runs
// the installer with the rights it needs), no registry, processes through
// posix_spawn.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/CommandLine.h"
#include "platform/FileSystem.h"
#include "platform/FolderSecurity.h"
#include "platform/InstallerCalls.h"

extern char** environ;  // the process environment, as POSIX defines it

namespace zki {

namespace {

constexpr long kPollStepNanoseconds = 20'000'000;  // 20 ms between looks at a process
constexpr int kExitCodeSignalBase = 128;           // exit code of a process ended by signal s: 128 + s

// The file actions of one posix_spawn, destroyed on every way out.
struct TSpawnActions {
    posix_spawn_file_actions_t Actions;
    TSpawnActions() { ::posix_spawn_file_actions_init(&Actions); }
    TSpawnActions(const TSpawnActions&) = delete;
    TSpawnActions& operator=(const TSpawnActions&) = delete;
    ~TSpawnActions() { ::posix_spawn_file_actions_destroy(&Actions); }
};

// The flock on the lock file, held while the descriptor is open. The file
// stays: removing it would let a third run lock a new file of the same name
// while the second still holds the old one.
class TInstallLockPosix final : public TInstallLock {
public:
    explicit TInstallLockPosix(int fd) : fd_(fd) {}
    TInstallLockPosix(const TInstallLockPosix&) = delete;
    TInstallLockPosix& operator=(const TInstallLockPosix&) = delete;
    ~TInstallLockPosix() override { ::close(fd_); }

private:
    int fd_;
};

class TInstallerCallsPosix final : public TInstallerCalls {
public:
    bool IsElevated() override { return true; }

    TProcessRun RunElevated(const std::string&, const std::string&) override
    {
        TProcessRun run;
        run.Failure.Code = ENOSYS;
        run.Failure.Reason = "this system has no elevation prompt";
        return run;
    }

    bool StartDetached(const std::string& program, const std::string& parameters) override
    {
        std::vector<std::string> arguments = SplitCommandLine(parameters);
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        return ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
    }

    uint32_t ProcessId() override { return static_cast<uint32_t>(::getpid()); }

    void WaitForProcessEnd(uint32_t processId, uint32_t milliseconds) override
    {
        const timespec step {0, kPollStepNanoseconds};
        for (uint32_t waited = 0; waited < milliseconds; waited += kPollStepNanoseconds / 1'000'000) {
            if (::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH) return;
            ::nanosleep(&step, nullptr);
        }
    }

    void WriteRegistryValues(TRegistryHive, const std::string&, const std::vector<TRegistryValue>&) override {}
    std::optional<std::string> ReadRegistryText(TRegistryHive, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    bool DeleteRegistryKey(TRegistryHive, const std::string&) override { return false; }
    bool RemoveAtRestart(const std::string&) override { return false; }

    bool CreateNewFolder(const std::string& path, TFolderAccess access, std::string& reason) override
    {
        return CreateNewDirectory(path, access, &reason);
    }
    void ProtectFolder(const std::string& path) override { ProtectDirectory(path); }
    bool IsWritableByOthers(const std::string& path) override { return zki::IsWritableByOthers(path); }

    std::optional<TRegistryData> ReadRegistryValue(TRegistryHive, TRegistryView, const std::string&,
                                                   const std::string&) override
    {
        return std::nullopt;
    }
    void SetRegistryValue(TRegistryHive, TRegistryView, const std::string&, const std::string&,
                          const TRegistryData&) override
    {
    }
    bool RegistryKeyExists(TRegistryHive, TRegistryView, const std::string&) override { return false; }
    bool DeleteRegistryValueIn(TRegistryHive, TRegistryView, const std::string&, const std::string&) override
    {
        return false;
    }
    bool DeleteEmptyRegistryKey(TRegistryHive, TRegistryView, const std::string&) override { return false; }
    void AnnounceAssociationsChange() override {}
    // As Windows starts a program: the parameters split by its rules, any
    // regular file runnable (a payload file may come without its execute
    // bits), in directory when one is given. A window to hide there is not.
    TProcessRun RunAndWait(const std::string& program, const std::string& parameters, const std::string& directory,
                           bool) override
    {
        TProcessRun run;
        const auto failed = [&run](int error) {
            run.Failure.Code = static_cast<uint32_t>(error);
            run.Failure.Reason = std::strerror(error);
            return run;
        };
        struct stat info {};
        if (::stat(program.c_str(), &info) != 0) return failed(errno);
        if (!S_ISREG(info.st_mode)) return failed(EACCES);
        if ((info.st_mode & S_IXUSR) == 0) ::chmod(program.c_str(), info.st_mode | S_IXUSR | S_IXGRP | S_IXOTH);

        std::vector<std::string> arguments = SplitCommandLine(parameters);
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);

        TSpawnActions actions;
        if (!directory.empty()) {
            if (const int error = ::posix_spawn_file_actions_addchdir_np(&actions.Actions, directory.c_str()))
                return failed(error);
        }
        pid_t pid = 0;
        if (const int error = ::posix_spawn(&pid, program.c_str(), &actions.Actions, nullptr, argv.data(), environ))
            return failed(error);
        run.Started = true;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) {
                run.ExitCode = 1;  // the end cannot be seen: taken for a failure
                return run;
            }
        }
        if (WIFEXITED(status))
            run.ExitCode = static_cast<uint32_t>(WEXITSTATUS(status));
        else
            run.ExitCode = static_cast<uint32_t>(kExitCodeSignalBase + WTERMSIG(status));
        return run;
    }
    std::optional<TWindowsVersion> WindowsVersion() override { return std::nullopt; }

    std::string LocalDate() override
    {
        const std::time_t now = std::time(nullptr);
        std::tm local {};
        char text[16] = {};
        if (::localtime_r(&now, &local) == nullptr || std::strftime(text, sizeof(text), "%Y%m%d", &local) == 0)
            return {};
        return text;
    }
    std::unique_ptr<TRestartSession> StartRestartSession(const std::vector<std::string>&) override { return nullptr; }
    std::unique_ptr<TInstallLock> TakeInstallLock(const std::string& id) override
    {
        const std::string path = TemporaryDirectory() + "/" + InstallLockName(id) + ".lock";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) throw EInstallLockError("cannot open the lock file " + path + ": " + std::strerror(errno));
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::make_unique<TInstallLockPosix>(fd);
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return nullptr;
        throw EInstallLockError("cannot lock " + path + ": " + std::strerror(error));
    }
    bool DeleteRegistryValue(TRegistryHive, const std::string&, const std::string&) override { return false; }
    void AnnounceEnvironmentChange() override {}
    std::string ShellFolderPath(TShellFolder, bool) override { return {}; }
    void CreateShortcut(const TShortcut& shortcut) override
    {
        throw EShortcutError(shortcut.LinkFile + ": this system has no shell links");
    }
    // Nobody is elevated here: the program starts as this process does.
    bool StartAsUser(const std::string& program, const std::string& parameters, const std::string&) override
    {
        return StartDetached(program, parameters);
    }
    // The language of the locale the environment names, as the C library reads it.
    std::string UserLanguage() override
    {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            if (!value || !*value) continue;
            std::string code(value, std::strcspn(value, "_.@-"));
            if (code == "C" || code == "POSIX") return {};
            for (char& c : code) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            return code;
        }
        return {};
    }
};

}  // namespace

std::unique_ptr<TInstallerCalls> CreateSystemInstallerCalls() { return std::make_unique<TInstallerCallsPosix>(); }

}  // namespace zki
