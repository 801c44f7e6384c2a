// Outside programs for interoperability tests: whether an LHA tool is
// installed, shell commands, and a tool's test-and-extract of an archive.
// Commands run through /bin/sh; paths are quoted with single quotes, so
// they must not contain one (scratch directories never do).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zki {

// Whether program is found on PATH.
bool ToolAvailable(const std::string& program);

// The assertion message for a missing tool: which Debian package has it
// and that scripts/test installs it.
std::string ToolMissingMessage(const std::string& program, const std::string& debianPackage);

// Runs command through /bin/sh; returns std::system's status (0: success).
int Shell(const std::string& command);

// lhasa's verdict on the archive dir/archive: `lhasa tq` (CRC test, log in
// dir/test.log), then `lhasa pq` into dir/out.bin, whose bytes are read
// back only when that succeeded.
struct TLhasaRead {
    int testStatus = -1;
    int extractStatus = -1;
    std::vector<uint8_t> extracted;
};
TLhasaRead LhasaTestAndExtract(const std::string& dir, const std::string& archive);

}  // namespace zki
