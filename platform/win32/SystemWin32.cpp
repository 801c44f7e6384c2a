#include <windows.h>

#include <cstdio>

#include "platform/CommandLine.h"
#include "platform/Strings.h"
#include "platform/System.h"
#include "platform/win32/Handles.h"
#include "platform/win32/WideText.h"

namespace zki {

namespace {

// The longest path the system takes (with the "\\?\" prefix), in UTF-16 units.
constexpr size_t kMaxLongPath = 32767;

// Characters per line in a message box before a long line is broken.
constexpr size_t kMessageBoxLineWidth = 72;

// LOAD_LIBRARY_SEARCH_SYSTEM32: look for libraries in the system directory only.
constexpr DWORD kSearchSystemDirectoryOnly = 0x00000800;

using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);

}  // namespace

uint32_t TickCount() { return GetTickCount(); }

void YieldTimeSlice() { Sleep(0); }

void SleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

int ProcessorCount()
{
    SYSTEM_INFO info {};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors < 1 ? 1 : static_cast<int>(info.dwNumberOfProcessors);
}

std::string ProgramFileName()
{
    // The buffer grows until the whole name fits (a long path may exceed
    // MAX_PATH; the call then fills the buffer and reports it full).
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) return TextFromWide(path.data(), n);
        if (path.size() >= kMaxLongPath) return {};
        path.resize(path.size() * 2);
    }
}

std::vector<std::string> ProgramArguments()
{
    const wchar_t* commandLine = GetCommandLineW();
    return CommandLineArguments(TextFromWide(commandLine, wcslen(commandLine)));
}

std::optional<std::string> EnvironmentVariable(const std::string& name)
{
    const std::wstring wideName = WideFromText(name);
    std::wstring value(256, L'\0');
    while (true) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < value.size()) return TextFromWide(value.data(), n);
        value.resize(n);  // n counts the terminator here
    }
}

void RestrictLibrarySearchToSystem()
{
    // Looked up at run time: systems without the call still run the program.
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (!kernel) return;
    const auto setDirectories = ProcAddress<TSetDefaultDllDirectories>(kernel, "SetDefaultDllDirectories");
    if (setDirectories) setDirectories(kSearchSystemDirectoryOnly);
}

void ShowErrorBox(const std::string& message)
{
    const std::string program = ProgramFileName();
    const std::string title = program.substr(program.find_last_of('\\') + 1);
    std::wstring text;
    try {
        text = WideFromText(WrapLongLines(message, kMessageBoxLineWidth));
    } catch (const EInvalidText&) {
        text = WideFromText(Utf8FromWindows1252(message));
    }
    MessageBoxW(nullptr, text.c_str(), WideFromText(title).c_str(), MB_OK | MB_ICONSTOP);
}

void ShowInformationBox(const std::string& caption, const std::string& message)
{
    const auto wide = [](const std::string& text) {
        try {
            return WideFromText(text);
        } catch (const EInvalidText&) {
            return WideFromText(Utf8FromWindows1252(text));
        }
    };
    MessageBoxW(nullptr, wide(message).c_str(), wide(caption).c_str(), MB_OK | MB_ICONINFORMATION);
}

TShellCommandResult RunShellCommand(const std::string& command)
{
    // _wpopen runs cmd.exe /c, which drops the first and the last quote of a
    // line that starts with one: the extra pair around the whole line keeps
    // the command's own quotes.
    const std::wstring line = L"\"" + WideFromText(command) + L" <NUL 2>&1\"";
    FILE* pipe = _wpopen(line.c_str(), L"rb");
    if (pipe == nullptr) throw EShellCommandError("Cannot start the shell for \"" + command + "\"");
    TShellCommandResult result;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.Output.append(buffer, n);
    result.ExitCode = _pclose(pipe);
    if (result.ExitCode == -1) throw EShellCommandError("Cannot wait for the shell running \"" + command + "\"");
    return result;
}

std::string QuotedForShell(const std::string& text) { return "\"" + text + "\""; }

}  // namespace zki
