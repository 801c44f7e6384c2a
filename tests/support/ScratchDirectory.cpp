// A scratch directory for tests that write files: see ScratchDirectory.h.
#include "support/ScratchDirectory.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "support/LhaLevel0.h"

namespace zki {

namespace fs = std::filesystem;

// MakeScratchDirectory throws before the object exists, so the destructor runs only for a
// directory that was made.
TScratchDirectory::TScratchDirectory(const std::string& prefix) : root_(MakeScratchDirectory(prefix)) {}

TScratchDirectory::~TScratchDirectory()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::string TScratchDirectory::P(const std::string& relative) const { return (root_ / relative).string(); }

void TScratchDirectory::Write(const std::string& relative, const std::string& content) const
{
    fs::create_directories((root_ / relative).parent_path());
    // The temporary stream closes at the end of the statement; a failed open or write is not
    // reported.
    std::ofstream(root_ / relative, std::ios::binary) << content;
}

std::string TScratchDirectory::Read(const std::string& relative) const
{
    std::ifstream in(root_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace zki
