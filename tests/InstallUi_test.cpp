// The installer's user interfaces without a window: what the console one
// prints where, and that the silent one prints nothing and never cancels.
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
