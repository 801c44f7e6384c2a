// A scratch directory for tests that write files: made fresh (and unique)
// under the system's temporary directory, removed with everything below it
// when the object goes. Test fixtures derive from it to call P, Write and
// Read on paths relative to it.
#pragma once

#include <filesystem>
#include <string>

namespace zki {

class TScratchDirectory {
public:
    // Makes <temporary directory>/<prefix>XXXXXX; throws std::runtime_error
    // when it cannot.
    explicit TScratchDirectory(const std::string& prefix);
    // Removes the directory and everything below it; errors are ignored.
    ~TScratchDirectory();
    TScratchDirectory(const TScratchDirectory&) = delete;
    TScratchDirectory& operator=(const TScratchDirectory&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    // The path of relative below the directory, as a string.
    std::string P(const std::string& relative) const;
    // Writes content as the whole file relative, making its directories.
    void Write(const std::string& relative, const std::string& content) const;
    // The whole file relative; empty when it cannot be read.
    std::string Read(const std::string& relative) const;

private:
    std::filesystem::path root_;
};

}  // namespace zki
