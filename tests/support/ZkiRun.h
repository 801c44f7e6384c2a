// zki's command line run in-process, for the suites that drive it with
// argv tables: the exit code and what went to standard output and error.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "programs/zki/ZkiCommands.h"

namespace zki {

struct TRun {
    int Code;
    std::string Out;
    std::string Err;
};

// Runs "zki ARGS..." with env as its environment.
inline TRun RunZkiArgs(std::vector<std::string> args, const TZkiEnvironment& env = {})
{
    args.insert(args.begin(), "zki");
    std::ostringstream out, err;
    const int code = RunZki(args, out, err, env);
    return {code, out.str(), err.str()};
}

}  // namespace zki
