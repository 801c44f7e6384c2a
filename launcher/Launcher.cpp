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

#include <algorithm>
#include <memory>
#include <vector>

#include "instcompress/ArchiveFormat.h"
#include "instcompress/InstCompressIntf.h"
#include "launcher/PayloadMarker.h"
#include "platform/Strings.h"

EInvalidArchiveLength::EInvalidArchiveLength(int32_t length)
    : Exception("Invalid package: archive length " + std::to_string(length) + " in the payload")
{
}

namespace {

// Reads up to count bytes at offset; fewer only at the end of the stream.
int32_t ReadAt(TStream& stream, int64_t offset, uint8_t* buffer, int32_t count)
{
    stream.SetPosition(offset);
    int32_t done = 0;
    while (done < count) {
        const int32_t n = stream.Read(buffer + done, count - done);
        if (n <= 0) break;
        done += n;
    }
    return done;
}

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

TPayloadSearch SearchPayload(TStream& stream)
{
    const std::string text = PayloadMarkerText();
    const int64_t streamSize = stream.Size();
    std::vector<uint8_t> chunk(static_cast<size_t>(kSearchChunkSize));
    int64_t base = 0;
    int32_t n = ReadAt(stream, base, chunk.data(), kSearchChunkSize);
    while (n > kMarkerTextSize) {
        const auto end = chunk.begin() + n;
        const auto found = std::search(chunk.begin(), end, text.begin(), text.end());
        if (found != end) {
            TPayloadSearch result;
            result.MarkerOffset = base + (found - chunk.begin());
            uint8_t value[kMarkerValueSize];
            if (ReadAt(stream, result.MarkerOffset + kMarkerTextSize, value, kMarkerValueSize) < kMarkerValueSize)
                return result;
            if (value[0] == kMarkerNoPayload) return result;
            const auto offset = static_cast<int32_t>(GetLE32(value));
            if (offset >= streamSize) return result;
            if (offset != 0) {
                result.Offset = offset;
                return result;
            }
            // A value of 0: the search goes on in the next chunk.
        }
        base += n - kMarkerTextSize;
        n = ReadAt(stream, base, chunk.data(), kSearchChunkSize);
    }
    return {};
}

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
