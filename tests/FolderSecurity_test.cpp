// Folder security on POSIX hosts, where mode bits stand in for access
// lists: new folders are never existing ones, a protected folder has
// exactly its mode whatever the umask, and any way for someone else to
// change a folder counts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/FolderSecurity.h"
#include "support/ScratchDirectory.h"

using namespace zki;

namespace {

class FolderSecurity : public testing::Test, public TScratchDirectory {
protected:
    FolderSecurity() : TScratchDirectory("zki-folder-security-") {}

    mode_t ModeOf(const std::string& name) const
    {
        struct stat info {};
        // lstat reports a link itself rather than the folder it points to. EXPECT is used instead
        // of ASSERT because gtest's ASSERT macros only work in functions that return void.
        EXPECT_EQ(::lstat(P(name).c_str(), &info), 0) << name;
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits, so results compare directly with modes such as 0755.
        return info.st_mode & 07777;
    }
};

// Restores the umask a test changed.
class TUmask {
public:
    // umask returns the mask it replaces, and the destructor puts it back, so a changed mask does
    // not carry into later tests.
    explicit TUmask(mode_t mask) : old_(::umask(mask)) {}
    ~TUmask() { ::umask(old_); }

private:
    mode_t old_;
};

TEST_F(FolderSecurity, NewFoldersAreNeverExistingOnes)
{
    Write("file", "x");
    CreateDirectories(P("existing"));
    // A link to a real folder must be refused just as the folder itself is, not followed.
    ASSERT_EQ(::symlink(P("existing").c_str(), P("link").c_str()), 0);
    for (const char* name : {"existing", "file", "link", "missing/below"}) {
        for (const TFolderAccess access : {TFolderAccess::Inherited, TFolderAccess::Protected}) {
            SCOPED_TRACE(name);
            std::string reason;
            EXPECT_FALSE(CreateNewDirectory(P(name), access, &reason));
            EXPECT_FALSE(reason.empty());
        }
    }
    // The failed attempts leave the link where it was, still a link.
    EXPECT_EQ(PathKindOf(P("link")), TPathKind::SymbolicLink);
}

TEST_F(FolderSecurity, AProtectedFolderHasItsModeWhateverTheUmask)
{
    // With a mask of 0 nothing is stripped, so the inherited folder gets the full 0777 while the
    // protected one must still come out as 0755.
    const TUmask mask(0);
    ASSERT_TRUE(CreateNewDirectory(P("protected"), TFolderAccess::Protected));
    ASSERT_TRUE(CreateNewDirectory(P("inherited"), TFolderAccess::Inherited));
    EXPECT_EQ(ModeOf("protected"), 0755u);
    EXPECT_EQ(ModeOf("inherited"), 0777u);
    EXPECT_FALSE(IsWritableByOthers(P("protected")));
    EXPECT_TRUE(IsWritableByOthers(P("inherited")));

    // ProtectDirectory brings an existing folder down to the same 0755.
    ProtectDirectory(P("inherited"));
    EXPECT_EQ(ModeOf("inherited"), 0755u);
    EXPECT_FALSE(IsWritableByOthers(P("inherited")));
}

TEST_F(FolderSecurity, WhoElseMayChangeAFolder)
{
    // Group write counts just as much as write by others, and the sticky bit does not excuse a
    // folder that others may write.
    const struct {
        const char* Name;
        mode_t Mode;
        bool Writable;
    } cases[] = {
        {"owner only", 0700, false},  {"others read", 0755, false},          {"group writes", 0775, true},
        {"others write", 0757, true}, {"sticky, others write", 01777, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = P(c.Name);
        CreateDirectories(path);
        // chmod sets the mode exactly after creation, past whatever the umask removed.
        ASSERT_EQ(::chmod(path.c_str(), c.Mode), 0);
        EXPECT_EQ(IsWritableByOthers(path), c.Writable);
    }
    Write("file", "x");
    ASSERT_EQ(::symlink(P("owner only").c_str(), P("link").c_str()), 0);
    // Anything that is not a real folder (a file, a link or a missing path) is reported as
    // writable by others.
    EXPECT_TRUE(IsWritableByOthers(P("file"))) << "not a folder";
    EXPECT_TRUE(IsWritableByOthers(P("link"))) << "a link, whatever it points to";
    EXPECT_TRUE(IsWritableByOthers(P("missing")));
    // ProtectDirectory throws for a link and for a missing path.
    EXPECT_THROW(ProtectDirectory(P("link")), EFileSystemError);
    EXPECT_THROW(ProtectDirectory(P("missing")), EFileSystemError);
}

}  // namespace
