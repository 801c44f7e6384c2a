// Entry point of the launcher on POSIX hosts.
#include "launcher/Launcher.h"

int main()
{
    const auto os = CreateSystemOsCalls();
    return RunLauncher(*os);
}
