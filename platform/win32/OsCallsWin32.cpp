// The launcher's OS calls on Win32: each operation is the real API call.
#include <windows.h>
#include <shellapi.h>

#include "platform/Exception.h"
#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"
#include "platform/OsCalls.h"
#include "platform/System.h"

namespace zki {

namespace {

constexpr DWORD kTempPathBufferSize = MAX_PATH;  // characters; the longest path GetTempFileName can use
constexpr DWORD kWindowsDirBufferSize = 260;
constexpr UINT kUniqueNumberBySystem = 0;      // the system picks the number and creates the file
constexpr ULONG kMaskNoCloseProcess = 0x40;    // SEE_MASK_NOCLOSEPROCESS: hand back the process handle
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
        wchar_t buffer[kTempPathBufferSize + 1] = {};
        const DWORD n = GetTempPathW(kTempPathBufferSize, buffer);
        if (n == 0 || n > kTempPathBufferSize) return {};
        return TextFromWide(buffer, n);
    }

    std::string CreateTempFile(const std::string& directory, const std::string& prefix) override
    {
        wchar_t buffer[MAX_PATH + 1] = {};
        if (GetTempFileNameW(WideFromText(directory).c_str(), WideFromText(prefix).c_str(), kUniqueNumberBySystem,
                             buffer) == 0)
            throw EFCreateError(directory + prefix + "*.tmp", SystemReason(GetLastError()));
        return TextFromWide(buffer, wcslen(buffer));
    }

    std::string WindowsDirectory() override
    {
        wchar_t buffer[kWindowsDirBufferSize + 1] = {};
        const UINT n = GetWindowsDirectoryW(buffer, kWindowsDirBufferSize);
        if (n == 0 || n > kWindowsDirBufferSize) return {};
        return TextFromWide(buffer, n);
    }

    bool ShellStart(const std::string& file, const std::string& parameters, uint16_t showCommand,
                    TProcessHandle& process, TStartFailure& failure) override
    {
        const std::wstring wideFile = WideFromText(file);
        const std::wstring wideParameters = WideFromText(parameters);
        SHELLEXECUTEINFOW info;
        ZeroMemory(&info, sizeof(info));
        info.cbSize = sizeof(info);
        info.fMask = kMaskNoCloseProcess;
        info.hwnd = nullptr;
        info.lpVerb = L"Open";
        info.lpFile = wideFile.c_str();
        info.lpParameters = wideParameters.c_str();
        info.lpDirectory = L"";
        info.nShow = showCommand;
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
        switch (WaitForSingleObject(AsHandle(process), milliseconds)) {
        case WAIT_TIMEOUT: return TWaitResult::TimedOut;
        case WAIT_OBJECT_0: return TWaitResult::Ended;
        default: return TWaitResult::Failed;
        }
    }

    void PeekMessageQueue() override
    {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    }

    bool ProcessExitCode(TProcessHandle process, uint32_t& exitCode) override
    {
        DWORD code = 0;
        if (!GetExitCodeProcess(AsHandle(process), &code)) return false;
        exitCode = code;
        return true;
    }

    void EndProcess(TProcessHandle process, uint32_t exitCode) override { TerminateProcess(AsHandle(process), exitCode); }

    void RestrictLibrarySearch() override { RestrictLibrarySearchToSystem(); }

    void SoundBeep() override { MessageBeep(kBeepDefault); }

    void ShowErrorBox(const std::string& message) override { zki::ShowErrorBox(message); }

};

} // namespace

std::unique_ptr<TOsCalls> CreateSystemOsCalls() { return std::make_unique<TOsCallsWin32>(); }

} // namespace zki
