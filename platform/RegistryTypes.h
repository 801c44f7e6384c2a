// The kinds of registry value and the registry's views, as both the
// packages (what a value is to be) and the system calls (what one is) name
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zki {

// REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_QWORD, REG_MULTI_SZ, REG_BINARY, and
// REG_NONE: bytes without a type, as the shell's lists of programs that open
// a file type hold (an empty REG_NONE value per program).
enum class TRegistryType { String, Expand, Dword, Qword, Multi, Binary, None };

// Which of the registry's two views a 64-bit Windows shows: the one of the
// running program's own flavour (Native), or the 32-bit or 64-bit one by
// name. A 32-bit Windows has one view; every choice reads it.
enum class TRegistryView { Native, Bits32, Bits64 };

// One value's type and data, as the registry keeps it: texts as UTF-8
// (Multi: its strings, each without its terminating zero), numbers as
// numbers, binary data as bytes.
struct TRegistryData {
    TRegistryType Type = TRegistryType::String;
    std::string Text;                  // String, Expand
    std::vector<std::string> Strings;  // Multi
    uint64_t Number = 0;               // Dword (the low 32 bits), Qword
    std::vector<uint8_t> Bytes;        // Binary, None

    bool operator==(const TRegistryData&) const = default;
};

}  // namespace zki
