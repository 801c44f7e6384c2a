// What the person in front of the installer sees: a window on Windows, lines
// on stdout elsewhere, nothing at all in a silent install.
//
// The install runs on the calling thread and reports through this
// interface; an implementation that shows a window runs the window on a
// thread of its own, so the window never freezes while files are written.
// Every call comes from the installing thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "programs/installer/InstallerStrings.h"
#include "programs/installer/Pages.h"

namespace zki {

// Where text goes: a console stream, a test's buffer. The text is written
// as it is (line breaks included).
using TTextWriter = std::function<void(const std::string& text)>;

// How much the run shows: everything (the pages, the questions, the last
// page), the progress alone with nobody answering (/PASSIVE), or nothing
// (/S).
enum class TUiMode { Window, Passive, Silent };

// What the run does; the window's title and labels follow it.
enum class TUiAction { Install, Uninstall, Extract };

// A question for the user: whether to go on (Yes, No), whether to try
// again after the user has done something (Retry, Cancel), or, for files
// that running programs hold, whether the installer closes those programs
// and goes on, or the user does and tries again, or nothing is done
// (ClosePrograms, Retry, Cancel).
enum class TQuestion { YesNo, RetryCancel, CloseRetryCancel };

// The user's answer to a question.
enum class TAnswer { Yes, No, Retry, Cancel, ClosePrograms };

// What the pages before an install show.
struct TPagesRequest {
    std::string PackageName;
    std::string LicenseText;  // UTF-8; empty: no licence page
    bool Welcome = false;     // a welcome page comes first
    std::string SideImage;    // the publisher's images (PNG or BMP files' bytes); empty: none
    std::string HeaderImage;
    std::string Target;       // the folder proposed (the package's, or the earlier install's)
    bool Upgrade = false;     // an earlier version is installed in Target: the folder stays
    int64_t NeededBytes = 0;  // what the files no component owns take (all files, without components)
    // The scope page, when Scope holds the scope proposed: the folder
    // proposed for each scope (Target is the one of Scope), and whether
    // all users means starting the package again through the elevation
    // prompt (the run has no administrator rights).
    std::optional<TInstallScope> Scope;
    std::string CurrentUserTarget;
    std::string AllUsersTarget;
    bool AllUsersRestarts = false;
    // The components and tasks pages' boxes, as proposed; none: no page.
    std::vector<TPageOption> Components;
    std::vector<TPageOption> Tasks;
    // The bytes free on the drive that would hold a folder (which need not
    // exist yet); -1 when the system does not say. Called on the window's
    // thread as the user types.
    std::function<int64_t(const std::string& folder)> FreeSpace;
};

// What the user chose on the pages.
struct TPagesChoice {
    std::string Folder;
    std::vector<std::string> Components;  // checked, required ones included (with no components: none)
    std::vector<std::string> Tasks;
    std::optional<TInstallScope> Scope;  // the scope page's choice, when it showed

    bool operator==(const TPagesChoice&) const = default;
};

// What the pages of request give back when the user changes nothing.
TPagesChoice ProposedChoice(const TPagesRequest& request);

// What the last page offers.
struct TFinishOffer {
    std::string RunLabel;  // the "run it now" box's text; empty: no box
    std::string Note;      // a line under the message (where the shortcuts are), may be empty
};

class TInstallUi {
public:
    virtual ~TInstallUi() = default;

    // The pages before the install (Pages.h says which come). Returns what
    // the user chose, or nothing when the user cancelled. Interfaces nobody
    // answers (silent, console) return ProposedChoice(request) at once.
    // Called before Begin, at most once.
    virtual std::optional<TPagesChoice> ChoosePages(const TPagesRequest& request) = 0;

    // The run starts: the package's name and the target directory.
    virtual void Begin(const std::string& packageName, const std::string& targetDirectory, TUiAction action) = 0;

    // Asks text with the buttons of question and waits for the answer:
    // true for Yes or Retry. Interfaces nobody answers (silent, console)
    // say Yes to a YesNo question and Cancel to a RetryCancel one. May be
    // called before Begin.
    virtual bool Ask(const std::string& text, TQuestion question) = 0;

    // Asks text with the buttons of question, as Ask does, and returns the
    // button chosen: one of the question's. Interfaces nobody answers say
    // Yes, Cancel and Cancel. This default asks a CloseRetryCancel question
    // as a RetryCancel one (an interface that cannot offer the third
    // button); the window overrides it.
    virtual TAnswer Answer(const std::string& text, TQuestion question);

    // done of total bytes are written; file is the entry being installed
    // (its display text). Called often: cheap, never blocks.
    virtual void Progress(int64_t done, int64_t total, const std::string& file) = 0;

    // True once the user has asked to cancel (the Cancel button). The
    // install looks between entries.
    virtual bool CancelRequested() = 0;

    // The install has ended with message (success or the failure's text).
    // A window shows it with a Close (Finish) button and returns once the
    // user has closed it; other implementations print it and return at
    // once. Returns true when offer.RunLabel's box was shown and left
    // checked (never for a failure, nor where nobody answers).
    virtual bool Finish(bool succeeded, const std::string& message, const TFinishOffer& offer = {}) = 0;
};

// Lines on out (progress: one line a file) and failures on err, in the
// words of strings.
std::unique_ptr<TInstallUi> CreateConsoleUi(TTextWriter out, TTextWriter err,
                                            const TInstallerStrings& strings = kInstallerStrings);

// Shows nothing (silent installs).
std::unique_ptr<TInstallUi> CreateSilentUi();

// The progress of shown (Begin, Progress, the Cancel button) and nothing
// else: no pages (the proposed choice at once), the silent answers to every
// question (Yes to YesNo, Cancel otherwise), and an end that waits for
// nobody: Finish returns false without handing the message on, so that a
// window closes as the interface is destroyed. For /PASSIVE.
std::unique_ptr<TInstallUi> CreatePassiveUi(std::unique_ptr<TInstallUi> shown);

// Windows builds: one window titled "NAME Setup" ("NAME Uninstall"), with
// the icon of iconFile (the package) when it has one, that shows the pages,
// the progress, the questions and the end, in the words of strings.
std::unique_ptr<TInstallUi> CreateWindowUi(const std::string& iconFile = {},
                                           const TInstallerStrings& strings = kInstallerStrings);

}  // namespace zki
