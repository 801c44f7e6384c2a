// Level-0 LHA archives of one member, for interoperability tests with the
// LHA tools: wrap one of our raw codec streams so that a peer can test and
// extract it, or take the raw stream out of an archive a peer made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zki {

// CRC-16 of the LHA format (polynomial 0xA001, reflected, start 0).
uint16_t LhaCrc16(const std::vector<uint8_t>& data);

// A one-member level-0 archive: method is "-lh1-" or "-lh5-" etc., stream
// the raw compressed bytes, original the expanded bytes (for size and CRC).
std::vector<uint8_t> MakeLhaLevel0(const std::string& method, const std::string& name,
                                   const std::vector<uint8_t>& stream, const std::vector<uint8_t>& original);

struct TLhaMember {
    std::string method;  // e.g. "-lh5-"
    std::string name;
    uint32_t originalSize = 0;
    std::vector<uint8_t> stream;  // raw compressed bytes
};

// The first member of a level-0, 1 or 2 archive; throws std::runtime_error
// on anything it does not understand.
TLhaMember ReadFirstLhaMember(const std::vector<uint8_t>& archive);

// Whole-file helpers for tests.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data);
// A fresh empty directory under the system's temporary directory.
std::string MakeScratchDirectory(const std::string& prefix);

}  // namespace zki
