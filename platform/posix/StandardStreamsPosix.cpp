// WriteStandardOutput, WriteStandardError and WriteStartingConsole
// (System.h) on POSIX hosts, where the starting console is stdout:
// through stdio, flushed, so that they keep their order with other output
// of the process.
#include <cstdio>

#include "platform/System.h"

namespace zki {

void WriteStandardOutput(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void WriteStartingConsole(const std::string& text) { WriteStandardOutput(text); }

void WriteStandardError(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace zki
