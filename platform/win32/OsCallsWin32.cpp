// The launcher's OS calls on Win32: each operation is the real API call;
// rand_s for the run folder's name.
#define _CRT_RAND_S
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>

#include "platform/Exception.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/FolderSecurity.h"
#include "platform/OsCalls.h"
#include "platform/PathText.h"
#include "platform/System.h"
#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"

namespace zki {

namespace {

constexpr DWORD kTempPathBufferSize = MAX_PATH;  // characters; the longest path GetTempFileName can use
constexpr DWORD kWindowsDirBufferSize = 260;
constexpr size_t kFolderNamesLimit = 100000;  // more names than a run folder ever holds
constexpr ULONG kMaskNoCloseProcess = 0x40;   // SEE_MASK_NOCLOSEPROCESS: hand back the process handle
constexpr UINT kBeepDefault = 0;

#if defined(__i386__)
static_assert(sizeof(SHELLEXECUTEINFOW) == 60, "the shell execution record is 60 bytes on 32-bit Windows");
#endif

HANDLE AsHandle(TProcessHandle process) { return reinterpret_cast<HANDLE>(process); }

class TOsCallsWin32 final : public TOsCalls {
public:
    char PathDelimiter() const override { return '\\'; }

    std::string ProgramFileName() override { return zki::ProgramFileName(); }

    std::string TempPath() override
    {
        // The one extra character holds the terminating zero. GetTempPathW returns the length
        // without that zero on success, but the size it needs when the buffer is too small. So any
        // n above the buffer size means the path did not fit, and the empty string is returned
        // instead of a cut-off path.
        wchar_t buffer[kTempPathBufferSize + 1] = {};
        const DWORD n = GetTempPathW(kTempPathBufferSize, buffer);
        if (n == 0 || n > kTempPathBufferSize) return {};
        return TextFromWide(buffer, n);
    }

    std::string WindowsDirectory() override
    {
        // As with the temporary path, GetWindowsDirectoryW returns the needed size rather than the
        // length when the directory does not fit, which the check below turns into an empty
        // result.
        wchar_t buffer[kWindowsDirBufferSize + 1] = {};
        const UINT n = GetWindowsDirectoryW(buffer, kWindowsDirBufferSize);
        if (n == 0 || n > kWindowsDirBufferSize) return {};
        return TextFromWide(buffer, n);
    }

    bool IsElevated() override { return IsProcessElevated(); }

    // Empty whenever WindowsDirectory fails, so callers can tell that no path was found.
    std::string ElevatedTempPath() override
    {
        const std::string windows = WindowsDirectory();
        if (windows.empty()) return {};
        // For example, "C:\Windows" gives "C:\Windows\Temp\", and a directory already ending in a
        // backslash, such as "C:\", gives "C:\Temp\".
        return windows + (windows.back() == '\\' ? "Temp\\" : "\\Temp\\");
    }

    uint64_t RandomNumber() override
    {
        // The folder is made new whatever its name, so a failing random
        // source costs only its unpredictability: the clock stands in.
        unsigned int high = 0, low = 0;
        // rand_s returns zero on success, and both halves must succeed; if either fails, both are
        // given up for the fallback.
        if (rand_s(&high) != 0 || rand_s(&low) != 0) {
            LARGE_INTEGER now {};
            QueryPerformanceCounter(&now);
            // The process id fills the upper 32 bits, so two processes reading the same counter
            // value still differ.
            return static_cast<uint64_t>(now.QuadPart) ^ (uint64_t {GetCurrentProcessId()} << 32);
        }
        // high becomes the upper 32 bits and low the lower 32 bits of the result.
        return static_cast<uint64_t>(high) << 32 | low;
    }

    bool CreateNewFolder(const std::string& path, TFolderAccess access, std::string& reason) override
    {
        return CreateNewDirectory(path, access, &reason);
    }

    TPathKind PathKind(const std::string& path) override
    {
        // Left invalid when the name cannot be converted, so a path that is not valid text is
        // reported as Missing rather than raising.
        DWORD attributes = INVALID_FILE_ATTRIBUTES;
        try {
            attributes = GetFileAttributesW(SystemFileName(path).c_str());
        } catch (const EInvalidText&) {
        }
        if (attributes == INVALID_FILE_ATTRIBUTES) return TPathKind::Missing;
        // A junction carries the directory attribute too; it is a link all the same.
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return TPathKind::SymbolicLink;
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TPathKind::Directory : TPathKind::File;
    }

    std::vector<std::string> FolderNames(const std::string& path) override
    {
        return DirectoryNames(path, kFolderNamesLimit);
    }

    bool DeletePath(const std::string& path, std::string& reason) override
    {
        // Any exception from RemovePath becomes false with its message as the reason, so callers
        // only ever see the bool and the reason text.
        try {
            return RemovePath(path, &reason);
        } catch (const std::exception& error) {
            reason = error.what();
            return false;
        }
    }

    bool DeletePathAtRestart(const std::string& path) override { return RemovePathAtRestart(path); }

    void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }

    bool ShellStart(const std::string& file, const std::string& parameters, uint16_t showCommand,
                    TProcessHandle& process, TStartFailure& failure) override
    {
        // These conversions are not guarded here, so text that is not valid UTF-8 raises to the
        // caller instead of filling failure.
        const std::wstring wideFile = WideFromText(file);
        const std::wstring wideParameters = WideFromText(parameters);
        SHELLEXECUTEINFOW info;
        // Zeroing leaves every field not set below null or zero.
        ZeroMemory(&info, sizeof(info));
        info.cbSize = sizeof(info);
        info.fMask = kMaskNoCloseProcess;
        info.hwnd = nullptr;
        info.lpVerb = L"Open";
        info.lpFile = wideFile.c_str();
        info.lpParameters = wideParameters.c_str();
        info.lpDirectory = L"";
        info.nShow = showCommand;
        // On failure only failure is written; process keeps whatever the caller passed in.
        if (!ShellExecuteExW(&info)) {
            failure.Code = GetLastError();
            failure.Reason = SystemReason(failure.Code);
            return false;
        }
        process = reinterpret_cast<TProcessHandle>(info.hProcess);
        return true;
    }

    TWaitResult WaitProcess(TProcessHandle process, uint32_t milliseconds) override
    {
        // Any other outcome, such as WAIT_FAILED or WAIT_ABANDONED, is reported as Failed.
        switch (WaitForSingleObject(AsHandle(process), milliseconds)) {
        case WAIT_TIMEOUT: return TWaitResult::TimedOut;
        case WAIT_OBJECT_0: return TWaitResult::Ended;
        default: return TWaitResult::Failed;
        }
    }

    void PeekMessageQueue() override
    {
        MSG message;
        // PM_NOREMOVE only looks at the queue, so no message waiting there is taken away or lost.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    }

    bool ProcessExitCode(TProcessHandle process, uint32_t& exitCode) override
    {
        DWORD code = 0;
        // exitCode is left unchanged when the query fails. A process that is still running reports
        // STILL_ACTIVE rather than a final code.
        if (!GetExitCodeProcess(AsHandle(process), &code)) return false;
        exitCode = code;
        return true;
    }

    void EndProcess(TProcessHandle process, uint32_t exitCode) override
    {
        // The result of TerminateProcess is not checked, so a failed termination goes unreported.
        TerminateProcess(AsHandle(process), exitCode);
    }

    void RestrictLibrarySearch() override { RestrictLibrarySearchToSystem(); }

    void SoundBeep() override { MessageBeep(kBeepDefault); }

    void ShowErrorBox(const std::string& message) override { zki::ShowErrorBox(message); }
};

}  // namespace

// Each call returns a new object; the class keeps no state of its own between calls.
std::unique_ptr<TOsCalls> CreateSystemOsCalls() { return std::make_unique<TOsCallsWin32>(); }

}  // namespace zki
