// The launcher's main sequence and its helpers. Which failures are discarded
// and which reach the default handler is part of the contract:
//   - the extraction of the installer entry: every failure discarded;
//   - the creation of the installer file in the Windows directory: a failure
//     sends the file to the temporary directory;
//   - the start of the installer: the user declining the elevation prompt
//     ends quietly with exit code 1223; any other failure reaches the
//     default handler, as does an exit code that cannot be read;
//   - everything else (package unreadable, temporary archive not created or
//     written, package cut short, installer file not creatable in the
//     temporary directory either) reaches the default handler.
#include "programs/launcher/Launcher.h"

#include <memory>

#include "instcompress/InstCompressIntf.h"
#include "package/PayloadSearch.h"
#include "platform/ByteOrder.h"
#include "platform/CommandLine.h"
#include "platform/Strings.h"

namespace zki {

EInvalidArchiveLength::EInvalidArchiveLength(int32_t length)
    : Exception("Invalid package: archive length " + std::to_string(length) + " in the payload")
{
}

EInstallerStartError::EInstallerStartError(const std::string& installerPath, const std::string& reason)
    : Exception("Cannot start the installer \"" + installerPath + "\": " + reason)
{
}

EInstallerExitCodeUnknown::EInstallerExitCodeUnknown(const std::string& installerPath)
    : Exception("Cannot read the exit code of the installer \"" + installerPath + "\"")
{
}

namespace {

// The values of one launcher run, set once.
struct TLauncherRun {
    std::string PackagePath;
    std::string ArchivePath;
    std::string InstallerPath;
    int32_t Archive1Size = 0;
};

// Copies archive 1 of the package into the temporary archive file. The
// destination is closed before the source, also when the copy fails.
int32_t CopyFirstArchive(const std::string& packagePath, int32_t payloadOffset, const std::string& archivePath)
{
    TFileStream source(packagePath, TFileMode::OpenReadShared);
    TFileStream dest(archivePath, TFileMode::CreateExclusive);
    source.SetPosition(payloadOffset);
    uint8_t lengthBytes[4];
    source.ReadBuffer(lengthBytes, sizeof(lengthBytes));
    const auto length = static_cast<int32_t>(GetLE32(lengthBytes));
    if (length <= 0) throw EInvalidArchiveLength(length);
    dest.CopyFrom(source, length);
    return length;
}

// Extracts the installer entry into the open file; every failure of the
// extraction is discarded, and the file keeps what was written.
void ExtractInstallerInto(const std::string& archivePath, TFileStream& installer)
{
    try {
        ExtractOneFile(archivePath, installer, kInstallerEntryName, TShowProgressEvent());
    } catch (const std::exception&) {
        // The installer is started as far as it was written.
    }
}

} // namespace

int32_t LocatePayload(const std::string& fileName)
{
    TFileStream file(fileName, TFileMode::OpenReadShared);
    return SearchPayload(file).Offset;
}

std::string MakeTempFileName(TOsCalls& os)
{
    const std::string directory = os.TempPath();
    if (directory.empty())
        throw EFCreateError(std::string(kTempFilePrefix) + "*.tmp", "the system gives no temporary directory");
    return os.CreateTempFile(directory, kTempFilePrefix);
}

std::string WindowsDirectory(TOsCalls& os)
{
    std::string directory = os.WindowsDirectory();
    if (!directory.empty() && directory.back() != os.PathDelimiter()) directory += os.PathDelimiter();
    return directory;
}

TRunOutcome RunProcess(TOsCalls& os, const std::string& fileName, const std::string& parameters,
                       uint16_t showCommand, bool wait)
{
    TRunOutcome outcome;
    TProcessHandle process = 0;
    outcome.Started = os.ShellStart(fileName, parameters, showCommand, process, outcome.Failure);
    if (outcome.Started && wait) {
        while (os.WaitProcess(process, kWaitStepMilliseconds) == TWaitResult::TimedOut) os.PeekMessageQueue();
        outcome.ExitCodeRead = os.ProcessExitCode(process, outcome.ExitCode);
        os.EndProcess(process, 0);
    }
    return outcome;
}

int32_t RunAndWait(TOsCalls& os, const std::string& fileName, const std::string& parameters, uint16_t showCommand,
                   bool wait)
{
    const TRunOutcome outcome = RunProcess(os, fileName, parameters, showCommand, wait);
    if (!outcome.Started || (wait && !outcome.ExitCodeRead)) return -1;
    return static_cast<int32_t>(outcome.ExitCode);
}

std::string InstallerParameters(const std::string& packagePath, const std::string& archivePath,
                                const std::vector<std::string>& arguments)
{
    std::string parameters = "\"/SOURCE=" + packagePath + "\" \"/DATA=" + archivePath + "\"";
    for (const std::string& argument : arguments) parameters += " " + QuoteArgument(argument);
    return parameters;
}

int RunMainSequence(TOsCalls& os, const std::vector<std::string>& arguments)
{
    TLauncherRun run;
    run.PackagePath = os.ProgramFileName();
    const int32_t payloadOffset = LocatePayload(run.PackagePath);
    if (payloadOffset <= 0) {
        os.SoundBeep();
        return kExitCodeNoPayload;
    }
    run.ArchivePath = MakeTempFileName(os);
    const std::string windowsDirectory = WindowsDirectory(os);
    run.InstallerPath = windowsDirectory + kInstallerFileName;
    run.Archive1Size = CopyFirstArchive(run.PackagePath, payloadOffset, run.ArchivePath);

    // First attempt in the Windows directory (none when the system names no
    // such directory), then the temporary directory.
    std::unique_ptr<TFileStream> installer;
    if (!windowsDirectory.empty()) {
        try {
            installer = std::make_unique<TFileStream>(run.InstallerPath, TFileMode::CreateExclusive);
        } catch (const EFCreateError&) {
            installer.reset();
        }
    }
    if (!installer) {
        run.InstallerPath = ExtractFilePath(run.ArchivePath) + kInstallerFileName;
        installer = std::make_unique<TFileStream>(run.InstallerPath, TFileMode::CreateExclusive);
    }
    ExtractInstallerInto(run.ArchivePath, *installer);
    installer.reset();

    const TRunOutcome outcome = RunProcess(os, run.InstallerPath,
                                           InstallerParameters(run.PackagePath, run.ArchivePath, arguments),
                                           kShowNormal, true);
    if (!outcome.Started) {
        if (outcome.Failure.Code == kErrorCancelled) return kExitCodeCancelled;
        throw EInstallerStartError(run.InstallerPath, outcome.Failure.Reason);
    }
    if (!outcome.ExitCodeRead) throw EInstallerExitCodeUnknown(run.InstallerPath);
    // Exit codes are 32-bit words on Windows; the process keeps every bit.
    return static_cast<int>(outcome.ExitCode);
}

int RunLauncher(TOsCalls& os, const std::vector<std::string>& arguments)
{
    os.RestrictLibrarySearch();
    try {
        return RunMainSequence(os, arguments);
    } catch (const std::exception& error) {
        os.ShowErrorBox(error.what());
    } catch (...) {
        os.ShowErrorBox("Unexpected failure");
    }
    return kExitCodeFailure;
}

} // namespace zki
