// The order of the installer's pages and what lets the user go on from
// each, apart from any window, so that the rules are tested here and the
// window only draws them.
//
//   Licence (when the package has one) -> Folder -> Progress -> Finish
//
// Back goes one page back from Folder; Next from Licence needs the terms
// accepted; Install (Folder's Next) needs a folder that is an absolute path
// with room for the files.
#pragma once

#include <cstdint>
#include <string>

#include "programs/installer/InstallerStrings.h"

namespace zki {

enum class TPage { License, Folder, Progress, Finish };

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
    explicit TPageFlow(bool hasLicense) : hasLicense_(hasLicense), page_(hasLicense ? TPage::License : TPage::Folder) {}

    TPage Current() const { return page_; }

    // The licence box's state and the folder's problem, as the user changes them.
    void SetLicenseAccepted(bool accepted) { accepted_ = accepted; }
    void SetFolderProblem(TFolderProblem problem) { folderProblem_ = problem; }

    bool CanGoBack() const { return page_ == TPage::Folder && hasLicense_; }
    bool CanGoNext() const
    {
        switch (page_) {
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
        page_ = page_ == TPage::License ? TPage::Folder : TPage::Progress;
    }
    void Back()
    {
        if (CanGoBack()) page_ = TPage::License;
    }
    // The install has ended, however.
    void Finish() { page_ = TPage::Finish; }

private:
    bool hasLicense_;
    TPage page_;
    bool accepted_ = false;
    TFolderProblem folderProblem_ = TFolderProblem::None;
};

}  // namespace zki
