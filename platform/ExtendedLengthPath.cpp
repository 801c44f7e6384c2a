// ExtendedLengthPath (declared in Paths.h) in a file of its own: the file
// streams need it, and the launcher image takes nothing of std::filesystem.
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/Unicode.h"

namespace zki {

namespace {

constexpr const char* kPrefix = "\\\\?\\";
constexpr const char* kUncPrefix = "\\\\?\\UNC\\";

bool IsDriveAbsolute(const std::string& p)
{
    return p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' &&
           p[2] == '\\';
}

// Resolves "." and ".." among the parts after the root (root kept as is).
std::string ResolveParts(const std::string& root, const std::string& rest)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '\\';
        out += parts[i];
    }
    return out;
}

}  // namespace

std::string ExtendedLengthPath(const std::string& windowsPath)
{
    std::string p = windowsPath;
    for (char& c : p) {
        if (c == '/') c = '\\';
    }
    if (p.rfind(kPrefix, 0) == 0) return windowsPath;  // already prefixed
    const bool unc = p.size() > 2 && p[0] == '\\' && p[1] == '\\' && p[2] != '\\';
    if (!unc && !IsDriveAbsolute(p)) return windowsPath;
    if (Utf16FromUtf8(windowsPath).size() <= kMaxPlainPathLength) return windowsPath;
    if (unc) {
        // \\server\share\rest: the server and share stay the root.
        const size_t server = p.find('\\', 2);
        const size_t share = server == std::string::npos ? std::string::npos : p.find('\\', server + 1);
        const std::string root = p.substr(2, share == std::string::npos ? std::string::npos : share - 2);
        const std::string rest = share == std::string::npos ? "" : p.substr(share + 1);
        return ResolveParts(kUncPrefix + root + "\\", rest);
    }
    return ResolveParts(kPrefix + p.substr(0, 3), p.substr(3));
}

}  // namespace zki
