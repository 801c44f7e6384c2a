// VXInstall's entry point: the arguments, the environment for the target
// directory, the system calls, and what the user sees (the progress window
// on Windows, lines on stdout elsewhere, nothing under /S). Failures go to
// stderr as well.
#include <optional>

#include "platform/InstallerCalls.h"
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
#ifdef _WIN32
    environment.RegisterForUninstall = true;
    environment.MakeUi = [](bool silent, const std::string& packageFile, const TInstallerStrings& strings) {
        return silent ? CreateSilentUi() : CreateWindowUi(packageFile, strings);
    };
    environment.ShowError = [](const std::string& message) { ShowErrorBox(message); };
#else
    // Failures reach stderr once, through Err.
    environment.MakeUi = [](bool silent, const std::string&, const TInstallerStrings& strings) {
        return silent ? CreateSilentUi() : CreateConsoleUi(WriteStandardOutput, [](const std::string&) {}, strings);
    };
    environment.ShowError = [](const std::string&) {};  // stderr has it already
#endif
    return RunInstaller(arguments, environment);
}
