// WriteStandardOutput and WriteStandardError (System.h) on Win32: WriteFile
// on the process's standard handles, which a program of the GUI subsystem
// has only when its starter redirected them.
#include <windows.h>

#include <algorithm>

#include "platform/System.h"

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

}  // namespace

void WriteStandardOutput(const std::string& text) { WriteHandle(STD_OUTPUT_HANDLE, text); }

void WriteStandardError(const std::string& text) { WriteHandle(STD_ERROR_HANDLE, text); }

}  // namespace zki
