// The installer's pages apart from any window: which page follows which,
// and what lets the user go on from each.
#include <gtest/gtest.h>

#include "programs/installer/Pages.h"

using namespace zki;

namespace {

#ifdef _WIN32
const std::string kRoot = "C:\\";
#else
const std::string kRoot = "/";
#endif

TEST(InstallPages, FolderNeedsAnAbsolutePathAndRoom)
{
    const struct {
        std::string Folder;
        int64_t Needed, Free;
        TFolderProblem Expected;
    } cases[] = {
        {kRoot + "Apps", 100, 1000, TFolderProblem::None},
        {kRoot + "Apps", 1000, 1000, TFolderProblem::None},  // exactly enough
        {kRoot + "Apps", 1001, 1000, TFolderProblem::NotEnoughSpace},
        {kRoot + "Apps", 1 << 30, -1, TFolderProblem::None},  // the drive does not say: no stop
        {"", 0, 1000, TFolderProblem::NotAbsolute},
        {"Apps", 0, 1000, TFolderProblem::NotAbsolute},
        {"Apps" + kRoot, 0, 1000, TFolderProblem::NotAbsolute},
        {"relative", 1001, 1000, TFolderProblem::NotAbsolute},  // the path's problem first
#ifdef _WIN32
        {"\\Apps", 0, 1000, TFolderProblem::NotAbsolute},  // no drive
        {"C:Apps", 0, 1000, TFolderProblem::NotAbsolute},  // drive-relative
        {"C:\\Ap|ps", 0, 1000, TFolderProblem::NotAbsolute},
        {"C:\\Apps\\a:b", 0, 1000, TFolderProblem::NotAbsolute},
        {"C:\\Apps?", 0, 1000, TFolderProblem::NotAbsolute},
        {"\\\\server\\share\\Apps", 0, 1000, TFolderProblem::None},
#endif
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckFolder(c.Folder, c.Needed, c.Free), c.Expected) << c.Folder << " " << c.Needed << "/" << c.Free;
    }
    EXPECT_EQ(FolderProblemText(TFolderProblem::None, kInstallerStrings), "");
    EXPECT_EQ(FolderProblemText(TFolderProblem::NotEnoughSpace, kInstallerStrings), kInstallerStrings.FolderNoSpace);
}

TEST(InstallPages, SizesReadAsAUserReadsThem)
{
    const std::pair<int64_t, std::string> cases[] = {
        {-1, "unknown"},
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {10 * 1024 * 1024 - 1, "10.0 MB"},  // rounds up into the next unit
        {1048524, "1023.9 KB"},
        {1048525, "1.0 MB"},  // 1023.95 KB would round to 1024.0 KB: the next unit
        {int64_t {5} << 30, "5.0 GB"},
        {int64_t {3} << 50, "3145728.0 GB"},  // no unit past GB
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes, kInstallerStrings), text) << bytes;
    EXPECT_NE(SizeText(INT64_MAX, kInstallerStrings).find("GB"), std::string::npos);
}

TEST(InstallPages, TheFlowFollowsTheLicenceAndTheFolder)
{
    TPageFlow flow(true);
    EXPECT_EQ(flow.Current(), TPage::License);
    EXPECT_FALSE(flow.CanGoBack());
    EXPECT_FALSE(flow.CanGoNext()) << "the terms are not accepted yet";
    flow.Next();
    EXPECT_EQ(flow.Current(), TPage::License) << "a disabled Next does nothing";
    flow.SetLicenseAccepted(true);
    flow.Next();
    EXPECT_EQ(flow.Current(), TPage::Folder);
    EXPECT_TRUE(flow.CanGoBack());
    flow.SetFolderProblem(TFolderProblem::NotEnoughSpace);
    EXPECT_FALSE(flow.CanGoNext());
    flow.Next();
    EXPECT_EQ(flow.Current(), TPage::Folder);
    flow.Back();
    EXPECT_EQ(flow.Current(), TPage::License);
    EXPECT_TRUE(flow.CanGoNext()) << "the acceptance stays when the user comes back";
    flow.Next();
    flow.SetFolderProblem(TFolderProblem::None);
    flow.Next();
    EXPECT_EQ(flow.Current(), TPage::Progress);
    EXPECT_FALSE(flow.CanGoBack());
    EXPECT_FALSE(flow.CanGoNext());
    EXPECT_TRUE(flow.CanCancel());
    flow.Finish();
    EXPECT_EQ(flow.Current(), TPage::Finish);
    EXPECT_FALSE(flow.CanCancel());

    TPageFlow noLicense(false);
    EXPECT_EQ(noLicense.Current(), TPage::Folder);
    EXPECT_FALSE(noLicense.CanGoBack()) << "nothing before the folder page";
    noLicense.Back();
    EXPECT_EQ(noLicense.Current(), TPage::Folder);
}

}  // namespace
