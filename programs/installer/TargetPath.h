// The installer's target directory: the manifest's text with the variables
// of the machine it runs on expanded. Windows rules: %NAME% from the
// environment, %% for a percent sign. POSIX rules: a leading ~ or ~/ for the
// home directory, $NAME and ${NAME} from the environment, \$ for a dollar.
// A variable that is not set is an error rather than an empty text, so that
// "$HOME/app" never turns into "/app".
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/Exception.h"

namespace zki {

// A target text that cannot be expanded or does not give an absolute path.
class ETargetPathError : public Exception {
public:
    using Exception::Exception;
};

// Looks a variable up; nothing when it is not set.
using TEnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

std::string ExpandWindowsTarget(const std::string& text, const TEnvironmentLookup& lookup);
std::string ExpandPosixTarget(const std::string& text, const TEnvironmentLookup& lookup);

// The rules of the system this program was built for.
std::string ExpandTarget(const std::string& text, const TEnvironmentLookup& lookup);

// The target used when the manifest gives none: %ProgramFiles%\<name> on
// Windows, ~/<name> on POSIX (still to be expanded).
std::string DefaultTarget(const std::string& packageName);

// The target of a current-user install when the manifest gives none:
// %LOCALAPPDATA%\Programs\<name> on Windows, ~/.local/opt/<name> on POSIX
// (still to be expanded).
std::string DefaultUserTarget(const std::string& packageName);

}  // namespace zki
