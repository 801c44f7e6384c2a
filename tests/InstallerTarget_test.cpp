// The install target's variables, expanded by each system's rules: ~ and
// $NAME on POSIX systems, %NAME% on Windows; an unknown or unfinished
// variable is an error.
#include <gtest/gtest.h>

#include <map>

#include "programs/installer/Installer.h"

using namespace zki;

namespace {

// The lookup answers only the four names in env and nothing for any other name, which is how the
// bad cases below reach an unknown variable.
TEST(InstallerTarget, ExpandsVariablesByEachSystemsRules)
{
    const std::map<std::string, std::string> env = {
        {"HOME", "/home/ann"}, {"APPS", "/opt/apps"}, {"ProgramFiles", "C:\\Program Files"}, {"X_1", "x"}};
    const TEnvironmentLookup lookup = [&](const std::string& name) -> std::optional<std::string> {
        const auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    // On POSIX, a lone "~" or a leading "~/" takes HOME, braces end a name so text may follow it
    // ("${APPS}x"), "$X_1" ends at the '.', and a backslash keeps the next '$' as text.
    const std::pair<std::string, std::string> posix[] = {
        {"~", "/home/ann"},
        {"~/hello", "/home/ann/hello"},
        {"$APPS/hello", "/opt/apps/hello"},
        {"${APPS}x/$X_1.d", "/opt/appsx/x.d"},
        {"/a~b/\\$HOME", "/a~b/$HOME"},
        {"/plain/path", "/plain/path"},
    };
    for (const auto& [text, expanded] : posix) EXPECT_EQ(ExpandPosixTarget(text, lookup), expanded) << text;
    // An unknown name, an unclosed brace, a '$' with nothing after it and an unknown name inside
    // braces each throw ETargetPathError.
    for (const std::string bad : {"$MISSING/x", "${APPS", "/a/$", "~/${NOPE}"})
        EXPECT_THROW(ExpandPosixTarget(bad, lookup), ETargetPathError) << bad;

    // Windows rules read only %NAME%: "%%" gives one '%', while "~" and "$" stay as text.
    const std::pair<std::string, std::string> windows[] = {
        {"%ProgramFiles%\\Hello", "C:\\Program Files\\Hello"},
        {"C:\\100%%\\x", "C:\\100%\\x"},
        {"~\\$HOME", "~\\$HOME"},
    };
    for (const auto& [text, expanded] : windows) EXPECT_EQ(ExpandWindowsTarget(text, lookup), expanded) << text;
    // "C:\\50%" opens a variable that it never closes.
    for (const std::string bad : {"%MISSING%\\x", "C:\\50%"})
        EXPECT_THROW(ExpandWindowsTarget(bad, lookup), ETargetPathError) << bad;
}

}  // namespace
