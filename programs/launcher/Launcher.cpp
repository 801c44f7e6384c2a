// The launcher's main sequence and its helpers.
//
// Everything the run writes goes into one folder that the run makes new
// (TRunFolder): another package's launcher, or a leftover of an earlier
// run, can never hand it a file, and when it runs elevated nobody but the
// administrators can swap the installer between its extraction and its
// start. The package stays open without write or delete sharing from the
// first read to the installer's end, so the bytes the installer reads are
// the ones the launcher read. The folder's owner removes it on every way
// out, an exception included; a file that stays in use gets a few retries
// and then, when elevated, the system's removal at restart.
//
// Which failures are discarded and which reach the default handler is part
// of the contract:
//   - the extraction of the installer entry: every failure discarded;
//   - the start of the installer: the user declining the elevation prompt
//     ends quietly with exit code 1223; any other failure reaches the
//     default handler, as does an exit code that cannot be read;
//   - the removal of the run folder: never a failure of the run;
//   - everything else (package unreadable or held for writing by another
//     program, no run folder, temporary archive or installer file not
//     created or written, package cut short) reaches the default handler.
#include "programs/launcher/Launcher.h"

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

ERunFolderError::ERunFolderError(const std::string& parent, const std::string& reason)
        : Exception(parent.empty() ? "Cannot create a folder for the installer: " + reason
                                   : "Cannot create a folder for the installer in \"" + parent + "\": " + reason)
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

// Copies archive 1 of the open package into the temporary archive file.
// The destination is closed before the copy's failure leaves.
int32_t CopyFirstArchive(TFileStream& source, int32_t payloadOffset, const std::string& archivePath)
{
    TFileStream dest(archivePath, TFileMode::CreateExclusive);
    source.SetPosition(payloadOffset);
    uint8_t lengthBytes[4];
    source.ReadBuffer(lengthBytes, sizeof(lengthBytes));
    const auto length = static_cast<int32_t>(GetLE32(lengthBytes));
    if (length <= 0) throw EInvalidArchiveLength(length);
    dest.CopyFrom(source, length);
    return length;
}

std::string WithDelimiter(TOsCalls& os, std::string directory)
{
    if (!directory.empty() && directory.back() != os.PathDelimiter()) directory += os.PathDelimiter();
    return directory;
}

std::string RunFolderName(uint64_t random)
{
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string name = kRunFolderPrefix;
    for (int shift = 60; shift >= 0; shift -= 4) name += kHexDigits[(random >> shift) & 0xF];
    return name;
}

// Removes path and, for a directory, everything in it first; a link is
// removed itself. True when nothing stands at path any more. atRestart
// hands everything to the removal at the system's next start instead: the
// contents before their folder, so that the folder is empty by its turn.
bool RemoveTree(TOsCalls& os, const std::string& path, bool atRestart = false)
{
    const TPathKind kind = os.PathKind(path);
    if (kind == TPathKind::Missing) return true;
    if (kind == TPathKind::Directory)
        for (const std::string& name : os.FolderNames(path)) RemoveTree(os, WithDelimiter(os, path) + name, atRestart);
    if (atRestart) return os.DeletePathAtRestart(path);
    std::string reason;
    return os.DeletePath(path, reason) || os.PathKind(path) == TPathKind::Missing;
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

}  // namespace

int32_t LocatePayload(const std::string& fileName)
{
    TFileStream file(fileName, TFileMode::OpenReadShared);
    return SearchPayload(file).Offset;
}

std::string MakeRunFolder(TOsCalls& os, bool elevated)
{
    const std::string parent = WithDelimiter(os, elevated ? os.ElevatedTempPath() : os.TempPath());
    if (parent.empty())
        throw ERunFolderError({}, elevated ? "the system names no Windows directory"
                                           : "the system names no temporary directory");
    const TFolderAccess access = elevated ? TFolderAccess::Protected : TFolderAccess::Inherited;
    std::string reason;
    for (int attempt = 0; attempt < kRunFolderAttempts; ++attempt) {
        const std::string folder = parent + RunFolderName(os.RandomNumber());
        if (os.CreateNewFolder(folder, access, reason)) return folder;
    }
    throw ERunFolderError(parent, reason);
}

void RemoveRunFolder(TOsCalls& os, const std::string& folder, bool elevated) noexcept
{
    try {
        for (int attempt = 1;; ++attempt) {
            if (RemoveTree(os, folder)) return;
            if (attempt == kRemoveAttempts) break;
            os.Sleep(kRemoveRetryMilliseconds);
        }
        if (elevated) RemoveTree(os, folder, true);
    } catch (...) {
        // Whatever stays behind, the run's result stands.
    }
}

TRunFolder::TRunFolder(TOsCalls& os) : os_(os), elevated_(os.IsElevated()), path_(MakeRunFolder(os, elevated_)) {}

TRunFolder::~TRunFolder() { RemoveRunFolder(os_, path_, elevated_); }

std::string TRunFolder::PathOf(const std::string& name) const { return WithDelimiter(os_, path_) + name; }

TRunOutcome RunProcess(TOsCalls& os, const std::string& fileName, const std::string& parameters, uint16_t showCommand,
                       bool wait)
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
    // Held until the installer has ended, which reads the package again.
    TFileStream package(run.PackagePath, TFileMode::OpenReadDenyWrite);
    const int32_t payloadOffset = SearchPayload(package).Offset;
    if (payloadOffset <= 0) {
        os.SoundBeep();
        return kExitCodeNoPayload;
    }
    const TRunFolder folder(os);
    run.ArchivePath = folder.PathOf(kArchiveFileName);
    run.InstallerPath = folder.PathOf(kInstallerFileName);
    run.Archive1Size = CopyFirstArchive(package, payloadOffset, run.ArchivePath);
    {
        TFileStream installer(run.InstallerPath, TFileMode::CreateExclusive);
        ExtractInstallerInto(run.ArchivePath, installer);
    }

    const TRunOutcome outcome = RunProcess(
        os, run.InstallerPath, InstallerParameters(run.PackagePath, run.ArchivePath, arguments), kShowNormal, true);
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

}  // namespace zki
