// The installer's files as this system names and compares them, and the
// recovery of an install that stopped mid-way.
#pragma once

#include <string>
#include <vector>

#include "programs/installer/InstallLog.h"

namespace zki {

// An entry name with the system's separator, as the list of installed files
// holds it.
std::string NativeName(const std::string& entryName);

// Copies source to destination through a temporary name beside it, so that
// an older file there is replaced whole or not at all.
void CopyFileReplacing(const std::string& source, const std::string& destination);

// The whole of a file, as bytes.
std::string ReadTextFile(const std::string& path);

// True when two paths name the same file on this system (Windows folds
// the letters).
bool SameFilePath(const std::string& a, const std::string& b);
// The form of a path SameFilePath compares.
std::string FilePathKey(std::string path);

// True when directory holds the one file name and nothing else.
bool OnlyHolds(const std::string& directory, const std::string& name);

// Finishes or rolls back an install that stopped mid-way in directory, by
// the journal it left (in its record), and logs which.
void RecoverStoppedInstall(const std::string& directory, const std::string& journal, TInstallLog& log);

// Directories an install made (outermost first) that go again, when they
// are empty, unless the install keeps them.
class TMadeDirectories {
public:
    TMadeDirectories() = default;
    TMadeDirectories(const TMadeDirectories&) = delete;
    TMadeDirectories& operator=(const TMadeDirectories&) = delete;
    ~TMadeDirectories()
    {
        if (kept_) return;
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            if (IsEmptyDirectory(*it)) RemovePath(*it);
        }
    }
    void Add(const std::vector<std::string>& directories)
    {
        made_.insert(made_.end(), directories.begin(), directories.end());
    }
    const std::vector<std::string>& Made() const { return made_; }
    void Keep() { kept_ = true; }

private:
    std::vector<std::string> made_;
    bool kept_ = false;
};

// The directories of path that are missing, outermost first.
std::vector<std::string> MissingDirectories(const std::string& path);

}  // namespace zki
