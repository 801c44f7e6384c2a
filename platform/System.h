// Process-level services that the archive code and the programs need from
// the system: the tick count, yielding the time slice, the running
// program's path and arguments, and the hardening of library loading.
// Each back end (posix/, win32/) implements them; nothing else here touches
// the OS.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace zki {

// A shell command that could not be started at all.
class EShellCommandError : public Exception {
public:
    using Exception::Exception;
};

// What a shell command did: its exit code and everything it wrote to its
// standard output and standard error, interleaved as written.
struct TShellCommandResult {
    int ExitCode = 0;
    std::string Output;
};

// Runs command (UTF-8 text) through the system's shell (/bin/sh -c on
// POSIX hosts, cmd.exe /c on Windows), its standard input empty, and waits
// for it to end. A command the shell cannot find ends with the shell's own
// exit code and message (127 for sh). A command ended by a signal gives
// 128 plus the signal's number. Raises EShellCommandError when the shell
// itself cannot be started.
TShellCommandResult RunShellCommand(const std::string& command);

// text as one word of the shell RunShellCommand uses: in single quotes
// (each quote in it written '\'') on POSIX hosts, in double quotes on
// Windows (whose file names hold none).
std::string QuotedForShell(const std::string& text);

// Milliseconds since an arbitrary start; wraps around like a 32-bit counter.
uint32_t TickCount();

// Gives up the rest of the current time slice (the equivalent of Sleep(0)).
void YieldTimeSlice();

// Waits milliseconds.
void SleepMilliseconds(uint32_t milliseconds);

// Writes text as it is to the process's standard output or standard error
// (nothing when there is none, as for a Windows program without a console
// whose streams were not redirected).
void WriteStandardOutput(const std::string& text);
void WriteStandardError(const std::string& text);

// Writes text to the console the user started the program from: standard
// output when it leads somewhere (a console, a file, a pipe); else, on
// Windows, the console of the parent process or of the parent's parent (a
// package's launcher, which starts this program, has none of its own),
// attached for the write and let go after it. Nothing when there is none.
void WriteStartingConsole(const std::string& text);

// The number of processors the system offers this process; at least 1.
int ProcessorCount();

// Full path of the running program file.
std::string ProgramFileName();

// Windows builds: the arguments the program was started with, its own name
// left out, split from the process's command line by the Windows rules.
// (POSIX programs take theirs from main.)
std::vector<std::string> ProgramArguments();

// The value of an environment variable as UTF-8 text; nothing when it is
// not set.
std::optional<std::string> EnvironmentVariable(const std::string& name);

// Restricts the search for libraries that the process loads later to the
// system directory, so that a library planted beside the program (in a
// downloads or temporary folder) is never loaded. Does nothing where the
// system lacks the call, or has no such search (POSIX hosts).
void RestrictLibrarySearchToSystem();

// An error message for the user: on Windows a modal box with a stop icon and
// no owner window, titled with the program's file name, its long lines
// wrapped so that a long path stays readable; elsewhere the whole message as
// one line on stderr.
void ShowErrorBox(const std::string& message);

// A message for the user to read: on Windows a modal box with an
// information icon and no owner window, titled caption; elsewhere the
// message on stdout.
void ShowInformationBox(const std::string& caption, const std::string& message);

}  // namespace zki
