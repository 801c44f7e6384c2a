// The order of the installer's pages and what lets the user go on from
// each, apart from any window, so that the rules are tested here and the
// window only draws them.
//
//   Welcome (when the package asks) -> Licence (when the package has one)
//     -> Scope (a package that lets the user choose, on a first install)
//     -> Components (when the package has some) -> Folder
//     -> Tasks (when the package has some) -> Progress -> Finish
//
// The components come before the folder, as users know it from other
// installs: the folder page then shows the space the parts chosen need.
// The tasks (what the install does besides files) come last before the
// install, where the Next button reads Install.
//
// Back goes one page back through the pages before the install; Next from
// Licence needs the terms accepted; from Components a choice that installs
// at least one file; from Folder a folder that is an absolute path with
// room for the files. Welcome, Scope and Tasks ask nothing. Choosing all
// users on the scope page of a run without administrator rights ends the
// pages there: the package starts again through the elevation prompt,
// with that choice, and its elevated run shows the rest.
//
// The publisher's images: the side image stands at the left of the
// Welcome and Finish pages, the header image at the right of the top strip
// of the pages between; a page whose image the package lacks looks as it
// does without images.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "package/Manifest.h"
#include "programs/installer/InstallerStrings.h"

namespace zki {

enum class TPage { Welcome, License, Scope, Components, Folder, Tasks, Progress, Finish };
constexpr int kPageCount = 8;

// The pages of a run that come only at times.
struct TPageSet {
    bool Welcome = false;
    bool License = false;
    bool Scope = false;
    bool Components = false;
    bool Tasks = false;
    bool AllUsersRestarts = false;  // choosing all users starts the package again, elevated
};

// A box of the components or the tasks page.
struct TPageOption {
    std::string Name;         // what /COMPONENTS= or /TASKS= names it by
    std::string Description;  // in the user's language (the name when the package gives none)
    int64_t Bytes = 0;        // a component's files once installed; 0 for a task
    bool Required = false;    // a component always installed: checked and greyed
    bool Checked = false;

    bool operator==(const TPageOption&) const = default;
};

// The bytes an install takes: baseBytes (the files no component owns) and
// those of the components checked (required ones always).
int64_t NeededBytes(int64_t baseBytes, const std::vector<TPageOption>& components);

// The names of the options checked (required ones always), in their order.
std::vector<std::string> CheckedNames(const std::vector<TPageOption>& options);

// The components page's label of option: its description and, for a
// component, its size ("Documentation (1.5 MB)").
std::string OptionLabel(const TPageOption& option, bool withSize, const TInstallerStrings& strings);

// Which of the publisher's images a page shows (when the package has it).
enum class TPageImage { Side, Header };

inline TPageImage PageImageOf(TPage page)
{
    return page == TPage::Welcome || page == TPage::Finish ? TPageImage::Side : TPageImage::Header;
}

// The size an image of width x height is drawn at to fit a box of boxWidth
// x boxHeight (both at least 1): as large as fits, its proportions kept,
// neither side under 1 pixel.
struct TImageSize {
    int Width;
    int Height;
    bool operator==(const TImageSize&) const = default;
};
TImageSize FitImage(int width, int height, int boxWidth, int boxHeight);

// Why a folder cannot be installed into.
enum class TFolderProblem {
    None,
    NotAbsolute,     // empty, relative, or holding a character no file name may
    NotEnoughSpace,  // the drive has fewer free bytes than the files need
};

// The problem with installing neededBytes into folder when the drive has
// freeBytes free (-1: unknown, which does not stop the install).
TFolderProblem CheckFolder(const std::string& folder, int64_t neededBytes, int64_t freeBytes);

// The sentence shown for problem (empty for None).
std::string FolderProblemText(TFolderProblem problem, const TInstallerStrings& strings);

// bytes as the user reads a size: "812 bytes", "1.5 KB", "23.4 MB", "2.0 GB"
// (units of 1024, one decimal, the language's separator); the text for an
// unknown size when bytes is negative.
std::string SizeText(int64_t bytes, const TInstallerStrings& strings);

// Where the user is in the pages before the install, and what the buttons
// may do there.
class TPageFlow {
public:
    explicit TPageFlow(const TPageSet& pages);
    explicit TPageFlow(bool hasLicense, bool welcome = false)
            : TPageFlow(TPageSet {.Welcome = welcome, .License = hasLicense})
    {
    }

    TPage Current() const { return page_; }

    // The choices that decide Next, as the user changes them.
    void SetLicenseAccepted(bool accepted) { accepted_ = accepted; }
    void SetFolderProblem(TFolderProblem problem) { folderProblem_ = problem; }
    void SetScope(TInstallScope scope) { scope_ = scope; }
    // The components checked install no file at all.
    void SetNothingChosen(bool nothing) { nothingChosen_ = nothing; }

    bool CanGoBack() const { return Before(page_).has_value(); }
    bool CanGoNext() const;
    // Cancel is open until the install has ended (during it, it stops it).
    bool CanCancel() const { return page_ != TPage::Finish; }
    // Next from here leaves the pages: the install begins (the button reads
    // Install), or the package starts again for all users.
    bool NextLeavesPages() const;
    // Next from here starts the install.
    bool NextInstalls() const { return IsChoosing(page_) && shown_.back() == page_; }
    // A page before the install, where Back, Next and Cancel stand.
    static bool IsChoosing(TPage page) { return page != TPage::Progress && page != TPage::Finish; }

    // One page on or back; nothing when the button is disabled. Leaving the
    // pages goes to Progress.
    void Next();
    void Back()
    {
        if (const std::optional<TPage> before = Before(page_)) page_ = *before;
    }
    // The install has ended, however.
    void Finish() { page_ = TPage::Finish; }

private:
    // The page Back leads to from page, if any: only the pages before the
    // install go back, and only to a page the package shows.
    std::optional<TPage> Before(TPage page) const;

    std::vector<TPage> shown_;  // the pages before the install, in order
    bool allUsersRestarts_;
    TPage page_;
    bool accepted_ = false;
    TFolderProblem folderProblem_ = TFolderProblem::None;
    TInstallScope scope_ = TInstallScope::CurrentUser;
    bool nothingChosen_ = false;
};

}  // namespace zki
