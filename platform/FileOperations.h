// The file system calls that change a directory tree, behind one interface,
// so that a sequence of them (an install's moves) can be tested with a fake
// that fails any one of them, or stops the sequence after any one, as a
// power loss or a killed process would. SystemFileOperations() makes the
// calls of platform/FileSystem.h; paths are UTF-8 text.
#pragma once

#include <string>

#include "platform/FileSystem.h"

namespace zki {

class TFileOperations {
public:
    virtual ~TFileOperations() = default;

    // What stands at path (PathKindOf).
    virtual TPathKind Kind(const std::string& path) = 0;

    // Renames from to to, replacing a file there (RenameReplacing). Raises
    // EFileSystemError.
    virtual void Rename(const std::string& from, const std::string& to) = 0;

    // Removes the file or empty directory at path (RemovePath): false when
    // nothing was there or it could not be removed, with reason.
    virtual bool Remove(const std::string& path, std::string* reason = nullptr) = 0;

    // Creates the file path, which must not exist, holding text. Raises
    // EFileSystemError (or the stream's exceptions).
    virtual void CreateFile(const std::string& path, const std::string& text) = 0;

    // Reads the whole file at path. Raises the stream's exceptions.
    virtual std::string ReadFile(const std::string& path) = 0;

    // Asks the system to remove path when it next starts; false when it
    // cannot (POSIX systems, or a process without the right).
    virtual bool RemoveAtRestart(const std::string& path) = 0;

    // Asks the system to rename from to to, replacing a file there, when it
    // next starts, before any program can hold to; false when it cannot.
    virtual bool ReplaceAtRestart(const std::string& from, const std::string& to) = 0;
};

// The calls of the system this program runs on.
TFileOperations& SystemFileOperations();

// The system's removal at its next start (Windows: MoveFileExW with
// MOVEFILE_DELAY_UNTIL_REBOOT, which needs administrator rights); false
// where there is none.
bool RemovePathAtRestart(const std::string& path);

// The system's rename at its next start, replacing a file at to (the same
// call, with MOVEFILE_REPLACE_EXISTING); false where there is none.
bool RenamePathAtRestart(const std::string& from, const std::string& to);

}  // namespace zki
