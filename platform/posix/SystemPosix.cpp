/*
 * Gives the System.h calls their POSIX form: a millisecond tick from the monotonic clock, sleeping
 * and yielding, the processor count, the program's own path read from /proc/self/exe, environment
 * lookup, message boxes written to the standard streams, and shell commands run through popen with
 * their output gathered into one text.
 */
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/System.h"

namespace zki {

uint32_t TickCount()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Truncated to 32 bits, the tick wraps every 2^32 ms, about 49.7 days; differences taken in
    // uint32_t stay right across one wrap.
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void YieldTimeSlice() { sched_yield(); }

void SleepMilliseconds(uint32_t milliseconds)
{
    timespec wait {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
    }
}

int ProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // An error (-1) or zero gives 1; counts above 1024 are capped there.
    return count < 1 ? 1 : count > 1024 ? 1024 : static_cast<int>(count);
}

std::string ProgramFileName()
{
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length; a
    // failure gives an empty string.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return {};
    return std::string(path, static_cast<size_t>(n));
}

std::optional<std::string> EnvironmentVariable(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

// There is no library search to narrow here.
void RestrictLibrarySearchToSystem() {}

void ShowErrorBox(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
}

void ShowInformationBox(const std::string&, const std::string& message)
{
    std::fprintf(stdout, "%s\n", message.c_str());
    std::fflush(stdout);
}

TShellCommandResult RunShellCommand(const std::string& command)
{
    // The shell's own redirections merge the two streams into the one pipe,
    // and give the command nothing to read.
    const std::string line = "exec </dev/null 2>&1; " + command;
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) throw EShellCommandError("Cannot start the shell for \"" + command + "\"");
    TShellCommandResult result;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.Output.append(buffer, n);
    const int status = pclose(pipe);
    if (status == -1) throw EShellCommandError("Cannot wait for the shell running \"" + command + "\"");
    // A command ended by a signal reports 128 plus its number, as SIGTERM (15) gives 143; any
    // other end counts as 1.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
    return result;
}

std::string QuotedForShell(const std::string& text)
{
    std::string quoted = "'";
    // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace zki
