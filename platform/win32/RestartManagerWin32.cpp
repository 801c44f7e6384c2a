// A Restart Manager session on Win32. The library is taken from the system
// directory at run time (as ProgramsHolding does): a program that links
// nothing of it starts on every system, and no library beside the program
// can stand in for it. The session is the library's and ends with the
// object.
//
// What the Restart Manager reports is not taken on trust: a system whose
// Restart Manager lists nobody, or reports success without closing anyone
// (Wine's does both), would otherwise let an install go on over files
// still in use. ClosePrograms therefore decides by the files themselves:
// it is true only when none of them is in use any more.
#include "platform/win32/RestartManagerWin32.h"

#include <windows.h>

#include <restartmanager.h>

#include <algorithm>
#include <cwchar>

#include "platform/FileSystem.h"
#include "platform/Unicode.h"
#include "platform/win32/Handles.h"
#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"

namespace zki {

namespace {

// How long the files may take to be let go once their programs were told
// to close (a process's handles close as it ends, a little after the
// Restart Manager returns), looked at in steps.
constexpr DWORD kReleaseWaitMilliseconds = 3000;
constexpr DWORD kReleaseStepMilliseconds = 100;

// RmGetList is asked again when the list grew between asking its size and
// reading it; this often at most.
constexpr int kMaxListAttempts = 4;

// The calls of rstrtmgr.dll this session uses, looked up once.
struct TRestartCalls {
    using TStart = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
    using TRegister = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
    using TGetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);
    using TShutdown = DWORD(WINAPI*)(DWORD, ULONG, RM_WRITE_STATUS_CALLBACK);
    using TRestart = DWORD(WINAPI*)(DWORD, DWORD, RM_WRITE_STATUS_CALLBACK);
    using TEnd = DWORD(WINAPI*)(DWORD);

    TStart Start = nullptr;
    TRegister Register = nullptr;
    TGetList GetList = nullptr;
    TShutdown Shutdown = nullptr;
    TRestart Restart = nullptr;  // may be missing: then nothing is started again
    TEnd End = nullptr;
};

class TRestartSessionWin32 final : public TRestartSession {
public:
    TRestartSessionWin32(TModule library, const TRestartCalls& calls, DWORD session, std::vector<std::string> files)
            : library_(std::move(library)), calls_(calls), session_(session), files_(std::move(files))
    {
    }
    TRestartSessionWin32(const TRestartSessionWin32&) = delete;
    TRestartSessionWin32& operator=(const TRestartSessionWin32&) = delete;
    ~TRestartSessionWin32() override { calls_.End(session_); }

    std::vector<TRunningProgram> Programs() override
    {
        std::vector<TRunningProgram> programs;
        for (const RM_PROCESS_INFO& process : ProcessList()) {
            TRunningProgram program;
            program.ProcessId = process.Process.dwProcessId;
            program.Restartable = process.bRestartable != FALSE;
            try {
                program.Name = TextFromWide(process.strAppName, wcsnlen(process.strAppName, CCH_RM_MAX_APP_NAME + 1));
            } catch (const EInvalidText&) {
            }
            if (program.Name.empty()) program.Name = "process " + std::to_string(program.ProcessId);
            programs.push_back(std::move(program));
        }
        return programs;
    }

    bool ClosePrograms(std::string& reason) override
    {
        for (const RM_PROCESS_INFO& process : ProcessList()) {
            if (process.bRestartable) restartable_ = true;
        }
        // Asked to close first; ended only when some did not.
        DWORD status = calls_.Shutdown(session_, 0, nullptr);
        if (status != ERROR_SUCCESS) status = calls_.Shutdown(session_, RmForceShutdown, nullptr);
        const std::vector<std::string> held = FilesStillHeld();
        if (held.empty()) return true;
        std::string names;
        for (const std::string& file : held) names += (names.empty() ? "" : ", ") + file;
        reason = (status != ERROR_SUCCESS
                      ? "the Restart Manager could not close the programs (" + SystemReason(status) + "); "
                      : std::string("the Restart Manager closed no program that holds them; ")) +
                 "still in use: " + names;
        return false;
    }

    bool RestartPrograms() override
    {
        // Nothing to start again when none that was closed registered for it.
        if (!restartable_) return true;
        return calls_.Restart && calls_.Restart(session_, 0, nullptr) == ERROR_SUCCESS;
    }

private:
    std::vector<RM_PROCESS_INFO> ProcessList()
    {
        std::vector<RM_PROCESS_INFO> found;
        UINT needed = 0;
        for (int attempt = 0; attempt < kMaxListAttempts; ++attempt) {
            found.resize(needed);
            UINT count = needed;
            DWORD reasons = 0;
            const DWORD status = calls_.GetList(session_, &needed, &count, found.data(), &reasons);
            if (status == ERROR_SUCCESS) {
                found.resize(std::min<size_t>(count, found.size()));
                return found;
            }
            if (status != ERROR_MORE_DATA) break;
        }
        return {};
    }

    std::vector<std::string> FilesStillHeld()
    {
        std::vector<std::string> held;
        for (DWORD waited = 0;; waited += kReleaseStepMilliseconds) {
            held.clear();
            for (const std::string& file : files_) {
                if (IsFileInUse(file)) held.push_back(file);
            }
            if (held.empty() || waited >= kReleaseWaitMilliseconds) return held;
            Sleep(kReleaseStepMilliseconds);
        }
    }

    TModule library_;
    TRestartCalls calls_;
    DWORD session_;
    std::vector<std::string> files_;
    bool restartable_ = false;  // a program ClosePrograms closed registered for a restart
};

}  // namespace

std::unique_ptr<TRestartSession> StartRestartManagerSession(const std::vector<std::string>& files)
{
    TModule library(LoadLibraryExW(L"rstrtmgr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!library) return nullptr;
    TRestartCalls calls;
    calls.Start = ProcAddress<TRestartCalls::TStart>(library.Get(), "RmStartSession");
    calls.Register = ProcAddress<TRestartCalls::TRegister>(library.Get(), "RmRegisterResources");
    calls.GetList = ProcAddress<TRestartCalls::TGetList>(library.Get(), "RmGetList");
    calls.Shutdown = ProcAddress<TRestartCalls::TShutdown>(library.Get(), "RmShutdown");
    calls.Restart = ProcAddress<TRestartCalls::TRestart>(library.Get(), "RmRestart");
    calls.End = ProcAddress<TRestartCalls::TEnd>(library.Get(), "RmEndSession");
    if (!calls.Start || !calls.Register || !calls.GetList || !calls.Shutdown || !calls.End) return nullptr;

    std::vector<std::wstring> names;
    std::vector<std::string> usable;
    for (const std::string& file : files) {
        try {
            names.push_back(SystemFileName(file));
            usable.push_back(file);
        } catch (const EInvalidText&) {
            // a name that is no text cannot be held by name
        }
    }
    std::vector<LPCWSTR> pointers;
    for (const std::wstring& name : names) pointers.push_back(name.c_str());

    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (calls.Start(&session, 0, key) != ERROR_SUCCESS) return nullptr;
    // From here the session is the object's, which ends it on every way out.
    auto restartSession = std::make_unique<TRestartSessionWin32>(std::move(library), calls, session, std::move(usable));
    if (calls.Register(session, static_cast<UINT>(pointers.size()), pointers.data(), 0, nullptr, 0, nullptr) !=
        ERROR_SUCCESS)
        return nullptr;
    return restartSession;
}

}  // namespace zki
