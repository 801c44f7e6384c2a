// The installer's command line, parsed once: each argument is matched
// against the switches, each switch may be given once, and the switches
// together decide the mode.
#include "programs/installer/InstallerArguments.h"

#include <algorithm>

#include <cstring>
#include <set>

#include "package/Manifest.h"
#include "package/ParallelExpand.h"
#include "platform/CommandLine.h"
#include "platform/Strings.h"
#include "programs/installer/InstallerStrings.h"

namespace zki {

namespace {

constexpr uint32_t kMaxProcessNumber = 999999999;  // nine digits, as the uninstaller writes them

// The arguments as single switches: an argument that holds quotes is a
// text of several switches, split by the Windows command-line rules.
std::vector<std::string> SplitSwitches(const std::vector<std::string>& args)
{
    std::vector<std::string> switches;
    for (const std::string& arg : args) {
        if (arg.find('"') == std::string::npos) {
            switches.push_back(arg);
        } else {
            for (std::string& part : SplitCommandLine(arg)) switches.push_back(std::move(part));
        }
    }
    return switches;
}

// The decimal number text holds, from 0 to max; nothing for an empty text,
// another character than a digit, or a larger number.
std::optional<uint32_t> ParseNumber(const std::string& text, uint32_t max)
{
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(digit - '0');
        if (value > max) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

// The switches given so far, by the name each is known by (/UNINSTALL and
// --uninstall are one): none may be given twice.
class TGivenSwitches {
public:
    void Add(const char* name)
    {
        if (!given_.insert(name).second) throw EInstallerUsage(std::string("the switch ") + name + " is given twice");
    }
    bool Has(const char* name) const { return given_.count(name) > 0; }

private:
    std::set<std::string> given_;
};

// A comma list of component or task names (spaces around them dropped);
// empty for an empty text. Raises EInstallerUsage naming the switch for a
// text that is no name.
std::vector<std::string> NameList(const std::string& text, const char* name)
{
    std::vector<std::string> names;
    if (text.find_first_not_of(' ') == std::string::npos) return names;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        if (!IsOptionName(item))
            throw EInstallerUsage(std::string("the switch ") + name + " takes names separated by commas, not \"" +
                                  item + "\"");
        names.push_back(item);
        if (comma == std::string::npos) return names;
        at = comma + 1;
    }
}

// True when item is one of the switches that take no value.
bool IsFlagSwitch(const std::string& item)
{
    for (const char* name : {kSilentSwitch, kPassiveSwitch, kCurrentUserSwitch, kAllUsersSwitch, kNoRestartSwitch,
                             kAllowDowngradeSwitch, kRebootOkSwitch, kCloseAppsSwitch, kNoRestartAppsSwitch}) {
        if (SameTextAscii(item, name)) return true;
    }
    return false;
}

// What follows the name of a switch that takes a value.
std::string ValueAfter(const std::string& item, const char* name) { return item.substr(std::strlen(name)); }

// Takes switches[i] into result; it may take the arguments after it too
// (--uninstall DIR, /D= and the rest), and moves i past what it took.
void TakeSwitch(const std::vector<std::string>& switches, size_t& i, TInstallerArguments& result, TGivenSwitches& given)
{
    const std::string& item = switches[i++];
    const auto valueOf = [&](const char* name) {
        given.Add(name);
        return ValueAfter(item, name);
    };
    if (StartsWithFolded(item, kSourceSwitch)) {
        result.Source = valueOf(kSourceSwitch);
    } else if (StartsWithFolded(item, kDataSwitch)) {
        result.Data = valueOf(kDataSwitch);
    } else if (SameTextAscii(item, kSilentSwitch)) {
        given.Add(kSilentSwitch);
        result.Silent = true;
    } else if (SameTextAscii(item, kPassiveSwitch)) {
        given.Add(kPassiveSwitch);
        result.Passive = true;
    } else if (SameTextAscii(item, kNoRestartSwitch)) {
        given.Add(kNoRestartSwitch);  // nothing to do: Windows is never restarted from here
    } else if (SameTextAscii(item, kAllowDowngradeSwitch)) {
        given.Add(kAllowDowngradeSwitch);
        result.AllowDowngrade = true;
    } else if (StartsWithFolded(item, kExtractSwitch)) {
        result.ExtractTo = valueOf(kExtractSwitch);
        if (result.ExtractTo.empty()) throw EInstallerUsage("the switch /EXTRACT= names no folder");
    } else if (StartsWithFolded(item, kTargetSwitch)) {
        // The rest of the command line is the directory, spaces and all,
        // except switches without a value that stand alone at its end: a
        // package manager may append its own after /D=.
        std::string target = valueOf(kTargetSwitch);
        size_t end = switches.size();
        while (end > i && IsFlagSwitch(switches[end - 1])) --end;
        for (; i < end; ++i) target += " " + switches[i];
        if (target.empty()) throw EInstallerUsage("the switch /D= names no directory");
        result.Target = target;
    } else if (StartsWithFolded(item, kLogSwitch)) {
        result.LogFile = valueOf(kLogSwitch);
        if (result.LogFile.empty()) throw EInstallerUsage("the switch /LOG= names no file");
    } else if (StartsWithFolded(item, kJobsSwitch)) {
        const std::optional<uint32_t> jobs = ParseNumber(valueOf(kJobsSwitch), kMaxExpandJobs);
        if (!jobs || *jobs < 1)
            throw EInstallerUsage("the switch /J= takes a number from 1 to " + std::to_string(kMaxExpandJobs));
        result.Jobs = static_cast<int>(*jobs);
    } else if (SameTextAscii(item, kRebootOkSwitch)) {
        given.Add(kRebootOkSwitch);
        result.RebootOk = true;
    } else if (SameTextAscii(item, kUninstallSwitch)) {
        given.Add(kUninstallSwitch);
    } else if (item == kUninstallOption) {
        given.Add(kUninstallSwitch);
        if (i == switches.size()) throw EInstallerUsage("--uninstall needs the installed directory");
        result.Directory = switches[i++];
    } else if (StartsWithFolded(item, kLanguageSwitch)) {
        result.Language = valueOf(kLanguageSwitch);
        if (!FindInstallerStrings(result.Language))
            throw EInstallerUsage("the switch /LANG= takes one of " + InstallerLanguageList() + ", not \"" +
                                  result.Language + "\"");
    } else if (StartsWithFolded(item, kComponentsSwitch)) {
        result.Components = NameList(valueOf(kComponentsSwitch), kComponentsSwitch);
    } else if (StartsWithFolded(item, kTasksSwitch)) {
        result.Tasks = NameList(valueOf(kTasksSwitch), kTasksSwitch);
    } else if (SameTextAscii(item, kCurrentUserSwitch) || SameTextAscii(item, kAllUsersSwitch)) {
        const bool all = SameTextAscii(item, kAllUsersSwitch);
        given.Add(all ? kAllUsersSwitch : kCurrentUserSwitch);
        if (given.Has(all ? kCurrentUserSwitch : kAllUsersSwitch))
            throw EInstallerUsage("give /CURRENTUSER or /ALLUSERS, not both");
        result.Scope = all ? TInstallScope::AllUsers : TInstallScope::CurrentUser;
    } else if (SameTextAscii(item, kCloseAppsSwitch)) {
        given.Add(kCloseAppsSwitch);
        result.CloseApps = true;
    } else if (SameTextAscii(item, kNoRestartAppsSwitch)) {
        given.Add(kNoRestartAppsSwitch);
        result.RestartApps = false;
    } else if (StartsWithFolded(item, kCleanupSwitch)) {
        result.RemoveFile = valueOf(kCleanupSwitch);
    } else if (StartsWithFolded(item, kAfterSwitch)) {
        const std::optional<uint32_t> process = ParseNumber(valueOf(kAfterSwitch), kMaxProcessNumber);
        if (!process) throw EInstallerUsage("the switch /AFTER= takes a process number");
        result.WaitForProcess = *process;
    } else {
        throw EInstallerUsage("unknown argument \"" + item + "\"");
    }
}

// The mode the switches ask for; switches that do not go with it are
// refused.
TInstallerMode ModeOf(const TInstallerArguments& result, const TGivenSwitches& given)
{
    const bool source = given.Has(kSourceSwitch), data = given.Has(kDataSwitch);
    const bool uninstall = given.Has(kUninstallSwitch);
    if (given.Has(kSilentSwitch) && given.Has(kPassiveSwitch)) throw EInstallerUsage("give /S or /PASSIVE, not both");
    if (given.Has(kCleanupSwitch)) {
        if (source || data || uninstall || result.RemoveFile.empty()) throw EInstallerUsage("/CLEANUP= stands alone");
        return TInstallerMode::RemoveUninstaller;
    }
    if (uninstall) {
        if (source || data || result.Target || result.Components || result.Tasks || result.Scope)
            throw EInstallerUsage(
                "/UNINSTALL takes no /SOURCE=, /DATA=, /D=, /COMPONENTS=, /TASKS=, /CURRENTUSER or /ALLUSERS");
        return TInstallerMode::Uninstall;
    }
    if (result.Source.empty() || result.Data.empty())
        throw EInstallerUsage(
            "usage: VXInstall /SOURCE=<package file> /DATA=<archive file> [/S | /PASSIVE] [/LOG=<file>] "
            "[/J=<jobs>] [/REBOOTOK] [/NORESTART] [/ALLOWDOWNGRADE] [/LANG=<xx>] "
            "[/COMPONENTS=<a,b>] [/TASKS=<a,b>] [/CURRENTUSER | /ALLUSERS] "
            "[/CLOSEAPPS [/NORESTARTAPPS]] [/EXTRACT=<folder> | /D=<directory>]\n"
            "       VXInstall /UNINSTALL [/S | /PASSIVE] [/LOG=<file>]\n"
            "       VXInstall /? | /HELP");
    if (given.Has(kExtractSwitch)) {
        if (result.Target || result.Components || result.Tasks || result.Scope)
            throw EInstallerUsage("/EXTRACT= takes no /D=, /COMPONENTS=, /TASKS=, /CURRENTUSER or /ALLUSERS");
        return TInstallerMode::Extract;
    }
    return TInstallerMode::Install;
}

}  // namespace

TInstallerArguments ParseInstallerArguments(const std::vector<std::string>& args)
{
    const std::vector<std::string> switches = SplitSwitches(args);
    TInstallerArguments result;
    TGivenSwitches given;
    // Asked for help, the user gets it, whatever else the line holds: the
    // switches that read (/S, /LANG=) still count, the others are passed over.
    const auto isHelp = [](const std::string& item) {
        return item == kHelpSwitch || SameTextAscii(item, kHelpLongSwitch);
    };
    if (std::any_of(switches.begin(), switches.end(), isHelp)) {
        for (size_t i = 0; i < switches.size();) {
            if (isHelp(switches[i])) {
                ++i;
                continue;
            }
            try {
                TakeSwitch(switches, i, result, given);
            } catch (const EInstallerUsage&) {
                // i has moved past the switch that did not read
            }
        }
        result.Mode = TInstallerMode::Help;
        return result;
    }
    for (size_t i = 0; i < switches.size();) TakeSwitch(switches, i, result, given);
    result.Mode = ModeOf(result, given);
    return result;
}

}  // namespace zki
