// The launcher: the main sequence that runs when a package file is started.
//
// It opens the package so that nobody can change, rename or replace it
// until the installer has ended (others may read it), finds the payload
// through the marker, and makes one new folder of its own for the run: a
// random name, never an existing folder, under <Windows directory>\Temp
// with an access list only administrators change when the launcher runs
// elevated, under the user's temporary directory otherwise. Archive 1 is
// copied into that folder and the installer program extracted beside it;
// the installer is started from there with the package and archive paths
// and the package's own arguments, the launcher waits for its end and exits
// with its exit code. The folder and all it holds are removed on every way
// out; a bare launcher (no payload) makes none.
// Every system call goes through TOsCalls; files go through TFileStream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/PackageLayout.h"
#include "package/PayloadSearch.h"
#include "platform/Exception.h"
#include "platform/OsCalls.h"
#include "platform/Stream.h"

namespace zki {

constexpr const char* kInstallerFileName = "VXInstall.exe";
constexpr const char* kArchiveFileName = "Setup.tmp";  // archive 1's copy, in the run folder
constexpr const char* kRunFolderPrefix = "ZKI";        // then 16 hex digits of a random number
constexpr int kRunFolderAttempts = 16;                 // names taken already, each followed by a fresh one
constexpr int kRemoveAttempts = 5;                     // a file still in use gets this many tries ...
constexpr uint32_t kRemoveRetryMilliseconds = 200;     // ... this far apart
constexpr uint32_t kWaitStepMilliseconds = 100;
constexpr uint16_t kShowNormal = 1;       // SW_SHOWNORMAL
constexpr int kExitCodeNoPayload = 0;     // a bare launcher beeps and ends successfully
constexpr int kExitCodeFailure = 1;       // an exception reached the default handler
constexpr int kExitCodeCancelled = 1223;  // the user declined the installer's elevation prompt

// The package's archive 1 has a length of 0 or below.
class EInvalidArchiveLength : public Exception {
public:
    explicit EInvalidArchiveLength(int32_t length);
};

// The installer could not be started: its path and the system's reason.
class EInstallerStartError : public Exception {
public:
    EInstallerStartError(const std::string& installerPath, const std::string& reason);
};

// The installer ran, but its exit code cannot be read.
class EInstallerExitCodeUnknown : public Exception {
public:
    explicit EInstallerExitCodeUnknown(const std::string& installerPath);
};

// No folder for the run could be made in parent (empty: the system names
// none): the system's reason.
class ERunFolderError : public Exception {
public:
    ERunFolderError(const std::string& parent, const std::string& reason);
};

// The payload offset of the named file (see SearchPayload); the file is
// opened for reading while others may read and write it, and closed again.
// Raises EFOpenError when it cannot be opened.
int32_t LocatePayload(const std::string& fileName);

// Makes the run's folder and returns its full path: "ZKI" and 16 hex digits
// of the system's random source, in ElevatedTempPath with the protected
// access when elevated, else in TempPath with the access it inherits. A name
// taken already is never reused; the next attempt draws a new one. Raises
// ERunFolderError when the system gives no parent or kRunFolderAttempts
// names could not be created.
std::string MakeRunFolder(TOsCalls& os, bool elevated);

// Removes folder and everything in it; links in it are removed, never
// followed. What is still in use gets kRemoveAttempts tries,
// kRemoveRetryMilliseconds apart; what stays after that is left to the
// system's removal at restart when elevated (which that needs). Never
// raises: the run's result does not depend on it.
void RemoveRunFolder(TOsCalls& os, const std::string& folder, bool elevated) noexcept;

// The run folder as an owner: made by the constructor (MakeRunFolder, which
// may raise), removed with what it holds by the destructor
// (RemoveRunFolder), on every way out of the scope that holds it.
class TRunFolder {
public:
    explicit TRunFolder(TOsCalls& os);
    ~TRunFolder();
    TRunFolder(const TRunFolder&) = delete;
    TRunFolder& operator=(const TRunFolder&) = delete;

    // The folder's full path, without a delimiter at the end.
    const std::string& Path() const { return path_; }
    // The full path of name inside the folder.
    std::string PathOf(const std::string& name) const;

private:
    TOsCalls& os_;
    bool elevated_;
    std::string path_;
};

// How a start through the shell went.
struct TRunOutcome {
    bool Started = false;
    TStartFailure Failure;      // why, when not Started
    bool ExitCodeRead = false;  // after a wait: the exit code could be read
    uint32_t ExitCode = 0;
};

// Starts fileName through the shell with parameters; with wait, waits in
// 100 ms steps (one look at the message queue after each) until the process
// ends, then reads its exit code and ends the process unless it has ended.
TRunOutcome RunProcess(TOsCalls& os, const std::string& fileName, const std::string& parameters, uint16_t showCommand,
                       bool wait);

// RunProcess as one number: the exit code, or -1 when the start fails or
// the exit code cannot be read. Without wait a successful start returns 0.
int32_t RunAndWait(TOsCalls& os, const std::string& fileName, const std::string& parameters, uint16_t showCommand,
                   bool wait);

// The installer's parameters: "/SOURCE=<package>" and "/DATA=<archive>",
// each enclosed whole in double quotes, one space between them; then each
// of arguments (the package's own), after one space, in double quotes too
// (QuoteArgument). Without arguments the text ends after the /DATA= switch.
std::string InstallerParameters(const std::string& packagePath, const std::string& archivePath,
                                const std::vector<std::string>& arguments = {});

// The main sequence, top to bottom, with the arguments the package was
// started with (its own name left out). Returns the exit code: the
// installer's, 0 for a package without payload, 1223 when the user declined
// the installer's elevation prompt. Failures that the sequence does not
// discard leave it as exceptions (EInstallerStartError when the installer
// cannot be started), after the run folder has been removed.
int RunMainSequence(TOsCalls& os, const std::vector<std::string>& arguments);

// The program: restricts library loading to the system directory, then runs
// the main sequence under the default handler, which shows the message of
// an exception that leaves it in the error box. Returns the process exit
// code: the main sequence's, or 1 after such an exception.
int RunLauncher(TOsCalls& os, const std::vector<std::string>& arguments);

}  // namespace zki
