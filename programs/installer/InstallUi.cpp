// The two user interfaces without a window: lines on a console, and none.
// The progress window is in win32/InstallWindow.cpp.
#include "programs/installer/InstallUi.h"

#include "programs/installer/InstallerStrings.h"

namespace zki {

namespace {

// One line when the install starts, one per entry as it begins, and the
// closing message on out (success) or err (failure).
class TConsoleUi final : public TInstallUi {
public:
    // strings is kept by reference, so the set passed must outlive the interface.
    TConsoleUi(TTextWriter out, TTextWriter err, const TInstallerStrings& strings)
            : out_(std::move(out)), err_(std::move(err)), strings_(strings)
    {
    }

    std::optional<TPagesChoice> ChoosePages(const TPagesRequest& request) override { return ProposedChoice(request); }

    void Begin(const std::string& packageName, const std::string& targetDirectory, TUiAction action) override
    {
        // Install and Extract have their own openings; every other action, Uninstall here, takes
        // the uninstall one.
        const char* pattern = action == TUiAction::Install   ? strings_.ConsoleBegin
                              : action == TUiAction::Extract ? strings_.ConsoleExtractBegin
                                                             : strings_.ConsoleUninstallBegin;
        out_(FillText(pattern, {packageName, targetDirectory}) + "\n");
    }

    bool Ask(const std::string& text, TQuestion question) override
    {
        // Nobody answers a console here: the question is shown with the answer taken.
        const bool yes = question == TQuestion::YesNo;
        (yes ? out_ : err_)(text + "\n");
        // Only YesNo returns true, printed on out; the other questions go to err, so Answer turns
        // them into Cancel.
        return yes;
    }

    void Progress(int64_t, int64_t, const std::string& file) override
    {
        // Byte counts are ignored; a file prints only when it differs from the last one printed,
        // so three calls for a.txt then one for b.txt give two lines, and an empty name prints
        // nothing.
        if (file.empty() || file == lastFile_) return;
        lastFile_ = file;
        out_("  " + file + "\n");
    }

    bool CancelRequested() override { return false; }

    bool Finish(bool succeeded, const std::string& message, const TFinishOffer& offer) override
    {
        (succeeded ? out_ : err_)(message + "\n");
        // The note follows only a success; false is returned because a console shows no run box.
        if (succeeded && !offer.Note.empty()) out_(offer.Note + "\n");
        return false;
    }

private:
    TTextWriter out_;
    TTextWriter err_;
    const TInstallerStrings& strings_;
    std::string lastFile_;
};

// Shows nothing and returns at once; through the base Answer, YesNo gives Yes and the other
// questions Cancel.
class TSilentUi final : public TInstallUi {
public:
    std::optional<TPagesChoice> ChoosePages(const TPagesRequest& request) override { return ProposedChoice(request); }
    void Begin(const std::string&, const std::string&, TUiAction) override {}
    bool Ask(const std::string&, TQuestion question) override { return question == TQuestion::YesNo; }
    void Progress(int64_t, int64_t, const std::string&) override {}
    bool CancelRequested() override { return false; }
    bool Finish(bool, const std::string&, const TFinishOffer&) override { return false; }
};

// Nobody answers, but the progress is shown: the silent interface's
// answers in front of shown's progress.
class TPassiveUi final : public TInstallUi {
public:
    explicit TPassiveUi(std::unique_ptr<TInstallUi> shown) : shown_(std::move(shown)) {}
    std::optional<TPagesChoice> ChoosePages(const TPagesRequest& request) override { return ProposedChoice(request); }
    void Begin(const std::string& packageName, const std::string& targetDirectory, TUiAction action) override
    {
        shown_->Begin(packageName, targetDirectory, action);
    }
    bool Ask(const std::string&, TQuestion question) override { return question == TQuestion::YesNo; }
    // Given directly rather than through Ask: Yes for YesNo, Cancel for the two others;
    // ClosePrograms never comes.
    TAnswer Answer(const std::string&, TQuestion question) override
    {
        return question == TQuestion::YesNo ? TAnswer::Yes : TAnswer::Cancel;
    }
    void Progress(int64_t done, int64_t total, const std::string& file) override
    {
        shown_->Progress(done, total, file);
    }
    // The shown window's Cancel button still stops the install, though no question is put to the
    // user.
    bool CancelRequested() override { return shown_->CancelRequested(); }
    // shown_ never receives Finish, so nothing waits for the user to close it.
    bool Finish(bool, const std::string&, const TFinishOffer&) override { return false; }

private:
    std::unique_ptr<TInstallUi> shown_;
};

}  // namespace

// The default never returns ClosePrograms: CloseRetryCancel is asked as RetryCancel, so true means
// Retry and false Cancel; with the console, for example, such a question prints on err and yields
// Cancel.
TAnswer TInstallUi::Answer(const std::string& text, TQuestion question)
{
    if (question == TQuestion::YesNo) return Ask(text, question) ? TAnswer::Yes : TAnswer::No;
    return Ask(text, TQuestion::RetryCancel) ? TAnswer::Retry : TAnswer::Cancel;
}

TPagesChoice ProposedChoice(const TPagesRequest& request)
{
    // The proposed folder, the names CheckedNames takes from the proposed boxes, and the proposed
    // scope, left empty when the request offers no scope page.
    return {request.Target, CheckedNames(request.Components), CheckedNames(request.Tasks), request.Scope};
}

std::unique_ptr<TInstallUi> CreateConsoleUi(TTextWriter out, TTextWriter err, const TInstallerStrings& strings)
{
    return std::make_unique<TConsoleUi>(std::move(out), std::move(err), strings);
}

std::unique_ptr<TInstallUi> CreateSilentUi() { return std::make_unique<TSilentUi>(); }

std::unique_ptr<TInstallUi> CreatePassiveUi(std::unique_ptr<TInstallUi> shown)
{
    return std::make_unique<TPassiveUi>(std::move(shown));
}

}  // namespace zki
