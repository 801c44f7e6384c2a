// /? and /HELP: the switches and exit codes as tables of lines, so that the
// console and the message box lay out the same lists, and the help run
// itself (RunHelp), which installs nothing and ends with 0.
#include "programs/installer/InstallerHelp.h"

#include <algorithm>
#include <vector>

#include "package/SetupCommandLine.h"
#include "programs/installer/InstallerArguments.h"
#include "programs/installer/InstallerRun.h"

namespace zki {

namespace {

// One row of a help table: Name is the switch or exit code as the user types or sees it, What is
// its explanation, and AddLines lays both out.
struct THelpLine {
    std::string Name;
    std::string What;
};

// The help's switch rows, in the order shown. Starting each name from the empty std::string none
// turns the const char* switch constants into std::string, so they can be joined with + and with
// literals such as "DIR". The /LANG= row lists the codes from InstallerLanguageList, so the help
// names every language the lookup accepts.
std::vector<THelpLine> SwitchLines()
{
    const std::string none;
    return {
        {none + kSilentSwitch, "silent: no window, no question; the exit code tells"},
        {none + kPassiveSwitch, "the progress window only, no question; it closes itself at the end"},
        {none + kTargetSwitch + "DIR", "install into DIR (the rest of the line, unquoted)"},
        {none + kLogSwitch + "FILE", "write a plain-text log of the run to FILE"},
        {none + kCurrentUserSwitch, "install for the current user only"},
        {none + kAllUsersSwitch, "install for all users (administrator rights)"},
        {none + kComponentsSwitch + "a,b", "exactly these components (the required ones always)"},
        {none + kTasksSwitch + "a,b", "exactly these tasks"},
        {none + kLanguageSwitch + "xx", "the language of the texts: " + InstallerLanguageList()},
        {none + kCloseAppsSwitch, "close the programs that hold files to replace, without asking"},
        {none + kNoRestartAppsSwitch, "with " + none + kCloseAppsSwitch + ": the programs closed stay closed"},
        {none + kRebootOkSwitch, "replace files in use at the next start of Windows (exit code 3010)"},
        {none + kNoRestartSwitch, "accepted: Setup never restarts Windows itself"},
        {none + kAllowDowngradeSwitch, "an older version may replace a newer one"},
        {none + kExtractSwitch + "DIR", "write the files into DIR, install nothing"},
        {none + kJobsSwitch + "N", "expand up to N files at once"},
        {none + kHelpSwitch + ", " + kHelpLongSwitch, "show this text"},
    };
}

// The exit-code rows, built from the same constants the runs return, so the numbers shown match
// the real codes.
std::vector<THelpLine> ExitCodeLines()
{
    const auto code = [](int value) { return std::to_string(value); };
    return {
        {code(kInstallSucceeded), "done"},
        {code(kInstallFailed), "failed (the log says why)"},
        {code(kInstallUsageError), "the command line was not understood"},
        {code(kInstallFilesInUse), "running programs hold files the install replaces"},
        {code(kInstallDiskFull), "not enough space on the target's drive"},
        {code(kInstallElevationDeclined), "the elevation prompt was declined"},
        {code(kInstallCancelled), "cancelled"},
        {code(kInstallAlreadyRunning), "another install of the same package is running"},
        {code(kInstallWindowsUnsupported), "this Windows version is not supported"},
        {code(kInstallNewerInstalled), "a newer version is installed (see " + std::string(kAllowDowngradeSwitch) + ")"},
        {code(kInstallRestartNeeded), "done; Windows must restart to finish"},
    };
}

// Appends one line per row to text. width is the longest Name in this table alone, so the switches
// and the exit codes each get their own column. In the console layout a name is padded to width +
// 2: with "/S" and "/PASSIVE" the width is 8, "/S" gets 8 spaces and "/PASSIVE" 2, so both
// explanations start in the same column. An empty table appends nothing.
void AddLines(std::string& text, const std::vector<THelpLine>& lines, THelpLayout layout)
{
    size_t width = 0;
    for (const THelpLine& line : lines) width = std::max(width, line.Name.size());
    for (const THelpLine& line : lines) {
        // A message box's font is proportional and its lines are short: no
        // columns there, the switch and a dash.
        text += "  " + line.Name;
        text += layout == THelpLayout::Box ? std::string(" - ") : std::string(width + 2 - line.Name.size(), ' ');
        text += line.What + "\n";
    }
}

}  // namespace

// Builds the heading, the switch rows, the exit-code heading and the exit-code rows, in that
// order. RunHelp calls it once for each layout it uses.
std::string InstallerHelpText(const TInstallerStrings& strings, THelpLayout layout)
{
    std::string text = std::string(strings.HelpHeading) + "\n";
    AddLines(text, SwitchLines(), layout);
    text += std::string(strings.HelpExitCodes) + "\n";
    AddLines(text, ExitCodeLines(), layout);
    return text;
}

int RunHelp(const TInstallerArguments& arguments, const TInstallerEnvironment& environment,
            const TInstallerStrings& strings)
{
    // The console gets the text even in a silent or passive run. Either callback may be left
    // empty, and then it is skipped.
    if (environment.Console) environment.Console(InstallerHelpText(strings, THelpLayout::Console));
    // The message box needs someone to close it, so it is left out when the run is unattended.
    if (!arguments.Unattended() && environment.ShowHelp) {
        // The package's own name where its manifest can be read; the help
        // does without it.
        std::string name = "Setup";
        // Any failure to read the manifest is swallowed: the box title stays "Setup". With no
        // Data, no read is tried.
        try {
            if (!arguments.Data.empty())
                name = ShownText(FillText(strings.WindowTitle, {ReadManifest(arguments.Data).Name}));
        } catch (const std::exception&) {
        }
        environment.ShowHelp(name, InstallerHelpText(strings, THelpLayout::Box));
    }
    // The help run always ends with kInstallSucceeded, whatever was shown.
    return kInstallSucceeded;
}

}  // namespace zki
