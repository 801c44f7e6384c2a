/*
 * Converts between UTF-8 text and std::filesystem::path by reinterpreting the bytes as char8_t, so
 * no code page is involved; SystemPath sends Windows paths through ExtendedLengthPath.
 */
#include "platform/Paths.h"

namespace zki {

namespace fs = std::filesystem;

fs::path PathFromText(const std::string& text)
{
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string TextFromPath(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

fs::path SystemPath(const fs::path& path)
{
#ifdef _WIN32
    return PathFromText(ExtendedLengthPath(TextFromPath(path)));
#else
    return path;
#endif
}

}  // namespace zki
