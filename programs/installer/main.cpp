// VXInstall's entry point: the arguments, the environment for the target
// directory, the system calls, and what the user sees (the progress window
// on Windows, lines on stdout elsewhere, nothing under /S, the progress
// alone under /PASSIVE). Failures go to stderr as well.
#include <optional>

#include "platform/FileSystem.h"
#include "platform/InstallerCalls.h"
#include "platform/OsCalls.h"
#include "platform/PathText.h"
#include "platform/System.h"
#include "programs/installer/Installer.h"

using namespace zki;

int main(int argc, char** argv)
{
    // It runs from the temporary directory: no library planted there loads.
    RestrictLibrarySearchToSystem();
#ifdef _WIN32
    // Every character of the command line, not the ANSI page's idea of it.
    (void)argc, (void)argv;
    const std::vector<std::string> arguments = ProgramArguments();
#else
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
    const std::unique_ptr<TInstallerCalls> calls = CreateSystemInstallerCalls();

    TInstallerEnvironment environment;
    environment.Lookup = [](const std::string& name) { return EnvironmentVariable(name); };
    environment.Calls = calls.get();
    environment.ProgramPath = ProgramFileName();
    environment.Err = WriteStandardError;
    environment.Console = WriteStartingConsole;
    environment.UserTemp = TemporaryDirectory();
#ifdef _WIN32
    // The known folders, never the environment's idea of them: an elevated
    // run inherits variables the user may set.
    const auto inFolder = [&](bool allUsers) {
        const std::string folder = calls->ShellFolderPath(TShellFolder::AppData, allUsers);
        return folder.empty() ? folder : JoinPath(folder, "zki");
    };
    environment.MachineStore = inFolder(true);
    environment.UserStore = inFolder(false);
    if (const std::string windows = CreateSystemOsCalls()->WindowsDirectory(); !windows.empty())
        environment.ElevatedTemp = JoinPath(windows, "Temp");
    environment.RegisterForUninstall = true;
    environment.MakeUi = [](TUiMode mode, const std::string& packageFile, const TInstallerStrings& strings) {
        switch (mode) {
        case TUiMode::Silent: return CreateSilentUi();
        case TUiMode::Passive: return CreatePassiveUi(CreateWindowUi(packageFile, strings));
        case TUiMode::Window: break;
        }
        return CreateWindowUi(packageFile, strings);
    };
    environment.ShowError = [](const std::string& message) { ShowErrorBox(message); };
    environment.ShowHelp = [](const std::string& caption, const std::string& text) {
        ShowInformationBox(caption, text);
    };
#else
    // The user's data directory stands in for both stores; the machine's is
    // kept apart so that the user's own files never make it untrusted.
    const std::optional<std::string> data = EnvironmentVariable("XDG_DATA_HOME");
    const std::optional<std::string> home = EnvironmentVariable("HOME");
    const std::string dataHome = data && !data->empty()   ? *data
                                 : home && !home->empty() ? JoinPath(*home, ".local/share")
                                                          : std::string();
    if (!dataHome.empty()) {
        environment.MachineStore = JoinPath(dataHome, "zki/machine-installs");
        environment.UserStore = JoinPath(dataHome, "zki/installs");
    }
    environment.ElevatedTemp = environment.UserTemp;
    // Failures reach stderr once, through Err.
    environment.MakeUi = [](TUiMode mode, const std::string&, const TInstallerStrings& strings) {
        // The console answers nobody and waits for nobody: it is passive already.
        return mode == TUiMode::Silent ? CreateSilentUi()
                                       : CreateConsoleUi(
                                             WriteStandardOutput, [](const std::string&) {}, strings);
    };
    environment.ShowError = [](const std::string&) {};                     // stderr has it already
    environment.ShowHelp = [](const std::string&, const std::string&) {};  // the console has it
#endif
    return RunInstaller(arguments, environment);
}
