/*
 * Finds the source tree and reads whole files from it as bytes. ReadFixture joins SourceDir with
 * tests/fixtures and throws when the file is missing, while ReadFileBytes gives back whatever it
 * can read.
 */
#include "support/Fixtures.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zki {

std::filesystem::path SourceDir()
{
    if (const char* dir = std::getenv("ZKI_SOURCE_DIR")) return dir;
    // With no ZKI_SOURCE_DIR set, the root is three parent_path steps up from this file's compiled
    // path.
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A stream that failed to open yields no characters, so an unreadable path gives an empty
    // vector rather than an error.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadFixture(const std::filesystem::path& relative)
{
    const std::filesystem::path path = SourceDir() / "tests" / "fixtures" / relative;
    // The check comes first so that a missing fixture is reported by name instead of reading as
    // empty bytes.
    if (!std::filesystem::is_regular_file(path)) throw std::runtime_error(path.string() + ": no such fixture");
    return ReadFileBytes(path);
}

}  // namespace zki
