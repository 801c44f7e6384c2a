// The installer's calls on Win32: each operation is the real API call, in
// its wide form.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "platform/InstallerCalls.h"
#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"

namespace zki {

namespace {

constexpr ULONG kMaskNoCloseProcess = 0x40;  // SEE_MASK_NOCLOSEPROCESS

HKEY RootKey(TRegistryHive hive) { return hive == TRegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

class TInstallerCallsWin32 final : public TInstallerCalls {
public:
    bool IsElevated() override
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return true;
        TOKEN_ELEVATION elevation {};
        DWORD size = 0;
        const BOOL known = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
        CloseHandle(token);
        // Systems before elevation existed answer nothing: their users have
        // the rights they have.
        return !known || elevation.TokenIsElevated != 0;
    }

    TProcessRun RunElevated(const std::string& program, const std::string& parameters) override
    {
        TProcessRun run;
        const std::wstring file = WideFromText(program);
        const std::wstring text = WideFromText(parameters);
        SHELLEXECUTEINFOW info;
        ZeroMemory(&info, sizeof(info));
        info.cbSize = sizeof(info);
        info.fMask = kMaskNoCloseProcess;
        info.lpVerb = L"runas";
        info.lpFile = file.c_str();
        info.lpParameters = text.c_str();
        info.nShow = SW_SHOWNORMAL;
        if (!ShellExecuteExW(&info) || !info.hProcess) {
            run.Failure.Code = GetLastError();
            run.Failure.Reason = SystemReason(run.Failure.Code);
            return run;
        }
        run.Started = true;
        WaitForSingleObject(info.hProcess, INFINITE);
        DWORD code = 1;
        GetExitCodeProcess(info.hProcess, &code);
        CloseHandle(info.hProcess);
        run.ExitCode = code;
        return run;
    }

    bool StartDetached(const std::string& program, const std::string& parameters) override
    {
        std::wstring commandLine = L"\"" + WideFromText(program) + L"\" " + WideFromText(parameters);
        STARTUPINFOW startup;
        ZeroMemory(&startup, sizeof(startup));
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process {};
        if (!CreateProcessW(WideFromText(program).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process))
            return false;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return true;
    }

    uint32_t ProcessId() override { return GetCurrentProcessId(); }

    void WaitForProcessEnd(uint32_t processId, uint32_t milliseconds) override
    {
        const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
        if (!process) return;
        WaitForSingleObject(process, milliseconds);
        CloseHandle(process);
    }

    void WriteRegistryValues(TRegistryHive hive, const std::string& keyPath,
                             const std::vector<TRegistryValue>& values) override
    {
        HKEY key = nullptr;
        LONG status = RegCreateKeyExW(RootKey(hive), WideFromText(keyPath).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                      nullptr, &key, nullptr);
        if (status != ERROR_SUCCESS) throw ERegistryError("Cannot create the registry key " + keyPath + ": " +
                                                          SystemReason(static_cast<DWORD>(status)));
        for (const TRegistryValue& value : values) {
            const std::wstring name = WideFromText(value.Name);
            if (value.IsNumber) {
                const DWORD number = value.Number;
                status = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                        sizeof(number));
            } else {
                const std::wstring text = WideFromText(value.Text);
                status = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
            }
            if (status != ERROR_SUCCESS) {
                RegCloseKey(key);
                throw ERegistryError("Cannot set " + value.Name + " under the registry key " + keyPath + ": " +
                                     SystemReason(static_cast<DWORD>(status)));
            }
        }
        RegCloseKey(key);
    }

    std::optional<std::string> ReadRegistryText(TRegistryHive hive, const std::string& keyPath,
                                                const std::string& valueName) override
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(RootKey(hive), WideFromText(keyPath).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return std::nullopt;
        const std::wstring name = WideFromText(valueName);
        DWORD type = 0, size = 0;
        std::optional<std::string> text;
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ) && size <= 65536) {
            std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
            DWORD got = static_cast<DWORD>(value.size() * sizeof(wchar_t));
            if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &got) ==
                ERROR_SUCCESS) {
                value.resize(std::min<size_t>(got / sizeof(wchar_t), value.size()));
                while (!value.empty() && value.back() == L'\0') value.pop_back();
                try {
                    text = TextFromWide(value.data(), value.size());
                } catch (const std::exception&) {
                    text.reset();  // not text this program can hold
                }
            }
        }
        RegCloseKey(key);
        return text;
    }

    bool DeleteRegistryKey(TRegistryHive hive, const std::string& keyPath) override
    {
        return RegDeleteKeyW(RootKey(hive), WideFromText(keyPath).c_str()) == ERROR_SUCCESS;
    }

    bool RemoveAtRestart(const std::string& path) override
    {
        return MoveFileExW(SystemFileName(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
    }

    // Not yet built: stand-ins that do nothing.
    bool DeleteRegistryValue(TRegistryHive, const std::string&, const std::string&) override { return false; }
    void AnnounceEnvironmentChange() override {}
    std::string ShellFolderPath(TShellFolder, bool) override { return {}; }
    void CreateShortcut(const TShortcut& shortcut) override { throw EShortcutError(shortcut.LinkFile + ": not built"); }
    bool StartAsUser(const std::string&, const std::string&, const std::string&) override { return false; }
    std::string UserLanguage() override { return {}; }
};

} // namespace

std::unique_ptr<TInstallerCalls> CreateSystemInstallerCalls() { return std::make_unique<TInstallerCallsWin32>(); }

} // namespace zki
