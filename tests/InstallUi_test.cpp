// The installer's user interfaces without a window: what the console one
// prints where, that the silent one prints nothing and never cancels, and
// what the passive one lets through to the window behind it.
#include <gtest/gtest.h>

#include "programs/installer/InstallUi.h"

using namespace zki;

namespace {

// A writer that appends to text.
TTextWriter Into(std::string& text)
{
    return [&text](const std::string& more) { text += more; };
}

// One install as the installer reports it: two entries, each in several
// progress calls, then the end.
void ReportInstall(TInstallUi& ui, bool succeeded, const std::string& message)
{
    ui.Begin("Hello Wörld", "C:\\Program Files\\Hello", TUiAction::Install);
    ui.Progress(0, 300, "");
    ui.Progress(0, 300, "docs\\readme.txt");
    ui.Progress(100, 300, "docs\\readme.txt");
    ui.Progress(100, 300, "Ünï 日本\\café.txt");
    ui.Progress(300, 300, "Ünï 日本\\café.txt");
    ui.Finish(succeeded, message);
}

TEST(ConsoleUi, PrintsTheStartEachEntryOnceAndTheEnd)
{
    struct TCase {
        bool Succeeded;
        std::string Message;
        std::string Out;
        std::string Err;
    };
    const std::string lines = "Installing \"Hello Wörld\" into C:\\Program Files\\Hello\n"
                              "  docs\\readme.txt\n"
                              "  Ünï 日本\\café.txt\n";
    const TCase cases[] = {
        {true, "Hello has been installed.", lines + "Hello has been installed.\n", ""},
        {false, "Installation failed: disk full", lines, "Installation failed: disk full\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        std::string out, err;
        const auto ui = CreateConsoleUi(Into(out), Into(err));
        ReportInstall(*ui, c.Succeeded, c.Message);
        EXPECT_EQ(out, c.Out);
        EXPECT_EQ(err, c.Err);
        EXPECT_FALSE(ui->CancelRequested());
    }
}

TEST(ConsoleUi, AnEntryThatComesBackIsPrintedAgain)
{
    std::string out, err;
    const auto ui = CreateConsoleUi(Into(out), Into(err));
    ui->Begin("P", "/t", TUiAction::Install);
    for (const char* file : {"a", "a", "b", "a"}) ui->Progress(0, 1, file);
    EXPECT_EQ(out, "Installing \"P\" into /t\n  a\n  b\n  a\n");
}

// Nobody answers a console or a silent run: an uninstall goes on (Yes), a
// wait for files in use ends (Cancel). The console shows the question.
TEST(ConsoleUi, AnUninstallSaysRemovingAndQuestionsTakeTheSafeAnswer)
{
    std::string out, err;
    const auto ui = CreateConsoleUi(Into(out), Into(err));
    ui->Begin("P", "/t", TUiAction::Uninstall);
    EXPECT_TRUE(ui->Ask("Remove P?", TQuestion::YesNo));
    EXPECT_FALSE(ui->Ask("a.txt is in use", TQuestion::RetryCancel));
    EXPECT_EQ(out, "Removing \"P\" from /t\nRemove P?\n");
    EXPECT_EQ(err, "a.txt is in use\n");
    const auto silent = CreateSilentUi();
    EXPECT_TRUE(silent->Ask("Remove P?", TQuestion::YesNo));
    EXPECT_FALSE(silent->Ask("a.txt is in use", TQuestion::RetryCancel));
    // The three-way question about programs that hold files: never "close
    // them" where nobody chose it (/CLOSEAPPS does that, not a default).
    for (TInstallUi* each : {ui.get(), silent.get()}) {
        EXPECT_EQ(each->Answer("Remove P?", TQuestion::YesNo), TAnswer::Yes);
        EXPECT_EQ(each->Answer("a.txt is in use", TQuestion::RetryCancel), TAnswer::Cancel);
        EXPECT_EQ(each->Answer("a.txt is held by Q", TQuestion::CloseRetryCancel), TAnswer::Cancel);
    }
    EXPECT_NE(err.find("a.txt is held by Q\n"), std::string::npos) << "the console shows it";
}

// A user who would cancel the pages, say No, wait for ever on a file in use
// and leave the "run it now" box checked, and who has pressed Cancel.
class TContraryUi final : public TInstallUi {
public:
    std::string Seen;
    std::optional<TPagesChoice> ChoosePages(const TPagesRequest&) override
    {
        Seen += "pages;";
        return std::nullopt;
    }
    void Begin(const std::string& name, const std::string&, TUiAction) override { Seen += "begin " + name + ";"; }
    bool Ask(const std::string&, TQuestion question) override { return question != TQuestion::YesNo; }
    TAnswer Answer(const std::string&, TQuestion) override { return TAnswer::ClosePrograms; }
    void Progress(int64_t done, int64_t, const std::string& file) override
    {
        Seen += std::to_string(done) + " " + file + ";";
    }
    bool CancelRequested() override { return true; }
    bool Finish(bool, const std::string&, const TFinishOffer&) override
    {
        Seen += "finish;";
        return true;
    }
};

// /PASSIVE: the progress goes through, the answers are the silent ones,
// and neither the pages nor the end reach the window.
TEST(PassiveUi, ShowsTheProgressAndAnswersForTheUser)
{
    auto contrary = std::make_unique<TContraryUi>();
    TContraryUi& shown = *contrary;
    const auto ui = CreatePassiveUi(std::move(contrary));
    TPagesRequest request;
    request.Target = "C:\\Hello";
    request.Components = {{"core", "", 1, true, true}, {"docs", "", 1, false, false}};
    const std::optional<TPagesChoice> chosen = ui->ChoosePages(request);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, ProposedChoice(request));
    EXPECT_TRUE(ui->Ask("Remove P?", TQuestion::YesNo));
    EXPECT_FALSE(ui->Ask("a.txt is in use", TQuestion::RetryCancel));
    EXPECT_EQ(ui->Answer("Remove P?", TQuestion::YesNo), TAnswer::Yes);
    EXPECT_EQ(ui->Answer("a.txt is in use", TQuestion::RetryCancel), TAnswer::Cancel);
    EXPECT_EQ(ui->Answer("a.txt is held by Q", TQuestion::CloseRetryCancel), TAnswer::Cancel);
    ReportInstall(*ui, true, "Hello was installed");
    EXPECT_FALSE(ui->Finish(true, "again", {"Run Hello", ""})) << "nobody checked the box";
    EXPECT_TRUE(ui->CancelRequested()) << "the progress window's Cancel button still works";
    EXPECT_EQ(shown.Seen, "begin Hello Wörld;0 ;0 docs\\readme.txt;100 docs\\readme.txt;100 Ünï 日本\\café.txt;"
                          "300 Ünï 日本\\café.txt;");
}

TEST(SilentUi, PrintsNothingAndNeverCancels)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto ui = CreateSilentUi();
    ReportInstall(*ui, false, "Installation failed: disk full");
    EXPECT_FALSE(ui->CancelRequested());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
