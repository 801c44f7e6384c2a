// The order of the installer's pages and what lets the user go on from
// each, apart from any window, so that the rules are tested here and the
// window only draws them.
//
//   Welcome (when the package asks) -> Licence (when the package has one)
//     -> Folder -> Progress -> Finish
//
// Back goes one page back from Licence and Folder, as far as the first;
// Next from Licence needs the terms accepted; Install (Folder's Next) needs
// a folder that is an absolute path with room for the files.
//
// The publisher's images: the side image stands at the left of the
// Welcome and Finish pages, the header image at the right of the top strip
// of the pages between; a page whose image the package lacks looks as it
// does without images.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "programs/installer/InstallerStrings.h"

namespace zki {

enum class TPage { Welcome, License, Folder, Progress, Finish };
constexpr int kPageCount = 5;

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
    explicit TPageFlow(bool hasLicense, bool welcome = false)
            : hasLicense_(hasLicense), welcome_(welcome), page_(welcome      ? TPage::Welcome
                                                                : hasLicense ? TPage::License
                                                                             : TPage::Folder)
    {
    }

    TPage Current() const { return page_; }

    // The licence box's state and the folder's problem, as the user changes them.
    void SetLicenseAccepted(bool accepted) { accepted_ = accepted; }
    void SetFolderProblem(TFolderProblem problem) { folderProblem_ = problem; }

    bool CanGoBack() const { return Before(page_).has_value(); }
    bool CanGoNext() const
    {
        switch (page_) {
        case TPage::Welcome: return true;
        case TPage::License: return accepted_;
        case TPage::Folder: return folderProblem_ == TFolderProblem::None;
        default: return false;
        }
    }
    // Cancel is open until the install has ended (during it, it stops it).
    bool CanCancel() const { return page_ != TPage::Finish; }

    // One page on or back; nothing when the button is disabled.
    void Next()
    {
        if (!CanGoNext()) return;
        switch (page_) {
        case TPage::Welcome: page_ = hasLicense_ ? TPage::License : TPage::Folder; break;
        case TPage::License: page_ = TPage::Folder; break;
        default: page_ = TPage::Progress; break;
        }
    }
    void Back()
    {
        if (const std::optional<TPage> before = Before(page_)) page_ = *before;
    }
    // The install has ended, however.
    void Finish() { page_ = TPage::Finish; }

private:
    // The page Back leads to from page, if any: only the pages before the
    // install go back, and only to a page the package shows.
    std::optional<TPage> Before(TPage page) const
    {
        if (page == TPage::Folder && hasLicense_) return TPage::License;
        if ((page == TPage::Folder || page == TPage::License) && welcome_) return TPage::Welcome;
        return std::nullopt;
    }

    bool hasLicense_;
    bool welcome_;
    TPage page_;
    bool accepted_ = false;
    TFolderProblem folderProblem_ = TFolderProblem::None;
};

}  // namespace zki
