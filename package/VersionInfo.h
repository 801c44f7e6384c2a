// Version information: the RT_VERSION resource that Windows shows as a
// file's details (version, product, company, description, copyright).
//
// The resource is a tree of blocks. Each block is a 16-bit length (the
// block's bytes, its children included), the 16-bit length of its value
// (bytes for a binary value, UTF-16 units for a text), a type (0 binary,
// 1 text), a NUL-terminated UTF-16 key, zero bytes up to a 4-byte
// boundary, the value, zero bytes up to a 4-byte boundary, and the
// children, each starting on a 4-byte boundary:
//
//   "VS_VERSION_INFO"    value: the 52-byte fixed part (signature 0xFEEF04BD)
//     "StringFileInfo"
//       "040904B0"       a string table: language 0409, code page 04B0 (UTF-16)
//         "ProductName"  value: the text, NUL-terminated
//         ...
//     "VarFileInfo"
//       "Translation"    value: the language and code page, 16 bits each
//
// ReadVersionInfo reads such a tree defensively (every length checked
// against its parent block); WriteVersionInfo writes one with a single
// string table, 040904B0, and the matching translation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Exception.h"

namespace zki {

// A version text or version resource that cannot be used; the message says why.
class EVersionInfoError : public Exception {
public:
    using Exception::Exception;
};

// A version number: four 16-bit parts, most significant first.
using TVersionNumber = std::array<uint16_t, 4>;

// The longest text a version string may hold here, in UTF-16 units.
constexpr size_t kVersionTextMaxUnits = 256;

// "1", "1.2", "1.2.3" or "1.2.3.4" (missing parts 0), each part a decimal
// number from 0 to 65535. Raises EVersionInfoError naming the text and what
// is wrong (no number, a character other than a digit or a dot, too many
// parts, a part above 65535, a text longer than "65535.65535.65535.65535").
TVersionNumber ParseVersionNumber(const std::string& text);

// "1.2.0.0".
std::string VersionNumberText(const TVersionNumber& version);

// The fixed part: VS_FIXEDFILEINFO behind its signature and structure version.
struct TFixedFileInfo {
    uint32_t FileVersionMS = 0;  // parts 1 and 2
    uint32_t FileVersionLS = 0;  // parts 3 and 4
    uint32_t ProductVersionMS = 0;
    uint32_t ProductVersionLS = 0;
    uint32_t FileFlagsMask = 0x3F;
    uint32_t FileFlags = 0;
    uint32_t FileOS = 0x00040004;  // 32-bit Windows on Windows NT
    uint32_t FileType = 1;         // an application
    uint32_t FileSubtype = 0;
    uint32_t FileDateMS = 0;
    uint32_t FileDateLS = 0;
};

// What a version resource says.
struct TVersionInfo {
    TFixedFileInfo Fixed;
    // The strings of one table, key and value, in their order.
    std::vector<std::pair<std::u16string, std::u16string>> Strings;

    // The value of key, or empty.
    std::u16string String(const std::u16string& key) const;
    // Sets key's value, in its place, or as a new last string.
    void SetString(const std::u16string& key, const std::u16string& value);
    // Sets the fixed file and product versions.
    void SetVersion(const TVersionNumber& version);
};

// The version resource's tree: its fixed part, and the strings of its
// 040904B0 table, or of its first table when it has none of that name.
// Raises EVersionInfoError for a block whose length runs past its parent,
// a key without its NUL, a fixed part that is cut short or lacks its
// signature, or a root other than "VS_VERSION_INFO".
TVersionInfo ReadVersionInfo(const std::vector<uint8_t>& resource);

// The version resource: the fixed part, one string table 040904B0 and the
// translation 0409, 04B0. Raises EVersionInfoError when a key or value
// holds a NUL or is longer than kVersionTextMaxUnits.
std::vector<uint8_t> WriteVersionInfo(const TVersionInfo& info);

// The text of an option as a version string: UTF-8 to UTF-16, no control
// characters, at most kVersionTextMaxUnits units. Raises EVersionInfoError
// naming what (for example "--product") and the problem.
std::u16string VersionTextFromUtf8(const std::string& text, const std::string& what);

}  // namespace zki
