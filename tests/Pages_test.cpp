// The installer's pages apart from any window: which page follows which,
// and what lets the user go on from each.
#include <gtest/gtest.h>

#include <vector>

#include "programs/installer/Pages.h"

using namespace zki;

namespace {

#ifdef _WIN32
// An absolute root on each platform, so that the folder cases can be built as root plus a name.
const std::string kRoot = "C:\\";
#else
const std::string kRoot = "/";
#endif

// CheckFolder weighs the path before the space: a folder passes when it is absolute and the bytes
// needed do not exceed the free bytes, so 1000 of 1000 passes and 1001 of 1000 does not.
TEST(InstallPages, FolderNeedsAnAbsolutePathAndRoom)
{
    // Free is what the drive reports, and -1 never blocks, even against a gigabyte needed; on
    // Windows a path needs a drive with its root or a UNC share, and characters such as |, ? or a
    // second colon make it unusable.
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
    // No problem maps to an empty text, and the space problem to the FolderNoSpace string of the
    // string table passed in.
    EXPECT_EQ(FolderProblemText(TFolderProblem::None, kInstallerStrings), "");
    EXPECT_EQ(FolderProblemText(TFolderProblem::NotEnoughSpace, kInstallerStrings), kInstallerStrings.FolderNoSpace);
}

// By these cases, -1 reads as unknown, counts below 1024 are shown whole in bytes, and larger ones
// take one decimal in the largest unit up to GB that keeps the rounded value below 1024.
TEST(InstallPages, SizesReadAsAUserReadsThem)
{
    // 1048524 bytes is 1023.949 KB and prints 1023.9 KB; 1048525 bytes is 1023.950 KB, whose
    // rounding reaches 1024.0, so it moves up to 1.0 MB; 3 << 50 bytes is 3 * 2^20 GB, printed as
    // 3145728.0 GB.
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
    // Only the unit is checked for the largest int64, which must still come out in GB.
    EXPECT_NE(SizeText(INT64_MAX, kInstallerStrings).find("GB"), std::string::npos);
}

// With true the flow opens on the licence page; Next is ignored whenever CanGoNext is false, and
// the acceptance and the folder problem are kept as the user moves back and forth.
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
    // A folder problem shuts Next just as unaccepted terms do.
    flow.SetFolderProblem(TFolderProblem::NotEnoughSpace);
    EXPECT_FALSE(flow.CanGoNext());
    flow.Next();
    EXPECT_EQ(flow.Current(), TPage::Folder);
    flow.Back();
    EXPECT_EQ(flow.Current(), TPage::License);
    EXPECT_TRUE(flow.CanGoNext()) << "the acceptance stays when the user comes back";
    flow.Next();
    // Clearing the folder problem is what lets Next leave the folder page for Progress.
    flow.SetFolderProblem(TFolderProblem::None);
    flow.Next();
    EXPECT_EQ(flow.Current(), TPage::Progress);
    // While installing the user can neither go back nor on, only cancel; Finish moves to the last
    // page, where Cancel is no longer offered.
    EXPECT_FALSE(flow.CanGoBack());
    EXPECT_FALSE(flow.CanGoNext());
    EXPECT_TRUE(flow.CanCancel());
    flow.Finish();
    EXPECT_EQ(flow.Current(), TPage::Finish);
    EXPECT_FALSE(flow.CanCancel());

    // With false there is no licence page, so the flow opens on the folder page and Back has
    // nowhere to go.
    TPageFlow noLicense(false);
    EXPECT_EQ(noLicense.Current(), TPage::Folder);
    EXPECT_FALSE(noLicense.CanGoBack()) << "nothing before the folder page";
    noLicense.Back();
    EXPECT_EQ(noLicense.Current(), TPage::Folder);
}

// The pages the user walks through with Next (the terms accepted, the
// folder fine) and back with Back from the folder page, for each package.
TEST(InstallPages, TheWelcomePageComesOnlyWhenAsked)
{
    using P = TPage;
    // Forward records every page from the first to Progress; Backward records the folder page and
    // each page Back reaches until CanGoBack turns false.
    const struct {
        bool License, Welcome;
        std::vector<TPage> Forward;   // from the first page to Progress
        std::vector<TPage> Backward;  // Back from Folder until it does nothing
    } cases[] = {
        {false, false, {P::Folder, P::Progress}, {P::Folder}},
        {true, false, {P::License, P::Folder, P::Progress}, {P::Folder, P::License}},
        {false, true, {P::Welcome, P::Folder, P::Progress}, {P::Folder, P::Welcome}},
        {true, true, {P::Welcome, P::License, P::Folder, P::Progress}, {P::Folder, P::License, P::Welcome}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "licence " << c.License << ", welcome " << c.Welcome);
        // The arguments are the licence, then the welcome page; the terms are accepted up front so
        // that Next is open on every page before the folder.
        TPageFlow flow(c.License, c.Welcome);
        flow.SetLicenseAccepted(true);
        EXPECT_FALSE(flow.CanGoBack()) << "nothing before the first page";
        std::vector<TPage> forward {flow.Current()};
        while (flow.Current() != P::Progress) {
            ASSERT_TRUE(flow.CanGoNext());
            flow.Next();
            forward.push_back(flow.Current());
            // On reaching the folder page the walk goes back to the start and forward again; only
            // the outer loop appends to forward, so the detour leaves no trace in it.
            if (flow.Current() == P::Folder) {
                // Back as far as it goes, then on again from there.
                std::vector<TPage> backward {P::Folder};
                while (flow.CanGoBack()) {
                    flow.Back();
                    backward.push_back(flow.Current());
                }
                EXPECT_EQ(backward, c.Backward);
                while (flow.Current() != P::Folder) flow.Next();
            }
        }
        EXPECT_EQ(forward, c.Forward);
    }

    // The welcome page never blocks Next or Cancel, but passing it does not accept the terms on
    // the licence page after it.
    TPageFlow welcome(true, true);
    EXPECT_TRUE(welcome.CanGoNext()) << "the welcome page asks nothing";
    EXPECT_TRUE(welcome.CanCancel());
    welcome.Next();
    EXPECT_EQ(welcome.Current(), P::License);
    EXPECT_FALSE(welcome.CanGoNext()) << "the terms still need accepting after the welcome page";
}

// PageImageOf gives the side image to the welcome and finish pages and the header image to each
// page between them.
TEST(InstallPages, TheSideImageStandsOnTheFirstAndLastPages)
{
    const std::pair<TPage, TPageImage> cases[] = {
        {TPage::Welcome, TPageImage::Side},  {TPage::License, TPageImage::Header},
        {TPage::Folder, TPageImage::Header}, {TPage::Progress, TPageImage::Header},
        {TPage::Finish, TPageImage::Side},
    };
    for (const auto& [page, image] : cases) EXPECT_EQ(PageImageOf(page), image) << static_cast<int>(page);
}

// FitImage scales by one factor, up or down, so that both sides fit the box, rounding to whole
// pixels and never below one: 300 x 57 in 150 x 57 takes 0.5, giving 150 x 28.5, shown as 29; 50 x
// 100 is bound by its height at 0.57, giving 28.5 wide, again 29.
TEST(InstallPages, ImagesFitTheirBoxKeepingTheirProportions)
{
    const struct {
        int Width, Height, BoxWidth, BoxHeight;
        TImageSize Expected;
    } cases[] = {
        {164, 314, 164, 314, {164, 314}},                                 // made for 100 %
        {164, 314, 246, 471, {246, 471}},                                 // at 144 DPI: 1.5 times
        {328, 628, 246, 471, {246, 471}},                                 // made for 200 %, shown at 150 %
        {150, 57, 150, 57, {150, 57}},    {300, 57, 150, 57, {150, 29}},  // wider than the box: its width bounds it
        {50, 100, 150, 57, {29, 57}},                                     // taller: its height does
        {1, 2048, 164, 314, {1, 314}},                                    // never narrower than a pixel
        {2048, 2048, 1, 1, {1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitImage(c.Width, c.Height, c.BoxWidth, c.BoxHeight), c.Expected)
            << c.Width << "x" << c.Height << " in " << c.BoxWidth << "x" << c.BoxHeight;
}

}  // namespace

// The pages of a package with every page, in order, and the rules of the
// scope, components and tasks pages.
TEST(InstallPages, ScopeComponentsAndTasksComeInTheirPlaces)
{
    using P = TPage;
    // NextInstalls is asked on each page before Progress and must be true on Tasks alone, the page
    // whose Next starts the install.
    TPageFlow flow(TPageSet {.Welcome = true, .License = true, .Scope = true, .Components = true, .Tasks = true});
    flow.SetLicenseAccepted(true);
    std::vector<TPage> forward {flow.Current()};
    while (flow.Current() != P::Progress) {
        EXPECT_EQ(flow.NextInstalls(), flow.Current() == P::Tasks) << "Install stands on the last page only";
        flow.Next();
        forward.push_back(flow.Current());
    }
    EXPECT_EQ(forward,
              (std::vector<TPage> {P::Welcome, P::License, P::Scope, P::Components, P::Folder, P::Tasks, P::Progress}));

    // With AllUsersRestarts, all users on the scope page turns Next into a departure from the
    // pages and the flow moves straight to Progress, while the other scope goes on to Components.
    TPageFlow choosing(TPageSet {.Scope = true, .Components = true, .AllUsersRestarts = true});
    EXPECT_EQ(choosing.Current(), P::Scope);
    choosing.Next();
    EXPECT_EQ(choosing.Current(), P::Components) << "for me goes on";
    // SetNothingChosen marks a component choice that would install nothing; Next stays shut until
    // it is cleared.
    choosing.SetNothingChosen(true);
    EXPECT_FALSE(choosing.CanGoNext()) << "a choice that installs nothing";
    choosing.SetNothingChosen(false);
    choosing.Back();
    choosing.SetScope(TInstallScope::AllUsers);
    EXPECT_TRUE(choosing.NextLeavesPages()) << "all users starts the package again, elevated";
    choosing.Next();
    EXPECT_EQ(choosing.Current(), P::Progress);

    // Without AllUsersRestarts the all-users scope is taken in place, and with no components page
    // Next leads to the folder.
    TPageFlow elevated(TPageSet {.Scope = true});
    elevated.SetScope(TInstallScope::AllUsers);
    EXPECT_FALSE(elevated.NextLeavesPages()) << "an elevated run goes on to the folder";
    elevated.Next();
    EXPECT_EQ(elevated.Current(), P::Folder);
}

TEST(InstallPages, TheSpaceNeededFollowsTheBoxes)
{
    // Each option is name, description, size in bytes, required, checked; a required option counts
    // and is listed even unchecked, while an unchecked optional one does neither.
    const std::vector<TPageOption> components = {
        {"core", "Program files", 100, true, false},  // required: counted even unchecked
        {"docs", "Documentation", 2000, false, true},
        {"extra", "", 30000, false, false},
    };
    // 5 plus 100 for core and 2000 for docs gives 2105; the 30000 of the unchecked extra are left
    // out.
    EXPECT_EQ(NeededBytes(5, components), 2105);
    EXPECT_EQ(CheckedNames(components), (std::vector<std::string> {"core", "docs"}));
    // With true the size follows in brackets as SizeText gives it, 2000 bytes being 1.95 KB,
    // rounded to 2.0 KB; with false only the text shows, and an empty description falls back to
    // the name.
    EXPECT_EQ(OptionLabel(components[1], true, kInstallerStrings), "Documentation (2.0 KB)");
    EXPECT_EQ(OptionLabel(components[2], false, kInstallerStrings), "extra") << "the name without a description";
}
