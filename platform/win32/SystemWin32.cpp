#include <windows.h>

#include "platform/CommandLine.h"
#include "platform/System.h"

namespace {

// LOAD_LIBRARY_SEARCH_SYSTEM32: look for libraries in the system directory only.
constexpr DWORD kSearchSystemDirectoryOnly = 0x00000800;

using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);

} // namespace

uint32_t TickCount() { return GetTickCount(); }

void YieldTimeSlice() { Sleep(0); }

std::string ProgramFileName()
{
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, n);
}

std::vector<std::string> ProgramArguments() { return CommandLineArguments(GetCommandLineA()); }

void RestrictLibrarySearchToSystem()
{
    // Looked up at run time: systems without the call still run the program.
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (!kernel) return;
    const auto setDirectories =
        reinterpret_cast<TSetDefaultDllDirectories>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDirectories) setDirectories(kSearchSystemDirectoryOnly);
}
