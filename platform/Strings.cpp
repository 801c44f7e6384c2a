#include "platform/Strings.h"

bool SameTextAscii(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (UpCaseAscii(a[i]) != UpCaseAscii(b[i])) return false;
    }
    return true;
}

std::string ExtractFilePath(const std::string& path)
{
#ifdef _WIN32
    const char* separators = "\\:";
#else
    const char* separators = "\\/";
#endif
    const size_t last = path.find_last_of(separators);
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}
