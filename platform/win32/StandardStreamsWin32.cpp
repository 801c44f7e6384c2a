// WriteStandardOutput and WriteStandardError (System.h) on Win32: WriteFile
// on the process's standard handles, which a program of the GUI subsystem
// has only when its starter redirected them. WriteStartingConsole, for a
// program of the GUI subsystem that a package's launcher started from a
// command prompt: the console of the nearest ancestor that has one (the
// launcher has none either), found through the system's process list.
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>

#include "platform/System.h"
#include "platform/Unicode.h"
#include "platform/win32/Handles.h"
#include "platform/win32/WideText.h"

namespace zki {

namespace {

void WriteHandle(DWORD which, const std::string& text)
{
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    for (size_t done = 0; done < text.size();) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
        if (!WriteFile(handle, text.data() + done, chunk, &written, nullptr) || written == 0) return;
        done += written;
    }
}

// The parent and its parent: a package's launcher and whatever started it.
constexpr int kConsoleAncestors = 2;

bool LeadsSomewhere(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The process that started processId; 0 when the system does not say.
DWORD ParentProcessOf(DWORD processId)
{
    const TKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return 0;
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ProcessID == processId) return entry.th32ParentProcessID;
    }
    return 0;
}

// Console text is UTF-16: every character shows, whatever the console's code page.
void WriteConsoleText(HANDLE console, const std::string& text)
{
    std::wstring wide;
    try {
        wide = WideFromText(text);
    } catch (const EInvalidText&) {
        wide = WideFromText(Utf8FromWindows1252(text));
    }
    for (size_t done = 0; done < wide.size();) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 1u << 14));
        if (!WriteConsoleW(console, wide.data() + done, chunk, &written, nullptr) || written == 0) return;
        done += written;
    }
}

}  // namespace

void WriteStartingConsole(const std::string& text)
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (LeadsSomewhere(out)) {
        DWORD mode = 0;
        if (GetConsoleMode(out, &mode)) {
            WriteConsoleText(out, text);
        } else {
            WriteHandle(STD_OUTPUT_HANDLE, text);
        }
        return;
    }
    DWORD process = GetCurrentProcessId();
    for (int generation = 0; generation < kConsoleAncestors; ++generation) {
        process = ParentProcessOf(process);
        if (process == 0) return;
        if (!AttachConsole(process)) continue;
        {
            const TKernelHandle console(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                                    nullptr));
            // The prompt has come back meanwhile (it waits for no program
            // with a window): the text starts on a line of its own.
            if (console) WriteConsoleText(console.Get(), "\n" + text);
        }
        FreeConsole();
        return;
    }
}

void WriteStandardOutput(const std::string& text) { WriteHandle(STD_OUTPUT_HANDLE, text); }

void WriteStandardError(const std::string& text) { WriteHandle(STD_ERROR_HANDLE, text); }

}  // namespace zki
