// zki's entry point: reads what the commands need from the environment and
// hands the arguments to RunZki.
#include <cstdlib>
#include <iostream>

#include "tools/zki/ZkiCommands.h"

#ifdef _WIN32
#include <io.h>
#define ZKI_ISATTY _isatty
#define ZKI_STDERR 2
#else
#include <unistd.h>
#define ZKI_ISATTY isatty
#define ZKI_STDERR STDERR_FILENO
#endif

int main(int argc, char** argv)
{
    TZkiEnvironment env;
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) env.SourceDateEpoch = epoch;
    env.StderrIsTerminal = ZKI_ISATTY(ZKI_STDERR) != 0;
    return RunZki(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr, env);
}
