// The launcher: the main sequence that runs when a package file is started.
//
// It finds the payload through the marker, copies archive 1 into a temporary
// file, extracts the installer program into the Windows directory (or the
// temporary directory when the file cannot be created there), starts it with
// the package and archive paths and the package's own arguments, waits for
// its end and exits with the installer's exit code.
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
constexpr const char* kTempFilePrefix = "ZKI";
constexpr uint32_t kWaitStepMilliseconds = 100;
constexpr uint16_t kShowNormal = 1;          // SW_SHOWNORMAL
constexpr int kExitCodeNoPayload = 0;        // a bare launcher beeps and ends successfully
constexpr int kExitCodeFailure = 1;          // an exception reached the default handler
constexpr int kExitCodeCancelled = 1223;     // the user declined the installer's elevation prompt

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

// The payload offset of the named file (see SearchPayload); the file is
// opened for reading while others may read and write it, and closed again.
// Raises EFOpenError when it cannot be opened.
int32_t LocatePayload(const std::string& fileName);

// Creates an empty, uniquely named file with the prefix "ZKI" in the
// system's temporary directory and returns its full name. Raises
// EFCreateError when the system gives no temporary directory or no file.
std::string MakeTempFileName(TOsCalls& os);

// The Windows directory with a path delimiter appended unless it ends with
// one; empty when the system gives none.
std::string WindowsDirectory(TOsCalls& os);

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
TRunOutcome RunProcess(TOsCalls& os, const std::string& fileName, const std::string& parameters,
                       uint16_t showCommand, bool wait);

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
// cannot be started).
int RunMainSequence(TOsCalls& os, const std::vector<std::string>& arguments);

// The program: restricts library loading to the system directory, then runs
// the main sequence under the default handler, which shows the message of
// an exception that leaves it in the error box. Returns the process exit
// code: the main sequence's, or 1 after such an exception.
int RunLauncher(TOsCalls& os, const std::vector<std::string>& arguments);

} // namespace zki
