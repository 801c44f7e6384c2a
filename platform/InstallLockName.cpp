// The name of a package's install lock (InstallerCalls.h), the same on
// every back end so that a log names one lock: a prefix of ours, then the
// package id with what a mutex or a file name does not take made safe.
#include "platform/InstallerCalls.h"

namespace zki {

std::string InstallLockName(const std::string& id)
{
    std::string name = "zki-install-";
    for (const char c : id) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '\\' || c == '/' || c == ':' || c == 0x7f) {
            name += '_';
        } else {
            name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return name;
}

}  // namespace zki
