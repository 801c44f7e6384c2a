// Holds a file open the way a running program holds its files: no sharing
// at all, so that nobody else may open, rename or delete it. For the Wine
// test of upgrades over files in use.
//
//   HoldFile FILE STOPFILE   opens FILE, writes "held" to stdout, and keeps
//                            it open until STOPFILE exists (at most two
//                            minutes); exit 0, or 1 when FILE cannot be opened
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring Wide(const char* text)
{
    const int count = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(count > 0 ? count : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), count);
    wide.resize(wide.size() - 1);
    return wide;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: HoldFile FILE STOPFILE\n", stderr);
        return 2;
    }
    const HANDLE file = CreateFileW(Wide(argv[1]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "HoldFile: cannot open %s (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    const std::wstring stop = Wide(argv[2]);
    for (int i = 0; i < 1200 && GetFileAttributesW(stop.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
    CloseHandle(file);
    return 0;
}
