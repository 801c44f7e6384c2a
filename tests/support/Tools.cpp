// Outside programs for interoperability tests: see Tools.h.
#include "support/Tools.h"

#include <cstdlib>

#include "support/LhaLevel0.h"

namespace zki {

// "command -v" succeeds only when the shell resolves the name; its output is discarded so only the
// exit status counts.
bool ToolAvailable(const std::string& program) { return Shell("command -v " + program + " >/dev/null 2>&1") == 0; }

std::string ToolMissingMessage(const std::string& program, const std::string& debianPackage)
{
    return "`" + program + "` (Debian package " + debianPackage +
           ") is not installed; scripts/test installs it, or run: apt-get install " + debianPackage;
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

TLhasaRead LhasaTestAndExtract(const std::string& dir, const std::string& archive)
{
    TLhasaRead read;
    // The CRC test runs first with its output kept in test.log; extraction then prints the entry's
    // bytes, captured into out.bin.
    read.testStatus = Shell("cd '" + dir + "' && lhasa tq '" + archive + "' >test.log 2>&1");
    read.extractStatus = Shell("cd '" + dir + "' && lhasa pq '" + archive + "' >out.bin 2>/dev/null");
    // extracted stays empty when extraction failed, so check extractStatus to tell an empty file
    // from a failure.
    if (read.extractStatus == 0) read.extracted = ReadFileBytes(dir + "/out.bin");
    return read;
}

}  // namespace zki
