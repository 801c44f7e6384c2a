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
#include <string>

namespace zki {

// Where text goes: a console stream, a test's buffer. The text is written
// as it is (line breaks included).
using TTextWriter = std::function<void(const std::string& text)>;

// What the run does; the window's title and labels follow it.
enum class TUiAction { Install, Uninstall };

// A question for the user: whether to go on (Yes, No), or whether to try
// again after the user has done something (Retry, Cancel).
enum class TQuestion { YesNo, RetryCancel };

class TInstallUi {
public:
    virtual ~TInstallUi() = default;

    // The run starts: the package's name and the target directory.
    virtual void Begin(const std::string& packageName, const std::string& targetDirectory, TUiAction action) = 0;

    // Asks text with the buttons of question and waits for the answer:
    // true for Yes or Retry. Interfaces nobody answers (silent, console)
    // say Yes to a YesNo question and Cancel to a RetryCancel one. May be
    // called before Begin.
    virtual bool Ask(const std::string& text, TQuestion question) = 0;

    // done of total bytes are written; file is the entry being installed
    // (its display text). Called often: cheap, never blocks.
    virtual void Progress(int64_t done, int64_t total, const std::string& file) = 0;

    // True once the user has asked to cancel (the Cancel button). The
    // install looks between entries.
    virtual bool CancelRequested() = 0;

    // The install has ended with message (success or the failure's text).
    // A window shows it with a Close button and returns once the user has
    // closed it; other implementations print it and return at once.
    virtual void Finish(bool succeeded, const std::string& message) = 0;
};

// Lines on out (progress: one line a file) and failures on err.
std::unique_ptr<TInstallUi> CreateConsoleUi(TTextWriter out, TTextWriter err);

// Shows nothing (silent installs).
std::unique_ptr<TInstallUi> CreateSilentUi();

// Windows builds: the progress window titled "NAME Setup" ("NAME
// Uninstall"), with the icon of iconFile (the package) when it has one;
// questions in message boxes.
std::unique_ptr<TInstallUi> CreateWindowUi(const std::string& iconFile = {});

} // namespace zki
