#include "programs/installer/InstallerRun.h"

#include <algorithm>
#include <cstdio>

#include "package/InstallTransaction.h"
#include "package/SafeExtract.h"
#include "platform/CommandLine.h"
#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Strings.h"
#include "platform/Unicode.h"

namespace zki {

namespace {

// Hands the package's name, the target and the closing message on as
// ShownText shows them. (Progress passes display text already.)
class TShownUi final : public TInstallUi {
public:
    explicit TShownUi(std::unique_ptr<TInstallUi> ui) : ui_(std::move(ui)) {}
    std::optional<std::string> ChoosePages(const TPagesRequest& request) override
    {
        TPagesRequest shown = request;
        shown.PackageName = ShownText(request.PackageName);
        return ui_->ChoosePages(shown);
    }
    void Begin(const std::string& packageName, const std::string& targetDirectory, TUiAction action) override
    {
        ui_->Begin(ShownText(packageName), ShownText(targetDirectory), action);
    }
    bool Ask(const std::string& text, TQuestion question) override { return ui_->Ask(ShownText(text), question); }
    void Progress(int64_t done, int64_t total, const std::string& file) override { ui_->Progress(done, total, file); }
    bool CancelRequested() override { return ui_->CancelRequested(); }
    bool Finish(bool succeeded, const std::string& message, const TFinishOffer& offer) override
    {
        return ui_->Finish(succeeded, ShownText(message), {ShownText(offer.RunLabel), ShownText(offer.Note)});
    }

private:
    std::unique_ptr<TInstallUi> ui_;
};

std::string QuotedArguments(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args) text += (text.empty() ? "" : " ") + QuoteArgument(arg);
    return text;
}

} // namespace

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

// An entry name with the system's separator, as the list of installed files
// holds it.
std::string NativeName(const std::string& entryName)
{
    std::string name = NameTextFromBytes(entryName);
    for (char& c : name) {
        if (c == '\\' || c == '/') c = kPathSeparator;
    }
    return name;
}


// Copies source to destination through a temporary name beside it, so that
// an older file there is replaced whole or not at all.
void CopyFileReplacing(const std::string& source, const std::string& destination)
{
    TTemporaryFile temporary(TemporaryNameBeside(destination));
    CopyFileNew(source, temporary.Path());
    RenameReplacing(temporary.Path(), destination);
    temporary.Keep();
}

std::string ReadTextFile(const std::string& path)
{
    TFileStream in(path, TFileMode::OpenReadShared);
    std::string text(static_cast<size_t>(in.Size()), '\0');
    if (!text.empty()) in.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
    return text;
}

// The lines of text that are not empty.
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

// A path as this system compares file names: Windows folds the letters
// (ASCII's, as the file system does for names it compares here).
std::string FilePathKey(std::string path)
{
#ifdef _WIN32
    for (char& c : path) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
#endif
    return path;
}

// True when two paths name the same file on this system.
bool SameFilePath(const std::string& a, const std::string& b) { return FilePathKey(a) == FilePathKey(b); }

// Finishes or rolls back an install that stopped mid-way in directory, and
// logs which.
void RecoverStoppedInstall(const std::string& directory, const std::string& journal, TInstallLog& log)
{
    switch (RecoverTransaction(directory, journal, SystemFileOperations())) {
    case TRecovery::RolledBack: log.Line("an install that had stopped in " + directory + " was rolled back"); break;
    case TRecovery::Finished: log.Line("an install that had stopped in " + directory + " was finished"); break;
    case TRecovery::None: break;
    }
}

// True when directory holds the one file name and nothing else.
bool OnlyHolds(const std::string& directory, const std::string& name)
{
    const std::vector<std::string> names = DirectoryNames(directory, 2);
    return names.size() == 1 && SameFilePath(names[0], name);
}

int RunElevatedAgain(const std::string& program, const std::vector<std::string>& args,
                     const TInstallerEnvironment& environment, TInstallLog& log)
{
    log.Line("starting " + program + " again with administrator rights");
    const TProcessRun run = environment.Calls->RunElevated(program, QuotedArguments(args));
    if (!run.Started) {
        if (run.Failure.Code == kErrorCancelled) {
            log.Line("the user declined the elevation prompt");
            return kInstallElevationDeclined;
        }
        throw EInstallError("cannot start \"" + program + "\" with administrator rights: " + run.Failure.Reason);
    }
    return static_cast<int>(run.ExitCode);
}

std::string MakeRunFolder(const TInstallerEnvironment& environment)
{
    constexpr int kAttempts = 16;  // names taken by others, each a fresh random one
    const bool elevated = environment.Calls->IsElevated();
    const std::string& parent = elevated ? environment.ElevatedTemp : environment.UserTemp;
    if (parent.empty()) throw EInstallError("this system names no folder for the installer's temporary files");
    std::string reason;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof(name), "ZKI%016llx", static_cast<unsigned long long>(SystemRandom()));
        const std::string folder = JoinPath(parent, name);
        if (environment.Calls->CreateNewFolder(folder, elevated ? TFolderAccess::Protected : TFolderAccess::Inherited,
                                               reason))
            return folder;
    }
    throw EInstallError("cannot create a folder of its own in " + parent + ": " + reason);
}

std::unique_ptr<TInstallUi> ShownUi(std::unique_ptr<TInstallUi> ui) { return std::make_unique<TShownUi>(std::move(ui)); }

} // namespace zki
