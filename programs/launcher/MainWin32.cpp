// Entry point of the launcher on Windows: a GUI-subsystem program that
// creates no window. The exit code is the process's exit code.
#include <windows.h>

#include <cstdlib>

#include "platform/System.h"
#include "programs/launcher/Launcher.h"

using namespace zki;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const auto os = CreateSystemOsCalls();
    return RunLauncher(*os, ProgramArguments());
}

// The runtime's default terminate handler names the exception type and
// brings the C++ demangler into the image with it. Nothing here ends
// through terminate on purpose, so a plain abort does.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
