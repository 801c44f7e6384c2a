#include <windows.h>

#include "platform/System.h"

uint32_t TickCount() { return GetTickCount(); }

void YieldTimeSlice() { Sleep(0); }

std::string ProgramFileName()
{
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, n);
}
