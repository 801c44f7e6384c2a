/*
 * Reads single entries out of the archive 1 file and drives a whole run. RunInstaller parses the
 * command line, opens the log and picks the texts' language. It then hands the run to the runner
 * of the mode the arguments decide. Any exception that reaches it becomes an exit code, a stderr
 * line and, unless the run is unattended, a message box. Every path past parsing ends by finishing
 * the log with the code.
 */
#include "programs/installer/Installer.h"

#include <algorithm>

#include "package/ArchiveOperations.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "programs/installer/Elevation.h"
#include "programs/installer/InstallFiles.h"
#include "programs/installer/InstallerRun.h"
#include "programs/installer/InstallerStrings.h"

namespace zki {

// The whole archive is walked, and the callback copies out only the first entry whose name
// matches. The size check uses the header's claim, so an entry that is too large is refused before
// any of it is expanded.
std::string ReadArchiveEntry(const std::string& archiveFile, const std::string& name, int32_t maxSize, const char* what)
{
    TFileStream archive(archiveFile, TFileMode::OpenReadShared);
    TZKInstCompress component;
    TMemoryStream text;
    bool found = false;
    component.WalkArchive(archive, [&](const TEntryHeader& header, const std::string& entryName, TStream& stream,
                                       const std::string& compressID) {
        if (found || !SameTextAscii(entryName, name)) return;
        if (header.ExpandedSize > maxSize) {
            throw EInstallError(archiveFile + ": the entry " + name + " claims " + std::to_string(header.ExpandedSize) +
                                " bytes, more than " + what + " may hold (" + std::to_string(maxSize) + ")");
        }
        ExpandAndVerify(component, text, header, stream, compressID);
        found = true;
    });
    if (!found) throw EInstallError(archiveFile + ": no entry " + name);
    return std::string(text.Bytes().begin(), text.Bytes().end());
}

TManifest ReadManifest(const std::string& dataArchive)
{
    return ParseManifest(ReadArchiveEntry(dataArchive, kManifestEntryName, kManifestMaxSize, "a manifest"));
}

std::string TextLanguage(const TInstallerArguments& arguments, TInstallerCalls& calls)
{
    return arguments.Language.empty() ? calls.UserLanguage() : arguments.Language;
}

TUiMode UiModeOf(const TInstallerArguments& arguments)
{
    return arguments.Silent ? TUiMode::Silent : arguments.Passive ? TUiMode::Passive : TUiMode::Window;
}

int64_t FreeSpaceFor(const TInstallerEnvironment& environment, const std::string& folder)
{
    return environment.FreeSpace ? environment.FreeSpace(folder) : FreeSpaceOf(folder);
}

int RunInstaller(const std::vector<std::string>& args, const TInstallerEnvironment& environment)
{
    TInstallerArguments arguments;
    try {
        arguments = ParseInstallerArguments(args);
    } catch (const std::exception& error) {
        environment.Err("VXInstall: " + ShownText(error.what()) + "\n");
        // Parsing failed, so Unattended() has no arguments to read; the raw arguments are searched
        // for the switches instead, with letters folded, so "/s" among them also keeps the message
        // box away.
        const bool unattended = std::any_of(args.begin(), args.end(), [](const std::string& arg) {
            return SameTextAscii(arg, kSilentSwitch) || SameTextAscii(arg, kPassiveSwitch);
        });
        if (!unattended) environment.ShowError(ShownText(error.what()));
        return kInstallUsageError;
    }
    // The log opens only once the arguments are read, since /LOG= names its file; a command line
    // that does not parse is never logged.
    TInstallLog log(arguments.LogFile);
    const TInstallerStrings& strings = InstallerStringsFor(TextLanguage(arguments, *environment.Calls));
    int code = kInstallFailed;
    try {
        switch (arguments.Mode) {
        case TInstallerMode::Install: code = RunInstall(arguments, args, environment, log, strings); break;
        case TInstallerMode::Uninstall: code = RunUninstall(arguments, args, environment, log, strings); break;
        case TInstallerMode::RemoveUninstaller: code = RunRemoveUninstaller(arguments, environment); break;
        case TInstallerMode::Extract: code = RunExtract(arguments, environment, log, strings); break;
        case TInstallerMode::Help: code = RunHelp(arguments, environment, strings); break;
        }
    } catch (const std::exception& error) {
        // Failures before there is anything to show them in.
        const std::string message = std::string("Installation failed: ") + error.what();
        // Every exception escaping a mode's runner ends here, whatever its class: it is logged,
        // written to stderr even under /S, shown in a box only when attended, and the code becomes
        // kInstallFailed.
        log.Line(message);
        environment.Err("VXInstall: " + ShownText(message) + "\n");
        if (!arguments.Unattended()) environment.ShowError(ShownText(message));
        code = kInstallFailed;
    }
    log.Finish(code);
    return code;
}

}  // namespace zki
