// The placeholders a package writes in registry values, environment values
// and the arguments of the programs it runs: {app} the install's folder,
// {sys} the system folder, {pf} the program files folder, {tmp} the run's
// own temporary folder, and (where the caller asks for them) the %NAME%
// variables of the environment, %% for a percent sign. "{{" stands for "{".
#pragma once

#include <string>

#include "platform/Exception.h"
#include "programs/installer/TargetPath.h"

namespace zki {

// A text with a placeholder it does not know, an unmatched '%' or a
// variable that is not set. The message names the text and the problem.
class EPlaceholderError : public Exception {
public:
    using Exception::Exception;
};

// What the placeholders stand for in one run.
struct TPlaceholders {
    std::string App;  // the target, in normal form
    std::string Tmp;  // the run's own temporary folder; empty: {tmp} is an error
    TEnvironmentLookup Lookup;
};

// How %NAME% is taken: expanded now, or left for whoever reads the text
// (a REG_EXPAND_SZ value, a command line with "%1" that the shell fills).
enum class TVariables { Expand, Keep };

// text with its placeholders replaced. {sys} is %SystemRoot%\System32 and
// {pf} %ProgramFiles% (read through Lookup). Raises EPlaceholderError.
std::string ExpandPlaceholders(const std::string& text, const TPlaceholders& values, TVariables variables);

}  // namespace zki
