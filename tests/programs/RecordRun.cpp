// Records how it was started, for the Wine test of the programs an install
// runs (prerequisites, the publisher's actions):
//
//   RecordRun LOG [--exit N] ARGS...   appends one line to the file LOG:
//                                      its working directory, then its whole
//                                      command line after the program's
//                                      name, as Windows handed it over;
//                                      exits with N (default 0)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Utf8(const wchar_t* text)
{
    const int count = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(count > 0 ? count : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), count, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

// The command line after the program's own name (quoted or not).
const wchar_t* AfterProgramName(const wchar_t* line)
{
    if (*line == L'"') {
        ++line;
        while (*line != L'\0' && *line != L'"') ++line;
        if (*line == L'"') ++line;
    } else {
        while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: RecordRun LOG [--exit N] ARGS...\n", stderr);
        return 2;
    }
    int code = 0;
    if (argc >= 4 && std::strcmp(argv[2], "--exit") == 0) code = std::atoi(argv[3]);
    wchar_t directory[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, directory);
    std::FILE* log = std::fopen(argv[1], "ab");
    if (log == nullptr) {
        std::fprintf(stderr, "RecordRun: cannot open %s\n", argv[1]);
        return 1;
    }
    std::fprintf(log, "%s|%s\r\n", Utf8(directory).c_str(), Utf8(AfterProgramName(GetCommandLineW())).c_str());
    std::fclose(log);
    return code;
}
