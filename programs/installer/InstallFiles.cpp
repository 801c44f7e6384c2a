// The installer's files as this system names and compares them, and the
// recovery of an install that stopped.
#include "programs/installer/InstallFiles.h"

#include "package/InstallTransaction.h"
#include "package/SafeExtract.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Stream.h"
#include "platform/Unicode.h"

namespace zki {

// An entry name with the system's separator, as the list of installed files
// holds it.
std::string NativeName(const std::string& entryName)
{
    std::string name = NameTextFromBytes(entryName);
    for (char& c : name) {
        if (c == '\\' || c == '/') c = kPathSeparator;
    }
    return name;
}

// Copies source to destination through a temporary name beside it, so that
// an older file there is replaced whole or not at all.
void CopyFileReplacing(const std::string& source, const std::string& destination)
{
    TTemporaryFile temporary(TemporaryNameBeside(destination));
    CopyFileNew(source, temporary.Path());
    RenameReplacing(temporary.Path(), destination);
    temporary.Keep();
}

std::string ReadTextFile(const std::string& path)
{
    TFileStream in(path, TFileMode::OpenReadShared);
    std::string text(static_cast<size_t>(in.Size()), '\0');
    if (!text.empty()) in.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
    return text;
}

// A path as this system compares file names: Windows folds the letters
// (ASCII's, as the file system does for names it compares here).
std::string FilePathKey(std::string path)
{
#ifdef _WIN32
    for (char& c : path) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
#endif
    return path;
}

// True when two paths name the same file on this system.
bool SameFilePath(const std::string& a, const std::string& b) { return FilePathKey(a) == FilePathKey(b); }

// Finishes or rolls back an install that stopped mid-way in directory, and
// logs which.
void RecoverStoppedInstall(const std::string& directory, const std::string& journal, TInstallLog& log)
{
    switch (RecoverTransaction(directory, journal, SystemFileOperations())) {
    case TRecovery::RolledBack: log.Line("an install that had stopped in " + directory + " was rolled back"); break;
    case TRecovery::Finished: log.Line("an install that had stopped in " + directory + " was finished"); break;
    case TRecovery::None: break;
    }
}

// True when directory holds the one file name and nothing else.
bool OnlyHolds(const std::string& directory, const std::string& name)
{
    const std::vector<std::string> names = DirectoryNames(directory, 2);
    return names.size() == 1 && SameFilePath(names[0], name);
}

// The directories of path that are missing, outermost first.
std::vector<std::string> MissingDirectories(const std::string& path)
{
    std::vector<std::string> missing;
    for (std::string up = path; PathKindOf(up) == TPathKind::Missing; up = ParentPath(up)) {
        missing.insert(missing.begin(), up);
        if (ParentPath(up) == up) break;
    }
    return missing;
}

}  // namespace zki
