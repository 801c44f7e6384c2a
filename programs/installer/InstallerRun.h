// What the install and the uninstall share within one run of the
// installer: the log, the text shown to the user, the start of an
// elevated copy, the recovery of a stopped install, file names as this
// system compares them. Only the installer's own files include this.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "package/ArchiveOperations.h"
#include "platform/Exception.h"
#include "programs/installer/Installer.h"

namespace zki {

// The user asked to stop.
class EInstallCancelled : public Exception {
public:
    EInstallCancelled() : Exception("cancelled") {}
};

// The failures of a staging, a line each.
std::string FailureText(const std::vector<TEntryFailure>& failures);

// Text for the user (stderr, the log, the window, an error box): every line
// as DisplayEntryName shows it, for messages quote entry names, paths and
// the manifest's fields, all taken from the package. The message's own line
// breaks stay.
std::string ShownText(const std::string& text);

// ui, handing the package's name, the target and the closing message on as
// ShownText shows them.
std::unique_ptr<TInstallUi> ShownUi(std::unique_ptr<TInstallUi> ui);

// An entry name with the system's separator, as the list of installed files
// holds it.
std::string NativeName(const std::string& entryName);

// Copies source to destination through a temporary name beside it, so that
// an older file there is replaced whole or not at all.
void CopyFileReplacing(const std::string& source, const std::string& destination);

std::string ReadTextFile(const std::string& path);


// The log of one run: what happened, a line each, written to the /LOG= file
// when the run ends (nothing without one).
class TInstallLog {
public:
    explicit TInstallLog(std::string file) : file_(std::move(file)) {}
    void Line(const std::string& text);
    void Finish(int exitCode);

private:
    std::string file_;
    std::string text_;
};

// True when two paths name the same file on this system (Windows folds
// the letters).
bool SameFilePath(const std::string& a, const std::string& b);
// The form of a path SameFilePath compares.
std::string FilePathKey(std::string path);

// Finishes or rolls back an install that stopped mid-way in directory, by
// the journal it left (in its record), and logs which.
void RecoverStoppedInstall(const std::string& directory, const std::string& journal, TInstallLog& log);

// True when directory holds the one file name and nothing else.
bool OnlyHolds(const std::string& directory, const std::string& name);

// program (the package file, or the installed uninstaller: never a copy
// in a folder the user can change), started through the elevation prompt
// with args; its exit code, or 1223 when the user declined.
int RunElevatedAgain(const std::string& program, const std::vector<std::string>& args,
                     const TInstallerEnvironment& environment, TInstallLog& log);

// A new folder of this run's own for a program it starts: in the Windows
// directory's Temp with the protected access list when the run is
// elevated, in the user's temporary directory otherwise; never one that
// existed. Raises EInstallError.
std::string MakeRunFolder(const TInstallerEnvironment& environment);

// The modes of a run, each with its own file.
int RunInstall(const TInstallerArguments& arguments, const std::vector<std::string>& args,
               const TInstallerEnvironment& environment, TInstallLog& log, const TInstallerStrings& strings);
int RunUninstall(const TInstallerArguments& arguments, const std::vector<std::string>& args,
                 const TInstallerEnvironment& environment, TInstallLog& log, const TInstallerStrings& strings);
int RunRemoveUninstaller(const TInstallerArguments& arguments, const TInstallerEnvironment& environment);

} // namespace zki
