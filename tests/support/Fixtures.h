// Files the tests read from the source tree: tests/fixtures/ and
// fuzz/corpus/. The tree is the one CTest names in ZKI_SOURCE_DIR, else the
// one this file was compiled from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace zki {

// The source tree's root.
std::filesystem::path SourceDir();

// The bytes of tests/fixtures/<relative>; throws std::runtime_error naming
// the file when it cannot be read.
std::vector<uint8_t> ReadFixture(const std::filesystem::path& relative);

// The bytes of a file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);

}  // namespace zki
