// The launcher: the main sequence that runs when a package file is started.
//
// It finds the payload through the marker, copies archive 1 into a temporary
// file, extracts the installer program into the Windows directory (or the
// temporary directory when the file cannot be created there), starts it with
// the package and archive paths, waits for its end and exits with code 0.
// Every system call goes through TOsCalls; files go through TFileStream.
#pragma once

#include <cstdint>
#include <string>

#include "package/PackageLayout.h"
#include "package/PayloadSearch.h"
#include "platform/Exception.h"
#include "platform/OsCalls.h"
#include "platform/Stream.h"

constexpr const char* kInstallerFileName = "VXInstall.exe";
constexpr const char* kTempFilePrefix = "ZKI";
constexpr uint32_t kWaitStepMilliseconds = 100;
constexpr uint16_t kShowNormal = 1;          // SW_SHOWNORMAL
constexpr int kExitCodeNormal = 0;
constexpr int kExitCodeFailure = 1;          // an exception reached the default handler

// The package's archive 1 has a length of 0 or below.
class EInvalidArchiveLength : public Exception {
public:
    explicit EInvalidArchiveLength(int32_t length);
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

// Starts fileName through the shell with parameters; with wait, waits in
// 100 ms steps (one look at the message queue after each) until the process
// ends. Returns its exit code, or -1 when the start fails or the exit code
// cannot be read. Without wait a successful start returns 0.
int32_t RunAndWait(TOsCalls& os, const std::string& fileName, const std::string& parameters, uint16_t showCommand,
                   bool wait);

// The installer's parameters: "/SOURCE=<package>" and "/DATA=<archive>",
// each enclosed whole in double quotes, one space between them.
std::string InstallerParameters(const std::string& packagePath, const std::string& archivePath);

// The main sequence, top to bottom. Failures that the sequence does not
// discard leave it as exceptions.
void RunMainSequence(TOsCalls& os);

// The program: the main sequence under the default handler, which shows the
// message of an exception that leaves it in the error box. Returns the
// process exit code: 0, or 1 after such an exception.
int RunLauncher(TOsCalls& os);
