// The file system calls on paths as text (POSIX back end): what they report,
// what they change, and how they fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "support/ScratchDirectory.h"

using namespace zki;

namespace {

class FileSystem : public testing::Test, public TScratchDirectory {
protected:
    FileSystem() : TScratchDirectory("zki-filesystem-") {}
};

TEST_F(FileSystem, KindsSizesAndEmptiness)
{
    Write("file", "12345");
    CreateDirectories(P("dir"));
    CreateDirectories(P("full/inner"));
    ASSERT_EQ(::symlink(P("dir").c_str(), P("link").c_str()), 0);
    ASSERT_EQ(::symlink(P("file").c_str(), P("file-link").c_str()), 0);
    ASSERT_EQ(::symlink(P("nowhere").c_str(), P("dangling").c_str()), 0);
    struct TCase {
        const char* Name;
        TPathKind Kind;
        bool Directory;
        bool Empty;
        int64_t Size;
    };
    const TCase cases[] = {
        {"file", TPathKind::File, false, false, 5},
        {"dir", TPathKind::Directory, true, true, -1},
        {"full", TPathKind::Directory, true, false, -1},
        {"link", TPathKind::SymbolicLink, true, true, -1},  // followed, except by PathKindOf
        {"file-link", TPathKind::SymbolicLink, false, false, 5},
        {"dangling", TPathKind::SymbolicLink, false, false, -1},
        {"link/below", TPathKind::Missing, false, false, -1},
        {"missing", TPathKind::Missing, false, false, -1},
        {"file/below", TPathKind::Missing, false, false, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PathKindOf(P(c.Name)), c.Kind);
        EXPECT_EQ(IsDirectoryPath(P(c.Name)), c.Directory);
        EXPECT_EQ(IsEmptyDirectory(P(c.Name)), c.Empty);
        EXPECT_EQ(FileSizeOf(P(c.Name)), c.Size);
    }
}

TEST_F(FileSystem, CreateDirectoriesMakesEveryLevelAndRefusesAFileInTheWay)
{
    CreateDirectories(P("a/b/c"));
    EXPECT_TRUE(IsDirectoryPath(P("a/b/c")));
    CreateDirectories(P("a/b/c"));  // there already: nothing to do
    Write("f", "x");
    EXPECT_THROW(CreateDirectories(P("f/g")), EFileSystemError);
    EXPECT_THROW(CreateDirectories(P("f")), EFileSystemError);
}

TEST_F(FileSystem, RenameReplacesAndCopyRefusesToReplace)
{
    Write("new", "new bytes");
    Write("old", "old");
    RenameReplacing(P("new"), P("old"));
    EXPECT_EQ(FileSizeOf(P("old")), 9);
    EXPECT_EQ(PathKindOf(P("new")), TPathKind::Missing);
    EXPECT_THROW(RenameReplacing(P("new"), P("other")), EFileSystemError);

    CopyFileNew(P("old"), P("copy"));
    EXPECT_EQ(FileSizeOf(P("copy")), 9);
    EXPECT_THROW(CopyFileNew(P("old"), P("copy")), EFileSystemError);
    EXPECT_THROW(CopyFileNew(P("missing"), P("copy2")), EFileSystemError);
    EXPECT_EQ(PathKindOf(P("copy2")), TPathKind::Missing);
}

TEST_F(FileSystem, RemoveTakesFilesLinksAndEmptyDirectoriesOnly)
{
    Write("file", "x");
    CreateDirectories(P("full/inner"));
    ASSERT_EQ(::symlink(P("full").c_str(), P("link").c_str()), 0);
    EXPECT_TRUE(RemovePath(P("file")));
    EXPECT_FALSE(RemovePath(P("file")));  // gone: nothing to report
    EXPECT_TRUE(RemovePath(P("link")));   // the link, not what it names
    EXPECT_TRUE(IsDirectoryPath(P("full/inner")));
    std::string reason;
    EXPECT_FALSE(RemovePath(P("full"), &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(RemovePath(P("full/inner")));
    EXPECT_TRUE(RemovePath(P("full")));
}

// Removing a link, alone or inside a tree, takes the link and never what it
// names: a directory with files, an empty directory (which a removal that
// followed the link could take too), a file, nothing at all.
TEST_F(FileSystem, RemovingALinkLeavesWhatItNames)
{
    CreateDirectories(P("outside/full"));
    Write("outside/full/kept", "x");
    CreateDirectories(P("outside/empty"));
    Write("outside/file", "12345");
    struct TCase {
        const char* Link;
        const char* Target;  // relative to the scratch directory
        TPathKind TargetKind;
    };
    const TCase cases[] = {
        {"to-full", "outside/full", TPathKind::Directory},
        {"to-empty", "outside/empty", TPathKind::Directory},
        {"to-file", "outside/file", TPathKind::File},
        {"dangling", "outside/nothing", TPathKind::Missing},
    };
    const auto checkTargets = [&] {
        for (const TCase& c : cases) EXPECT_EQ(PathKindOf(P(c.Target)), c.TargetKind) << c.Target;
        EXPECT_EQ(FileSizeOf(P("outside/full/kept")), 1);
        EXPECT_EQ(FileSizeOf(P("outside/file")), 5);
    };

    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Link);
        ASSERT_EQ(::symlink(P(c.Target).c_str(), P(c.Link).c_str()), 0);
        std::string reason;
        EXPECT_TRUE(RemovePath(P(c.Link), &reason)) << reason;
        EXPECT_EQ(PathKindOf(P(c.Link)), TPathKind::Missing);
        checkTargets();
    }

    // A tree holding the links, taken name by name as the uninstaller does,
    // and a whole tree at once as the tests' scratch directories are.
    for (const bool byName : {true, false}) {
        SCOPED_TRACE(byName ? "name by name" : "std::filesystem::remove_all");
        CreateDirectories(P("tree/inner"));
        for (const TCase& c : cases)
            ASSERT_EQ(::symlink(P(c.Target).c_str(), P(std::string("tree/inner/") + c.Link).c_str()), 0);
        if (byName) {
            for (const TCase& c : cases) EXPECT_TRUE(RemovePath(P(std::string("tree/inner/") + c.Link)));
            EXPECT_TRUE(RemovePath(P("tree/inner")));
            EXPECT_TRUE(RemovePath(P("tree")));
        } else {
            EXPECT_EQ(std::filesystem::remove_all(P("tree")), 6u);  // the two directories and the four links
        }
        EXPECT_EQ(PathKindOf(P("tree")), TPathKind::Missing);
        checkTargets();
    }
}

// CreateDirectories follows a link among the directories that exist (the
// folders above a target may be links); one that leads nowhere is in the
// way, with an error that names it.
TEST_F(FileSystem, CreateDirectoriesThroughLinks)
{
    CreateDirectories(P("real"));
    ASSERT_EQ(::symlink(P("real").c_str(), P("link").c_str()), 0);
    ASSERT_EQ(::symlink(P("nowhere").c_str(), P("dangling").c_str()), 0);
    CreateDirectories(P("link/new/deeper"));
    EXPECT_EQ(PathKindOf(P("real/new/deeper")), TPathKind::Directory);
    EXPECT_EQ(PathKindOf(P("link")), TPathKind::SymbolicLink);
    try {
        CreateDirectories(P("dangling/x"));
        ADD_FAILURE() << "a link that leads nowhere was taken for a directory";
    } catch (const EFileSystemError& error) {
        EXPECT_NE(std::string(error.what()).find(P("dangling")), std::string::npos) << error.what();
    }
    EXPECT_EQ(PathKindOf(P("nowhere")), TPathKind::Missing);
}

TEST_F(FileSystem, ModificationTimeIsSet)
{
    Write("file", "x");
    ASSERT_TRUE(SetModificationTime(P("file"), 1262304000));  // 2010-01-01
    struct stat status;
    ASSERT_EQ(::stat(P("file").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1262304000);
    EXPECT_FALSE(SetModificationTime(P("missing"), 0));
}

TEST_F(FileSystem, ResolvedPathFollowsLinksOfThePartThatExists)
{
    CreateDirectories(P("real/sub"));
    ASSERT_EQ(::symlink(P("real").c_str(), P("link").c_str()), 0);
    const std::string real = ResolvedPath(P("real"));
    EXPECT_TRUE(IsAbsolutePath(real));
    EXPECT_EQ(ResolvedPath(P("link/sub")), JoinPath(real, "sub"));
    EXPECT_EQ(ResolvedPath(P("link/not/yet")), JoinPath(real, "not/yet"));
    EXPECT_EQ(ResolvedPath(P("real/sub/../sub/./x")), JoinPath(real, "sub/x"));
}

TEST(FileSystemProcess, AbsolutePathAndTemporaryDirectory)
{
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(AbsolutePath("x/y"), JoinPath(cwd, "x/y"));
    EXPECT_EQ(AbsolutePath("/abs"), "/abs");
    EXPECT_TRUE(IsAbsolutePath(TemporaryDirectory()) || !TemporaryDirectory().empty());
    EXPECT_NE(SystemRandom(), SystemRandom());
}

}  // namespace
