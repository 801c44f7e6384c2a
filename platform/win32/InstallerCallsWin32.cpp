// The installer's calls on Win32: each operation is the real API call, in
// its wide form. The shell's objects (links, the desktop's shell window)
// are COM objects: each call that uses them initialises COM for itself
// (apartment-threaded, as the shell's objects want) and holds every
// interface in a TComPointer, so that every way out releases them.
#include <windows.h>

#include <exdisp.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdio>

#include "platform/FolderSecurity.h"
#include "platform/InstallerCalls.h"
#include "platform/win32/Handles.h"
#include "platform/win32/RegistryWin32.h"
#include "platform/win32/RestartManagerWin32.h"
#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"

namespace zki {

namespace {

constexpr ULONG kMaskNoCloseProcess = 0x40;  // SEE_MASK_NOCLOSEPROCESS

constexpr ULONG kMaskNoAsync = 0x100;  // SEE_MASK_NOASYNC: the start is complete when the call returns
constexpr ULONG kMaskNoUi = 0x400;     // SEE_MASK_FLAG_NO_UI: a failure is the caller's to report

// The largest registry text read: far beyond any PATH (a few KiB at most),
// yet a bound on the memory that a damaged value can take.
constexpr DWORD kMaxRegistryTextBytes = 4u << 20;

// How long each program may take over WM_SETTINGCHANGE. The wait is per
// top-level window; hung windows are skipped at once (SMTO_ABORTIFHUNG).
constexpr UINT kSettingChangeMilliseconds = 2000;

// The limits of the shell's link object: it keeps its paths in MAX_PATH
// buffers, the arguments and the description in INFOTIPSIZE ones, and
// truncates or rejects longer texts (both counts include the final zero).
constexpr size_t kMaxLinkPath = MAX_PATH - 1;
constexpr size_t kMaxLinkText = INFOTIPSIZE - 1;

bool IsMissing(LONG status) { return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

// The text of a COM failure: the system's description and the HRESULT.
std::string ComReason(HRESULT result)
{
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(result));
    return SystemReason(static_cast<DWORD>(result)) + " (" + code + ")";
}

// COM for the calling thread, apartment-threaded, for one operation. A
// thread that has COM already in another mode keeps it (the shell's
// objects then still work through their proxies); only what this object
// initialised is uninitialised.
class TComApartment {
public:
    TComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    TComApartment(const TComApartment&) = delete;
    TComApartment& operator=(const TComApartment&) = delete;
    ~TComApartment()
    {
        if (SUCCEEDED(result_)) CoUninitialize();
    }

    // False when COM cannot be used on this thread at all.
    bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT Result() const { return result_; }

private:
    HRESULT result_;
};

// A VARIANT that owns what it holds (a BSTR it was given).
class TVariant {
public:
    TVariant() { VariantInit(&variant_); }
    explicit TVariant(const std::wstring& text) : TVariant()
    {
        variant_.vt = VT_BSTR;
        variant_.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    explicit TVariant(LONG number) : TVariant()
    {
        variant_.vt = VT_I4;
        variant_.lVal = number;
    }
    TVariant(const TVariant&) = delete;
    TVariant& operator=(const TVariant&) = delete;
    ~TVariant() { VariantClear(&variant_); }

    VARIANT& Get() { return variant_; }
    // A text variant whose text could not be allocated.
    bool Empty() const { return variant_.vt == VT_BSTR && !variant_.bstrVal; }

private:
    VARIANT variant_;
};

// Starts file with parameters in directory through the shell of the user
// at the desktop: the desktop's shell window is asked for its folder view,
// whose Application object is the shell process's own dispatch interface,
// so the program starts as a child of the shell with the user's normal
// rights. False when any step fails (no shell, a shell without a desktop
// window, a shell that does not offer these objects).
bool ShellExecuteOnDesktop(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory)
{
    TComApartment com;
    if (!com.Usable()) return false;
    TComPointer<IShellWindows> windows;
    if (FAILED(
            CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, windows.OutVoid())))
        return false;
    TVariant location(static_cast<LONG>(CSIDL_DESKTOP));
    TVariant rootLocation;
    long window = 0;
    TComPointer<IDispatch> desktop;
    // S_FALSE, with no object, when there is no desktop window.
    if (windows->FindWindowSW(&location.Get(), &rootLocation.Get(), SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                              desktop.Out()) != S_OK ||
        !desktop.Get())
        return false;
    TComPointer<IServiceProvider> provider;
    if (FAILED(desktop->QueryInterface(IID_IServiceProvider, provider.OutVoid()))) return false;
    TComPointer<IShellBrowser> browser;
    if (FAILED(provider->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.OutVoid()))) return false;
    TComPointer<IShellView> view;
    if (FAILED(browser->QueryActiveShellView(view.Out())) || !view.Get()) return false;
    TComPointer<IDispatch> background;
    if (FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.OutVoid()))) return false;
    TComPointer<IShellFolderViewDual> folderView;
    if (FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.OutVoid()))) return false;
    TComPointer<IDispatch> application;
    if (FAILED(folderView->get_Application(application.Out())) || !application.Get()) return false;
    TComPointer<IShellDispatch2> shell;
    if (FAILED(application->QueryInterface(IID_IShellDispatch2, shell.OutVoid()))) return false;

    // An empty text goes as no value: the shell takes an empty string for
    // an argument or a folder of that name.
    TVariant fileText(file);
    TVariant parameterText = parameters.empty() ? TVariant() : TVariant(parameters);
    TVariant directoryText = directory.empty() ? TVariant() : TVariant(directory);
    TVariant verb(std::wstring(L"open"));
    TVariant show(static_cast<LONG>(SW_SHOWNORMAL));
    if (fileText.Empty() || (!parameters.empty() && parameterText.Empty()) ||
        (!directory.empty() && directoryText.Empty()) || verb.Empty())
        return false;
    // Success means the shell took the request: it reports a program that
    // then fails to start to the user itself.
    return SUCCEEDED(
        shell->ShellExecute(fileText.Get().bstrVal, parameterText.Get(), directoryText.Get(), verb.Get(), show.Get()));
}

// What the system says of this process's own token, in info of the type
// that kind fills; false when it says nothing.
template <typename T>
bool OwnTokenInformation(TOKEN_INFORMATION_CLASS kind, T& info)
{
    TKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Out())) return false;
    DWORD size = 0;
    return GetTokenInformation(token.Get(), kind, &info, sizeof(info), &size) != FALSE;
}

// How this process's token stands to elevation: TokenElevationTypeFull is
// the elevated half of a user's split token (the user's own rights are the
// linked, limited half), TokenElevationTypeDefault a token that is all the
// user has; Limited when the query fails.
TOKEN_ELEVATION_TYPE ElevationType()
{
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeLimited;
    return OwnTokenInformation(TokenElevationType, type) ? type : TokenElevationTypeLimited;
}

// A primary token made from the limited token linked to this process's
// elevated one: the rights the user had before the elevation prompt. Empty
// when there is no such token or it cannot be duplicated.
TKernelHandle LinkedPrimaryToken()
{
    TOKEN_LINKED_TOKEN linked {};
    if (!OwnTokenInformation(TokenLinkedToken, linked)) return {};
    const TKernelHandle linkedToken(linked.LinkedToken);
    TKernelHandle primary;
    if (!linkedToken || !DuplicateTokenEx(linkedToken.Get(),
                                          TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT |
                                              TOKEN_ADJUST_SESSIONID,
                                          nullptr, SecurityImpersonation, TokenPrimary, primary.Out()))
        return {};
    return primary;
}

// Starts the program file (not a document) with the limited token linked
// to this process's elevated one. False when there is no such token or the
// program does not start with it.
bool StartWithLinkedToken(const std::wstring& file, const std::wstring& parameters, const std::wstring& directory)
{
    const TKernelHandle primary = LinkedPrimaryToken();
    if (!primary) return false;
    std::wstring commandLine = L"\"" + file + L"\"" + (parameters.empty() ? L"" : L" " + parameters);
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process {};
    if (!CreateProcessWithTokenW(primary.Get(), 0, file.c_str(), commandLine.data(), 0, nullptr,
                                 directory.empty() ? nullptr : directory.c_str(), &startup, &process))
        return false;
    // Nothing waits for the program: its handles are closed at once.
    const TKernelHandle processHandle(process.hProcess), threadHandle(process.hThread);
    return true;
}

// The named mutex of a package's install: held while the handle is open
// (the system closes it when the process ends, however it ends).
class TInstallLockWin32 final : public TInstallLock {
public:
    explicit TInstallLockWin32(TKernelHandle mutex) : mutex_(std::move(mutex)) {}

private:
    TKernelHandle mutex_;
};

class TInstallerCallsWin32 final : public TInstallerCalls {
public:
    bool IsElevated() override { return IsProcessElevated(); }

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
        const TKernelHandle process(info.hProcess);
        run.Started = true;
        WaitForSingleObject(process.Get(), INFINITE);
        DWORD code = 1;
        GetExitCodeProcess(process.Get(), &code);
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
        // Nothing waits for the program: its handles are closed at once.
        const TKernelHandle processHandle(process.hProcess), threadHandle(process.hThread);
        return true;
    }

    uint32_t ProcessId() override { return GetCurrentProcessId(); }

    void WaitForProcessEnd(uint32_t processId, uint32_t milliseconds) override
    {
        const TKernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
        if (!process) return;
        WaitForSingleObject(process.Get(), milliseconds);
    }

    void WriteRegistryValues(TRegistryHive hive, const std::string& keyPath,
                             const std::vector<TRegistryValue>& values) override
    {
        TRegistryKey key;
        LONG status = RegCreateKeyExW(RegistryRoot(hive), WideFromText(keyPath).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                      nullptr, key.Out(), nullptr);
        if (status != ERROR_SUCCESS)
            throw ERegistryError("Cannot create the registry key " + keyPath + ": " +
                                 SystemReason(static_cast<DWORD>(status)));
        for (const TRegistryValue& value : values) {
            const std::wstring name = WideFromText(value.Name);
            if (value.IsNumber) {
                const DWORD number = value.Number;
                status = RegSetValueExW(key.Get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                        sizeof(number));
            } else {
                const std::wstring text = WideFromText(value.Text);
                status = RegSetValueExW(key.Get(), name.c_str(), 0, value.Expandable ? REG_EXPAND_SZ : REG_SZ,
                                        reinterpret_cast<const BYTE*>(text.c_str()),
                                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
            }
            if (status != ERROR_SUCCESS)
                throw ERegistryError("Cannot set " + value.Name + " under the registry key " + keyPath + ": " +
                                     SystemReason(static_cast<DWORD>(status)));
        }
    }

    // The installer rewrites what it reads here (PATH), so only a value
    // that is not there reads as nothing: one that is there but cannot be
    // read as text raises, lest the rewrite replace it.
    std::optional<std::string> ReadRegistryText(TRegistryHive hive, const std::string& keyPath,
                                                const std::string& valueName) override
    {
        const std::string where = valueName + " under the registry key " + RegistryHiveName(hive) + keyPath;
        TRegistryKey key;
        LONG status = RegOpenKeyExW(RegistryRoot(hive), WideFromText(keyPath).c_str(), 0, KEY_QUERY_VALUE, key.Out());
        if (IsMissing(status)) return std::nullopt;
        if (status != ERROR_SUCCESS)
            throw ERegistryError("Cannot read " + where + ": " + SystemReason(static_cast<DWORD>(status)));
        const std::wstring name = WideFromText(valueName);
        DWORD type = 0;
        DWORD size = 0;
        std::wstring value;
        bool tooLarge = false;
        status = RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, nullptr, &size);
        // The value may grow between asking its size and reading it: then
        // the read says how large it is now, and is tried again.
        while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
            if (type != REG_SZ && type != REG_EXPAND_SZ) break;
            tooLarge = size > kMaxRegistryTextBytes;
            if (tooLarge) break;
            value.assign(size / sizeof(wchar_t) + 1, L'\0');
            DWORD got = static_cast<DWORD>(value.size() * sizeof(wchar_t));
            status =
                RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &got);
            if (status == ERROR_SUCCESS) {
                value.resize(std::min<size_t>(got / sizeof(wchar_t), value.size()));
                break;
            }
            size = got;
        }
        if (IsMissing(status)) return std::nullopt;
        if ((status == ERROR_SUCCESS || status == ERROR_MORE_DATA) && type != REG_SZ && type != REG_EXPAND_SZ)
            throw ERegistryError("Cannot read " + where + ": it is not text (type " + std::to_string(type) + ")");
        if (tooLarge)
            throw ERegistryError("Cannot read " + where + ": it is larger than " +
                                 std::to_string(kMaxRegistryTextBytes >> 20) + " MiB");
        if (status != ERROR_SUCCESS)
            throw ERegistryError("Cannot read " + where + ": " + SystemReason(static_cast<DWORD>(status)));
        // The system reads a text up to its first zero, stored or not.
        value.resize(std::min(value.find(L'\0'), value.size()));
        try {
            return TextFromWide(value);
        } catch (const EInvalidText&) {
            throw ERegistryError("Cannot read " + where + ": it is not valid UTF-16 text");
        }
    }

    bool DeleteRegistryValue(TRegistryHive hive, const std::string& keyPath, const std::string& valueName) override
    {
        TRegistryKey key;
        if (RegOpenKeyExW(RegistryRoot(hive), WideFromText(keyPath).c_str(), 0, KEY_SET_VALUE, key.Out()) !=
            ERROR_SUCCESS)
            return false;
        return RegDeleteValueW(key.Get(), WideFromText(valueName).c_str()) == ERROR_SUCCESS;
    }

    void AnnounceEnvironmentChange() override
    {
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                            SMTO_ABORTIFHUNG, kSettingChangeMilliseconds, &answer);
    }

    std::string ShellFolderPath(TShellFolder folder, bool allUsers) override
    {
        int id = 0;
        switch (folder) {
        case TShellFolder::Programs: id = allUsers ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS; break;
        case TShellFolder::Desktop: id = allUsers ? CSIDL_COMMON_DESKTOPDIRECTORY : CSIDL_DESKTOPDIRECTORY; break;
        case TShellFolder::AppData: id = allUsers ? CSIDL_COMMON_APPDATA : CSIDL_LOCAL_APPDATA; break;
        }
        wchar_t path[MAX_PATH] = {};
        if (SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
        try {
            return TextFromWide(path, wcsnlen(path, MAX_PATH));
        } catch (const EInvalidText&) {
            return {};
        }
    }

    // The link object cannot hold a path of MAX_PATH characters or more:
    // it cuts it or fails, and the link then starts nothing or something
    // else. Such a shortcut is refused here, before anything is written.
    void CreateShortcut(const TShortcut& shortcut) override
    {
        const std::wstring linkFile = WideFromText(shortcut.LinkFile);
        const std::wstring target = WideFromText(shortcut.Target);
        const std::wstring arguments = WideFromText(shortcut.Arguments);
        const std::wstring directory = WideFromText(shortcut.WorkingDirectory);
        const std::wstring description = WideFromText(shortcut.Description);
        const auto refuse = [&](const std::string& what, size_t limit) {
            throw EShortcutError(shortcut.LinkFile + ": " + what + " is longer than the " + std::to_string(limit) +
                                 " characters a shell link holds");
        };
        if (linkFile.size() > kMaxLinkPath) refuse("the link's own path", kMaxLinkPath);
        if (target.size() > kMaxLinkPath) refuse("the target path", kMaxLinkPath);
        if (directory.size() > kMaxLinkPath) refuse("the working directory", kMaxLinkPath);
        if (arguments.size() > kMaxLinkText) refuse("the arguments", kMaxLinkText);
        if (description.size() > kMaxLinkText) refuse("the description", kMaxLinkText);

        const auto check = [&](HRESULT result, const char* step) {
            if (FAILED(result))
                throw EShortcutError(shortcut.LinkFile + ": cannot make the shortcut (" + step +
                                     "): " + ComReason(result));
        };
        TComApartment com;
        if (!com.Usable()) check(com.Result(), "COM");
        TComPointer<IShellLinkW> link;
        check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.OutVoid()),
              "the link object");
        check(link->SetPath(target.c_str()), "target");
        check(link->SetArguments(arguments.c_str()), "arguments");
        check(link->SetWorkingDirectory(directory.c_str()), "working directory");
        check(link->SetDescription(description.c_str()), "description");
        check(link->SetIconLocation(target.c_str(), 0), "icon");
        TComPointer<IPersistFile> file;
        check(link->QueryInterface(IID_IPersistFile, file.OutVoid()), "the link's file");
        check(file->Save(linkFile.c_str(), TRUE), "saving");
    }

    bool StartAsUser(const std::string& program, const std::string& parameters, const std::string& directory) override
    {
        const std::wstring file = WideFromText(program);
        const std::wstring text = WideFromText(parameters);
        const std::wstring folder = WideFromText(directory);
        // The elevated half of a split token would pass on to the program:
        // the desktop's shell starts it with the user's own rights, or,
        // where the shell cannot (a shell without its windows' objects), the
        // token linked to ours does. When neither can, nothing starts. A
        // token that is all the user has (no split) is the user's own.
        if (ElevationType() == TokenElevationTypeFull)
            return ShellExecuteOnDesktop(file, text, folder) || StartWithLinkedToken(file, text, folder);
        SHELLEXECUTEINFOW info;
        ZeroMemory(&info, sizeof(info));
        info.cbSize = sizeof(info);
        info.fMask = kMaskNoAsync | kMaskNoUi;
        info.lpVerb = L"open";
        info.lpFile = file.c_str();
        info.lpParameters = text.c_str();
        info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
        info.nShow = SW_SHOWNORMAL;
        return ShellExecuteExW(&info) != FALSE;
    }

    std::string UserLanguage() override
    {
        const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
        wchar_t name[16] = {};
        const int length = GetLocaleInfoW(locale, LOCALE_SISO639LANGNAME, name, sizeof(name) / sizeof(name[0]));
        if (length <= 1) return {};
        std::string code;
        for (int i = 0; i + 1 < length; ++i) {
            const wchar_t c = name[i];
            if (c >= L'A' && c <= L'Z')
                code += static_cast<char>(c - L'A' + 'a');
            else if (c >= L'a' && c <= L'z')
                code += static_cast<char>(c);
            else
                return {};  // not a two- or three-letter code
        }
        return code;
    }

    bool DeleteRegistryKey(TRegistryHive hive, const std::string& keyPath) override
    {
        return RegDeleteKeyW(RegistryRoot(hive), WideFromText(keyPath).c_str()) == ERROR_SUCCESS;
    }

    bool RemoveAtRestart(const std::string& path) override
    {
        return MoveFileExW(SystemFileName(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
    }

    bool CreateNewFolder(const std::string& path, TFolderAccess access, std::string& reason) override
    {
        return CreateNewDirectory(path, access, &reason);
    }
    void ProtectFolder(const std::string& path) override { ProtectDirectory(path); }
    bool IsWritableByOthers(const std::string& path) override { return zki::IsWritableByOthers(path); }

    std::optional<TRegistryData> ReadRegistryValue(TRegistryHive hive, TRegistryView view, const std::string& keyPath,
                                                   const std::string& valueName) override
    {
        return ReadRegistryData(hive, view, keyPath, valueName);
    }
    void SetRegistryValue(TRegistryHive hive, TRegistryView view, const std::string& keyPath,
                          const std::string& valueName, const TRegistryData& data) override
    {
        WriteRegistryData(hive, view, keyPath, valueName, data);
    }
    bool RegistryKeyExists(TRegistryHive hive, TRegistryView view, const std::string& keyPath) override
    {
        return RegistryKeyIsThere(hive, view, keyPath);
    }
    bool DeleteRegistryValueIn(TRegistryHive hive, TRegistryView view, const std::string& keyPath,
                               const std::string& valueName) override
    {
        return DeleteRegistryValueOf(hive, view, keyPath, valueName);
    }
    bool DeleteEmptyRegistryKey(TRegistryHive hive, TRegistryView view, const std::string& keyPath) override
    {
        return DeleteRegistryKeyIfEmpty(hive, view, keyPath);
    }

    void AnnounceAssociationsChange() override { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

    // The program is named apart from its command line, so that no search
    // of the path picks another one, and the command line starts with it
    // in quotes, as programs expect to find their own name there. The
    // child inherits no handle of the installer's.
    TProcessRun RunAndWait(const std::string& program, const std::string& parameters, const std::string& directory,
                           bool hidden) override
    {
        TProcessRun run;
        std::wstring file, commandLine, folder;
        try {
            file = WideFromText(program);
            commandLine = L"\"" + file + L"\"" + (parameters.empty() ? L"" : L" " + WideFromText(parameters));
            folder = WideFromText(directory);
        } catch (const EInvalidText&) {
            run.Failure.Code = ERROR_INVALID_PARAMETER;
            run.Failure.Reason = "the program, its arguments or its folder is not valid UTF-8 text";
            return run;
        }
        STARTUPINFOW startup {};
        startup.cb = sizeof(startup);
        if (hidden) {
            startup.dwFlags = STARTF_USESHOWWINDOW;
            startup.wShowWindow = SW_HIDE;
        }
        PROCESS_INFORMATION process {};
        if (!CreateProcessW(file.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
            run.Failure.Code = GetLastError();
            run.Failure.Reason = SystemReason(run.Failure.Code);
            return run;
        }
        const TKernelHandle processHandle(process.hProcess), threadHandle(process.hThread);
        run.Started = true;
        DWORD code = 1;
        if (WaitForSingleObject(processHandle.Get(), INFINITE) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(processHandle.Get(), &code))
            code = 1;  // the end cannot be seen: taken for a failure
        run.ExitCode = code;
        return run;
    }

    // RtlGetVersion says what the system is; GetVersionEx says what the
    // program's manifest declares it supports.
    std::optional<TWindowsVersion> WindowsVersion() override
    {
        // ntdll is in every process; GetModuleHandle loads nothing.
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (!ntdll) return std::nullopt;
        using TGetVersion = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
        const auto getVersion = ProcAddress<TGetVersion>(ntdll, "RtlGetVersion");
        if (!getVersion) return std::nullopt;
        RTL_OSVERSIONINFOW info {};
        info.dwOSVersionInfoSize = sizeof(info);
        if (getVersion(&info) != 0) return std::nullopt;  // an NTSTATUS other than STATUS_SUCCESS
        return TWindowsVersion {info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
    }

    std::string LocalDate() override
    {
        SYSTEMTIME now {};
        GetLocalTime(&now);
        char text[16] = {};
        std::snprintf(text, sizeof(text), "%04u%02u%02u", static_cast<unsigned>(now.wYear),
                      static_cast<unsigned>(now.wMonth), static_cast<unsigned>(now.wDay));
        return text;
    }

    std::unique_ptr<TRestartSession> StartRestartSession(const std::vector<std::string>& files) override
    {
        return StartRestartManagerSession(files);
    }

    // The mutex's existence is the lock: a run keeps its handle open until
    // it ends and nobody else opens one, so a mutex that is there already
    // is another run's. One an elevated run made is not opened by a run
    // without elevation (access denied): held all the same.
    std::unique_ptr<TInstallLock> TakeInstallLock(const std::string& id) override
    {
        const std::wstring name = WideFromText("Global\\" + InstallLockName(id));
        TKernelHandle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
        const DWORD error = GetLastError();
        if (mutex && error != ERROR_ALREADY_EXISTS) return std::make_unique<TInstallLockWin32>(std::move(mutex));
        if (mutex || error == ERROR_ACCESS_DENIED) return nullptr;
        throw EInstallLockError("cannot make the lock " + InstallLockName(id) + ": " + SystemReason(error));
    }
};

}  // namespace

std::unique_ptr<TInstallerCalls> CreateSystemInstallerCalls() { return std::make_unique<TInstallerCallsWin32>(); }

}  // namespace zki
