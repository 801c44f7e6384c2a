#include "programs/installer/InstallerArguments.h"

#include "platform/CommandLine.h"
#include "platform/Strings.h"
#include "package/ParallelExpand.h"
#include "programs/installer/InstallerStrings.h"

namespace zki {

TInstallerArguments ParseInstallerArguments(const std::vector<std::string>& args)
{
    std::vector<std::string> switches;
    for (const std::string& arg : args) {
        if (arg.find('"') == std::string::npos) {
            switches.push_back(arg);
        } else {
            for (std::string& part : SplitCommandLine(arg)) switches.push_back(std::move(part));
        }
    }
    TInstallerArguments result;
    bool haveSource = false, haveData = false, haveUninstall = false, haveCleanup = false;
    auto once = [](bool& seen, const char* name) {
        if (seen) throw EInstallerUsage(std::string("the switch ") + name + " is given twice");
        seen = true;
    };
    bool haveSilent = false, haveLanguage = false, haveLog = false, haveAfter = false, haveJobs = false, haveRebootOk = false;
    for (size_t i = 0; i < switches.size(); ++i) {
        const std::string& item = switches[i];
        if (StartsWithFolded(item, kSourceSwitch)) {
            once(haveSource, kSourceSwitch);
            result.Source = item.substr(std::string(kSourceSwitch).size());
        } else if (StartsWithFolded(item, kDataSwitch)) {
            once(haveData, kDataSwitch);
            result.Data = item.substr(std::string(kDataSwitch).size());
        } else if (SameTextAscii(item, kSilentSwitch)) {
            once(haveSilent, kSilentSwitch);
            result.Silent = true;
        } else if (StartsWithFolded(item, kTargetSwitch)) {
            // The rest of the command line is the directory, spaces and all.
            std::string target = item.substr(std::string(kTargetSwitch).size());
            for (size_t k = i + 1; k < switches.size(); ++k) target += " " + switches[k];
            if (target.empty()) throw EInstallerUsage("the switch /D= names no directory");
            result.Target = target;
            break;
        } else if (StartsWithFolded(item, kLogSwitch)) {
            once(haveLog, kLogSwitch);
            result.LogFile = item.substr(std::string(kLogSwitch).size());
            if (result.LogFile.empty()) throw EInstallerUsage("the switch /LOG= names no file");
        } else if (StartsWithFolded(item, kJobsSwitch)) {
            once(haveJobs, kJobsSwitch);
            const std::string number = item.substr(std::string(kJobsSwitch).size());
            int jobs = 0;
            for (const char digit : number) {
                if (digit < '0' || digit > '9' || jobs > kMaxExpandJobs) { jobs = 0; break; }
                jobs = jobs * 10 + (digit - '0');
            }
            if (jobs < 1 || jobs > kMaxExpandJobs) throw EInstallerUsage("the switch /J= takes a number from 1 to 256");
            result.Jobs = jobs;
        } else if (SameTextAscii(item, kRebootOkSwitch)) {
            once(haveRebootOk, kRebootOkSwitch);
            result.RebootOk = true;
        } else if (SameTextAscii(item, kUninstallSwitch)) {
            once(haveUninstall, kUninstallSwitch);
        } else if (item == kUninstallOption) {
            once(haveUninstall, kUninstallOption);
            if (i + 1 == switches.size()) throw EInstallerUsage("--uninstall needs the installed directory");
            result.Directory = switches[++i];
        } else if (StartsWithFolded(item, kLanguageSwitch)) {
            once(haveLanguage, kLanguageSwitch);
            result.Language = item.substr(std::string(kLanguageSwitch).size());
            if (!FindInstallerStrings(result.Language))
                throw EInstallerUsage("the switch /LANG= takes one of en, de, fr, es, ja, zh, not \"" + result.Language + "\"");
        } else if (StartsWithFolded(item, kCleanupSwitch)) {
            once(haveCleanup, kCleanupSwitch);
            result.RemoveFile = item.substr(std::string(kCleanupSwitch).size());
        } else if (StartsWithFolded(item, kAfterSwitch)) {
            once(haveAfter, kAfterSwitch);
            const std::string number = item.substr(std::string(kAfterSwitch).size());
            if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9)
                throw EInstallerUsage("the switch /AFTER= takes a process number");
            for (const char digit : number) result.WaitForProcess = result.WaitForProcess * 10 + static_cast<uint32_t>(digit - '0');
        } else {
            throw EInstallerUsage("unknown argument \"" + item + "\"");
        }
    }
    if (haveCleanup) {
        if (haveSource || haveData || haveUninstall || result.RemoveFile.empty())
            throw EInstallerUsage("/CLEANUP= stands alone");
        result.Mode = TInstallerMode::RemoveUninstaller;
        return result;
    }
    if (haveUninstall) {
        if (haveSource || haveData || result.Target)
            throw EInstallerUsage("/UNINSTALL takes no /SOURCE=, /DATA= or /D=");
        result.Mode = TInstallerMode::Uninstall;
        return result;
    }
    if (!haveSource || result.Source.empty() || !haveData || result.Data.empty())
        throw EInstallerUsage("usage: VXInstall /SOURCE=<package file> /DATA=<archive file> [/S] [/LOG=<file>] [/J=<jobs>] "
                              "[/REBOOTOK] [/LANG=<xx>] [/D=<directory>]\n       VXInstall /UNINSTALL [/S] [/LOG=<file>]");
    return result;
}

} // namespace zki
