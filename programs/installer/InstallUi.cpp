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
    TConsoleUi(TTextWriter out, TTextWriter err) : out_(std::move(out)), err_(std::move(err)) {}

    void Begin(const std::string& packageName, const std::string& targetDirectory, TUiAction action) override
    {
        const char* pattern =
            action == TUiAction::Install ? kInstallerStrings.ConsoleBegin : kInstallerStrings.ConsoleUninstallBegin;
        out_(FillText(pattern, {packageName, targetDirectory}) + "\n");
    }

    bool Ask(const std::string& text, TQuestion question) override
    {
        // Nobody answers a console here: the question is shown with the answer taken.
        const bool yes = question == TQuestion::YesNo;
        (yes ? out_ : err_)(text + "\n");
        return yes;
    }

    void Progress(int64_t, int64_t, const std::string& file) override
    {
        if (file.empty() || file == lastFile_) return;
        lastFile_ = file;
        out_("  " + file + "\n");
    }

    bool CancelRequested() override { return false; }

    void Finish(bool succeeded, const std::string& message) override
    {
        (succeeded ? out_ : err_)(message + "\n");
    }

private:
    TTextWriter out_;
    TTextWriter err_;
    std::string lastFile_;
};

class TSilentUi final : public TInstallUi {
public:
    void Begin(const std::string&, const std::string&, TUiAction) override {}
    bool Ask(const std::string&, TQuestion question) override { return question == TQuestion::YesNo; }
    void Progress(int64_t, int64_t, const std::string&) override {}
    bool CancelRequested() override { return false; }
    void Finish(bool, const std::string&) override {}
};

} // namespace

std::unique_ptr<TInstallUi> CreateConsoleUi(TTextWriter out, TTextWriter err)
{
    return std::make_unique<TConsoleUi>(std::move(out), std::move(err));
}

std::unique_ptr<TInstallUi> CreateSilentUi() { return std::make_unique<TSilentUi>(); }

} // namespace zki
