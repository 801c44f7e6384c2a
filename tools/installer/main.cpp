// VXInstall's entry point: the arguments, the environment for the target
// directory, and where failures are shown (an error box on Windows, stderr
// too).
#include <iostream>
#include <optional>

#include "platform/System.h"
#include "tools/installer/Installer.h"

int main(int argc, char** argv)
{
    // It runs from the temporary directory: no library planted there loads.
    RestrictLibrarySearchToSystem();
    const TEnvironmentLookup lookup = [](const std::string& name) { return EnvironmentVariable(name); };
    const auto showError = [](const std::string& message) {
        std::cerr << "VXInstall: " << message << std::endl;
#ifdef _WIN32
        ShowErrorBox(message);
#endif
    };
#ifdef _WIN32
    // Every character of the command line, not the ANSI page's idea of it.
    (void)argc, (void)argv;
    const std::vector<std::string> arguments = ProgramArguments();
#else
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
    return RunInstaller(arguments, lookup, std::cout, showError);
}
