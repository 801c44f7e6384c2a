// Entry point of the launcher on POSIX hosts.
#include "programs/launcher/Launcher.h"

using namespace zki;

int main(int argc, char** argv)
{
    const auto os = CreateSystemOsCalls();
    return RunLauncher(*os, std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
