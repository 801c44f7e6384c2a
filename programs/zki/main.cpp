// zki's entry point: reads what the commands need from the environment and
// hands the arguments to RunZki.
#include <iostream>

#include "platform/System.h"
#include "programs/zki/ZkiCommands.h"

#ifdef _WIN32
#include <io.h>
#define ZKI_ISATTY _isatty
#define ZKI_STDERR 2
#else
#include <unistd.h>
#define ZKI_ISATTY isatty
#define ZKI_STDERR STDERR_FILENO
#endif

using namespace zki;

int main(int argc, char** argv)
{
    TZkiEnvironment env;
    if (const auto epoch = EnvironmentVariable("SOURCE_DATE_EPOCH")) env.SourceDateEpoch = *epoch;
    env.StderrIsTerminal = ZKI_ISATTY(ZKI_STDERR) != 0;
    env.ProgramPath = ProgramFileName();
    std::vector<std::string> args(argv, argv + (argc > 0 ? 1 : 0));
#ifdef _WIN32
    // The narrow argv holds the ANSI code page's idea of the arguments;
    // the process's own command line has every character as UTF-16.
    const std::vector<std::string> arguments = ProgramArguments();
#else
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
    args.insert(args.end(), arguments.begin(), arguments.end());
    return RunZki(args, std::cout, std::cerr, env);
}
