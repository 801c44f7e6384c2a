// The launcher's main sequence and its helpers. Which failures are discarded
// and which reach the default handler is part of the contract:
//   - the extraction of the installer entry: every failure discarded;
//   - the creation of the installer file in the Windows directory: a failure
//     sends the file to the temporary directory;
//   - the start of the installer: a failure is ignored;
//   - everything else (package unreadable, temporary archive not created or
//     written, package cut short, installer file not creatable in the
//     temporary directory either) reaches the default handler.
#include "launcher/Launcher.h"

#include <memory>

#include "instcompress/ArchiveFormat.h"
#include "instcompress/InstCompressIntf.h"
#include "package/PayloadSearch.h"
#include "platform/Strings.h"

EInvalidArchiveLength::EInvalidArchiveLength(int32_t length)
    : Exception("Invalid package: archive length " + std::to_string(length) + " in the payload")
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

int32_t RunAndWait(TOsCalls& os, const std::string& fileName, const std::string& parameters, uint16_t showCommand,
                   bool wait)
{
    TProcessHandle process = 0;
    bool ok = os.ShellStart(fileName, parameters, showCommand, process);
    uint32_t exitCode = 0;
    if (ok && wait) {
        while (os.WaitProcess(process, kWaitStepMilliseconds) == TWaitResult::TimedOut) os.PeekMessageQueue();
        ok = os.ProcessExitCode(process, exitCode);
        os.EndProcess(process, 0);
    }
    if (!ok) return -1;
    return static_cast<int32_t>(exitCode);
}

std::string InstallerParameters(const std::string& packagePath, const std::string& archivePath)
{
    return "\"/SOURCE=" + packagePath + "\" \"/DATA=" + archivePath + "\"";
}

void RunMainSequence(TOsCalls& os)
{
    TLauncherRun run;
    run.PackagePath = os.ProgramFileName();
    const int32_t payloadOffset = LocatePayload(run.PackagePath);
    if (payloadOffset <= 0) {
        os.SoundBeep();
        return;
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

    RunAndWait(os, run.InstallerPath, InstallerParameters(run.PackagePath, run.ArchivePath), kShowNormal, true);
}

int RunLauncher(TOsCalls& os)
{
    try {
        RunMainSequence(os);
        return kExitCodeNormal;
    } catch (const std::exception& error) {
        os.ShowErrorBox(error.what());
    } catch (...) {
        os.ShowErrorBox("Unexpected failure");
    }
    return kExitCodeFailure;
}
