// The launcher's calls into the operating system, behind one interface.
//
// The launcher's main sequence is written against TOsCalls only, so that the
// real system (platform/win32, a faithful stand-in in platform/posix) and the
// tests' fake can stand behind it. Each operation is one system call or a
// close stand-in for it; the sequencing (the 100 ms wait loop, the run
// folder's name, its removal and the retries, the beep) belongs to the
// launcher, not here. What the archive component needs of the system (the
// tick count, the time-slice yield) and the programs' own services are in
// System.h; ProgramFileName is here too because the launcher's tests must
// choose the package file it reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/FolderSecurity.h"

namespace zki {

// A started process as the back end knows it; 0 means none.
using TProcessHandle = uintptr_t;

// How one bounded wait on a process ended.
enum class TWaitResult {
    Ended,     // the process has ended
    TimedOut,  // still running after the wait's time
    Failed,    // the wait itself failed
};

// Exit code reported for a process that is still running (STILL_ACTIVE).
constexpr uint32_t kExitCodeStillActive = 259;

// ERROR_CANCELLED: the user declined the prompt that a start asked for
// (elevation). Also the exit code of a program that ends for that reason.
constexpr uint32_t kErrorCancelled = 1223;

// Why a start through the shell failed: the system's error code and its
// description.
struct TStartFailure {
    uint32_t Code = 0;
    std::string Reason;
};

class TOsCalls {
public:
    virtual ~TOsCalls() = default;

    // The separator of directory parts in the system's paths.
    virtual char PathDelimiter() const = 0;

    // Full path of the running program file.
    virtual std::string ProgramFileName() = 0;

    // The system's temporary directory, ending with the path delimiter;
    // empty when the system gives none.
    virtual std::string TempPath() = 0;

    // The Windows directory as the system reports it (on POSIX hosts the
    // user's cache directory); empty when the system gives none.
    virtual std::string WindowsDirectory() = 0;

    // True when this process runs with an administrator's full rights
    // (IsProcessElevated).
    virtual bool IsElevated() = 0;

    // The directory for an elevated run's temporary files, ending with the
    // path delimiter: <Windows directory>\Temp\, which only administrators
    // change. POSIX hosts have no such place and give TempPath. Empty when
    // the system gives none.
    virtual std::string ElevatedTempPath() = 0;

    // 64 unpredictable bits from the system's random source (SystemRandom).
    // Raises EFileSystemError when the source cannot be read.
    virtual uint64_t RandomNumber() = 0;

    // Creates the directory path, whose parent must exist, with access
    // (CreateNewDirectory). False, with the system's reason, when anything
    // stands at path already or it cannot be created.
    virtual bool CreateNewFolder(const std::string& path, TFolderAccess access, std::string& reason) = 0;

    // What stands at path; a link (a symbolic link, a junction) is reported
    // as TPathKind::SymbolicLink and never followed.
    virtual TPathKind PathKind(const std::string& path) = 0;

    // The names in the directory path (not "." and ".."); none when it
    // cannot be read.
    virtual std::vector<std::string> FolderNames(const std::string& path) = 0;

    // Removes the file, link or empty directory at path (RemovePath). False,
    // with the system's reason, when it could not be removed.
    virtual bool DeletePath(const std::string& path, std::string& reason) = 0;

    // Asks the system to remove path when it next starts (a directory only
    // if empty by then); false when it cannot: without administrator rights,
    // and always on POSIX hosts.
    virtual bool DeletePathAtRestart(const std::string& path) = 0;

    // Suspends the calling thread for milliseconds.
    virtual void Sleep(uint32_t milliseconds) = 0;

    // Starts file through the shell ("Open", empty working directory text)
    // with the parameters text. True on success, process then names it;
    // false on failure, failure then says why.
    virtual bool ShellStart(const std::string& file, const std::string& parameters, uint16_t showCommand,
                            TProcessHandle& process, TStartFailure& failure) = 0;
    // Waits at most milliseconds for the process to end.
    virtual TWaitResult WaitProcess(TProcessHandle process, uint32_t milliseconds) = 0;
    // One look at the thread's message queue; removes nothing.
    virtual void PeekMessageQueue() = 0;
    // The process's exit code (kExitCodeStillActive while it runs); false
    // when it cannot be read.
    virtual bool ProcessExitCode(TProcessHandle process, uint32_t& exitCode) = 0;
    // Ends the process with exitCode unless it has ended already. The handle
    // is not closed.
    virtual void EndProcess(TProcessHandle process, uint32_t exitCode) = 0;

    // Restricts the search for libraries loaded later to the system
    // directory (RestrictLibrarySearchToSystem).
    virtual void RestrictLibrarySearch() = 0;

    // The default system beep.
    virtual void SoundBeep() = 0;
    // The default handler's report: message in an error box with a stop
    // icon and no owner window (on POSIX hosts a line on stderr).
    virtual void ShowErrorBox(const std::string& message) = 0;
};

// The OS calls of the system this program was built for.
std::unique_ptr<TOsCalls> CreateSystemOsCalls();

}  // namespace zki
