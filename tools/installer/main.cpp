// VXInstall's entry point: the arguments, the environment for the target
// directory, and where failures are shown (an error box on Windows, stderr
// elsewhere).
#include <cstdlib>
#include <iostream>
#include <optional>

#include "platform/System.h"
#include "tools/installer/Installer.h"

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv)
{
    // It runs from the temporary directory: no library planted there loads.
    RestrictLibrarySearchToSystem();
    const TEnvironmentLookup lookup = [](const std::string& name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name.c_str())) return std::string(value);
        return std::nullopt;
    };
    const auto showError = [](const std::string& message) {
        std::cerr << "VXInstall: " << message << std::endl;
#ifdef _WIN32
        MessageBoxA(nullptr, message.c_str(), "VXInstall", MB_OK | MB_ICONSTOP);
#endif
    };
    return RunInstaller(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), lookup, std::cout,
                        showError);
}
