// The two user interfaces without a window: lines on a console, and none.
// The progress window is in win32/InstallWindow.cpp.
#include "tools/installer/InstallUi.h"

#include "tools/installer/InstallerStrings.h"

namespace zki {

namespace {

// One line when the install starts, one per entry as it begins, and the
// closing message on out (success) or err (failure).
class TConsoleUi final : public TInstallUi {
public:
    TConsoleUi(TTextWriter out, TTextWriter err) : out_(std::move(out)), err_(std::move(err)) {}

    void Begin(const std::string& packageName, const std::string& targetDirectory) override
    {
        out_(FillText(kInstallerStrings.ConsoleBegin, {packageName, targetDirectory}) + "\n");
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
    void Begin(const std::string&, const std::string&) override {}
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
