// What the file system calls share on every system: the error's message.
#include "platform/FileSystem.h"

namespace zki {

EFileSystemError::EFileSystemError(const std::string& what, const std::string& path, const std::string& reason)
        : Exception(what + " \"" + path + "\"" + (reason.empty() ? std::string() : ": " + reason))
{
}

}  // namespace zki
