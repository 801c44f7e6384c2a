// The file system calls on paths as text (POSIX back end): what they report,
// what they change, and how they fail.
#include <gtest/gtest.h>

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

} // namespace
