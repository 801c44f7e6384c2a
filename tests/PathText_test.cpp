// Paths as text, taken apart and put together without the file system:
// the POSIX forms that the native build uses (Windows forms run under Wine,
// through the installer's end-to-end tests).
#include <gtest/gtest.h>

#include "platform/PathText.h"

using namespace zki;

namespace {

TEST(PathText, PartsOfAPath)
{
    struct TCase {
        std::string Path;
        bool Absolute;
        std::string Parent;
        std::string FileName;
        std::string Normal;
        size_t Depth;
    };
    const TCase cases[] = {
        {"/", true, "/", "", "/", 0},
        {"/a", true, "/", "a", "/a", 1},
        {"/a/b/c.txt", true, "/a/b", "c.txt", "/a/b/c.txt", 3},
        {"/a/b/", true, "/a", "", "/a/b", 2},
        {"//a///b", true, "//a", "b", "/a/b", 2},
        {"a", false, "", "a", "a", 1},
        {"a/b", false, "a", "b", "a/b", 2},
        {"./a/./b/../c", false, "./a/./b/..", "c", "a/c", 6},
        {"a/..", false, "a", "..", ".", 2},
        {"../x", false, "..", "x", "../x", 2},
        {"/../x", true, "/..", "x", "/x", 2},
        {"", false, "", "", "", 0},
        {"a\\b", false, "", "a\\b", "a\\b", 1},  // a backslash is a character here
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(IsAbsolutePath(c.Path), c.Absolute);
        EXPECT_EQ(ParentPath(c.Path), c.Parent);
        EXPECT_EQ(FileNameOf(c.Path), c.FileName);
        EXPECT_EQ(NormalPath(c.Path), c.Normal);
        EXPECT_EQ(PathDepth(c.Path), c.Depth);
    }
}

TEST(PathText, JoinPutsOneSeparatorBetween)
{
    EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
    EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(JoinPath("/", "b"), "/b");
    EXPECT_EQ(JoinPath("", "b"), "b");
    EXPECT_EQ(JoinPath("/a", ""), "/a");
    EXPECT_EQ(JoinPath("/a", "/b"), "/b");  // an absolute name stands alone
}

TEST(PathText, InsideMeansBelowNotBesideNorAtTheRoot)
{
    struct TCase {
        const char* Root;
        const char* Path;
        bool Inside;
    };
    const TCase cases[] = {
        {"/t", "/t/a", true},  {"/t", "/t/a/b", true},
        {"/t", "/t", false},   {"/t", "/tx/a", false},  // a longer name is not a directory below
        {"/t/a", "/t", false}, {"/", "/a", true},
        {"t", "t/a", true},    {"t", "/t/a", false},  // relative and absolute never meet
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Root) + " " + c.Path);
        EXPECT_EQ(IsPathInside(c.Root, c.Path), c.Inside);
    }
}

}  // namespace
