// What a run shows the user and writes to its log: every text taken from
// the package made safe to show.
#include "programs/installer/InstallLog.h"

#include "package/SafeExtract.h"
#include "platform/Stream.h"

namespace zki {

namespace {

// Hands the package's name, the target and the closing message on as
// ShownText shows them. (Progress passes display text already.)
class TShownUi final : public TInstallUi {
public:
    explicit TShownUi(std::unique_ptr<TInstallUi> ui) : ui_(std::move(ui)) {}
    std::optional<TPagesChoice> ChoosePages(const TPagesRequest& request) override
    {
        TPagesRequest shown = request;
        shown.PackageName = ShownText(request.PackageName);
        for (auto* options : {&shown.Components, &shown.Tasks}) {
            for (TPageOption& option : *options) option.Description = ShownText(option.Description);
        }
        return ui_->ChoosePages(shown);
    }
    void Begin(const std::string& packageName, const std::string& targetDirectory, TUiAction action) override
    {
        ui_->Begin(ShownText(packageName), ShownText(targetDirectory), action);
    }
    bool Ask(const std::string& text, TQuestion question) override { return ui_->Ask(ShownText(text), question); }
    TAnswer Answer(const std::string& text, TQuestion question) override
    {
        return ui_->Answer(ShownText(text), question);
    }
    void Progress(int64_t done, int64_t total, const std::string& file) override { ui_->Progress(done, total, file); }
    bool CancelRequested() override { return ui_->CancelRequested(); }
    bool Finish(bool succeeded, const std::string& message, const TFinishOffer& offer) override
    {
        return ui_->Finish(succeeded, ShownText(message), {ShownText(offer.RunLabel), ShownText(offer.Note)});
    }

private:
    std::unique_ptr<TInstallUi> ui_;
};

}  // namespace

std::string FailureText(const std::vector<TEntryFailure>& failures)
{
    std::string text;
    for (const TEntryFailure& failure : failures) {
        text += "\n  ";
        if (!failure.Name.empty()) text += DisplayEntryName(failure.Name) + ": ";
        text += failure.Message;
    }
    return text;
}

// Text for the user (stderr, the log, the window, an error box): every line
// as DisplayEntryName shows it, for messages quote entry names, paths and
// the manifest's fields, all taken from the package. The message's own line
// breaks stay.
std::string ShownText(const std::string& text)
{
    std::string shown;
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        shown += DisplayEntryName(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return shown;
        shown += '\n';
        start = end + 1;
    }
}

void TInstallLog::Line(const std::string& text) { text_ += ShownText(text) + "\r\n"; }

void TInstallLog::Finish(int exitCode)
{
    if (file_.empty()) return;
    Line("exit code " + std::to_string(exitCode));
    try {
        TFileStream out(file_, TFileMode::CreateExclusive);
        out.WriteBuffer(text_.data(), static_cast<int32_t>(text_.size()));
    } catch (const std::exception&) {
        // A log that cannot be written changes nothing of the install.
    }
}

std::unique_ptr<TInstallUi> ShownUi(std::unique_ptr<TInstallUi> ui)
{
    return std::make_unique<TShownUi>(std::move(ui));
}

}  // namespace zki
