// The files in use at the moment an install would replace them, and the
// programs it closes for them (RunningPrograms.h). Each round looks at the
// files again, so that a program closed by hand, or one that let go by
// itself, ends the wait; every session that closed programs is kept to the
// end, since only it can start them again.
#include "programs/installer/RunningPrograms.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "programs/installer/InstallerRun.h"

namespace zki {

namespace {

std::string JoinedNames(const std::vector<TRunningProgram>& programs)
{
    std::string names;
    for (const TRunningProgram& program : programs) names += (names.empty() ? "" : ", ") + program.Name;
    return names;
}

// The files of touched that another program holds, and their lines for
// the user ("FILE (reason)", a line each).
std::vector<std::string> FilesInUse(const std::vector<std::string>& touched, const TFileInUse& inUse, std::string& text)
{
    std::vector<std::string> files;
    text.clear();
    for (const std::string& file : touched) {
        std::string reason;
        if (!inUse(file, &reason)) continue;
        files.push_back(file);
        text += (text.empty() ? "" : "\n") + file + (reason.empty() ? "" : " (" + reason + ")");
    }
    return files;
}

// Waits until no file the transaction touches is held: closes the holders
// once without asking when closeAtOnce, else (and after that) asks; false
// when the user cancels (or nobody can answer), inUseText then naming the
// files still held.
bool WaitForFilesInUse(const std::vector<std::string>& touched, const TFileInUse& inUse, bool closeAtOnce,
                       TProgramCloser& closer, TInstallUi& ui, TInstallLog& log, const TInstallerStrings& strings,
                       std::string& inUseText)
{
    bool mayClose = true;  // until closing has failed once: then by hand only
    for (;;) {
        std::string filesText;
        const std::vector<std::string> files = FilesInUse(touched, inUse, filesText);
        inUseText = filesText;
        if (files.empty()) return true;
        const std::vector<TRunningProgram> holders = closer.Holders(files);
        std::string names = JoinedNames(holders);
        if (names.empty()) {
            // The system's own names for them, where it has any without a
            // session (as the question showed them before).
            for (const std::string& program : ProgramsHolding(files)) names += (names.empty() ? "" : ", ") + program;
        }
        if (!names.empty()) inUseText += "\nheld by " + names;
        log.Line("in use by another program:\n" + inUseText);
        if (holders.empty() && mayClose) {
            log.Line("the system names no program that holds them, so none can be closed: they are to be closed "
                     "by hand");
            mayClose = false;
        }
        if (closeAtOnce && mayClose) {
            closeAtOnce = false;
            if (closer.Close()) continue;
            mayClose = false;
        }
        const TAnswer answer =
            mayClose ? ui.Answer(FillText(strings.FilesInUseClose, {filesText, names}), TQuestion::CloseRetryCancel)
                     : ui.Answer(FillText(strings.FilesInUse, {inUseText}), TQuestion::RetryCancel);
        switch (answer) {
        case TAnswer::ClosePrograms:
            log.Line("the user chose to close " + names);
            if (!closer.Close()) mayClose = false;
            break;
        case TAnswer::Retry: log.Line("the user chose to try again"); break;
        default: return false;
        }
    }
}

}  // namespace

TProgramCloser::TProgramCloser(TInstallerCalls& calls, TInstallLog& log, bool restartClosed)
        : calls_(calls), log_(log), restartClosed_(restartClosed)
{
}

TProgramCloser::~TProgramCloser()
{
    try {
        RestartClosed();
    } catch (...) {
        // A program not started again is the user's to start.
    }
}

std::vector<TRunningProgram> TProgramCloser::Holders(const std::vector<std::string>& files)
{
    holders_.clear();
    session_ = calls_.StartRestartSession(files);
    if (!session_) {
        log_.Line("the Restart Manager could not look at the files in use");
        return holders_;
    }
    holders_ = session_->Programs();
    return holders_;
}

bool TProgramCloser::Close()
{
    if (!session_ || holders_.empty()) {
        log_.Line("no program to close: the system names none that holds the files");
        return false;
    }
    std::string reason;
    const bool closed = session_->ClosePrograms(reason);
    // Whatever closed is started again, even when others did not close.
    closedBy_.push_back(std::move(session_));
    closedAny_ = closedAny_ || closed;
    if (!closed) {
        log_.Line("could not close " + JoinedNames(holders_) + ": " + reason);
        return false;
    }
    log_.Line("closed " + JoinedNames(holders_));
    return true;
}

void TProgramCloser::RestartClosed()
{
    if (closedBy_.empty()) return;
    std::vector<std::unique_ptr<TRestartSession>> sessions = std::move(closedBy_);
    closedBy_.clear();
    if (!restartClosed_) {
        log_.Line("the programs closed stay closed (/NORESTARTAPPS)");
        return;
    }
    bool all = true;
    for (const std::unique_ptr<TRestartSession>& session : sessions) all = session->RestartPrograms() && all;
    if (!closedAny_) return;  // closing failed: whatever did close is started again, nothing to tell
    log_.Line(all ? "started again the programs closed that registered for it"
                  : "could not start again some of the programs closed");
}

void SettleFilesInUse(TInstallTransaction& transaction, const TInstallerArguments& arguments, const TManifest& manifest,
                      const TFileInUse& inUse, TProgramCloser& closer, TInstallUi& ui, TInstallLog& log,
                      const TInstallerStrings& strings)
{
    const std::vector<std::string> touched = transaction.TouchedFiles();
    const bool rebootOk = arguments.RebootOk && manifest.Privileges == TPrivileges::Admin;
    if (arguments.RebootOk && !rebootOk)
        log.Line("note: /REBOOTOK is for packages that install with administrator rights; not taken");
    if (rebootOk) {
        // Closing goes first when asked for; what stays held waits for the
        // next start of Windows.
        std::string text;
        const std::vector<std::string> files = FilesInUse(touched, inUse, text);
        if (arguments.CloseApps && !files.empty() && !closer.Holders(files).empty()) closer.Close();
        for (const std::string& file : FilesInUse(touched, inUse, text)) {
            transaction.DeferToRestart(file);
            log.Line("in use by another program: " + file + " is changed at the next start of Windows");
        }
        return;
    }
    std::string inUseText;
    if (WaitForFilesInUse(touched, inUse, arguments.CloseApps, closer, ui, log, strings, inUseText)) return;
    if (arguments.Unattended()) throw EFilesInUse(FillText(strings.FilesInUseSilent, {inUseText}));
    throw EInstallCancelled();
}

}  // namespace zki
