// The publisher's actions (Actions.h): one runner for both times, which
// says what went wrong; the install raises it, the uninstall collects it.
#include "programs/installer/steps/Actions.h"

#include <memory>
#include <optional>

#include "package/SafeExtract.h"
#include "programs/installer/Placeholders.h"
#include "programs/installer/steps/Prerequisites.h"

namespace zki {

namespace {

// Runs action of a package installed in target; nothing when it ended
// with one of its success codes, else what went wrong. Raises for a file
// outside the target and for arguments that do not expand.
std::optional<std::string> RunAction(const TActionSpec& action, const std::string& target,
                                     const TInstallerEnvironment& environment, TInstallLog& log)
{
    // The file is named as an entry is: checked the same way, so that it
    // stays below the target and never goes through a link.
    const std::string program = TSafeExtractor(target, TLinkPolicy::Refuse).Destination(action.File);
    // {tmp} only where asked for: most actions need no folder of their own.
    std::unique_ptr<TProgramRunFolder> folder;
    if (action.Arguments.find("{tmp}") != std::string::npos) folder = std::make_unique<TProgramRunFolder>(environment);
    const std::string parameters = ExpandPlaceholders(
        action.Arguments, {target, folder ? folder->Path() : std::string(), environment.Lookup}, TVariables::Expand);
    log.Line("running " + program + (parameters.empty() ? "" : " " + parameters));
    const TProcessRun ran = environment.Calls->RunAndWait(program, parameters, target, action.Hidden);
    if (!ran.Started) {
        const std::string why = "could not be started" + (ran.Failure.Reason.empty() ? "" : ": " + ran.Failure.Reason);
        log.Line(program + " " + why);
        return why;
    }
    log.Line(program + " ended with code " + ExitCodeText(ran.ExitCode));
    if (IsSuccessCode(ran.ExitCode, action.SuccessCodes)) return std::nullopt;
    return "code " + ExitCodeText(ran.ExitCode);
}

}  // namespace

void RunAfterInstallActions(const TManifest& manifest, const std::string& target,
                            const TInstallerEnvironment& environment, TInstallLog& log)
{
    for (const TActionSpec& action : manifest.Actions) {
        if (action.Time != TActionTime::AfterInstall || !IsChosen(manifest, action.When)) continue;
        if (const std::optional<std::string> why = RunAction(action, target, environment, log))
            throw EInstallError("the package's program " + action.File + " failed (" + *why + ")");
    }
}

std::vector<TActionFailure> RunBeforeUninstallActions(const TManifest& manifest, const std::string& target,
                                                      const TInstallerEnvironment& environment, TInstallLog& log)
{
    std::vector<TActionFailure> failures;
    for (const TActionSpec& action : manifest.Actions) {
        if (action.Time != TActionTime::BeforeUninstall || !IsChosen(manifest, action.When)) continue;
        std::optional<std::string> why;
        try {
            why = RunAction(action, target, environment, log);
        } catch (const std::exception& error) {
            why = error.what();
        }
        if (why) {
            log.Line("the package's program " + action.File + " failed (" + *why + "); the removal goes on");
            failures.push_back({action.File, *why});
        }
    }
    return failures;
}

}  // namespace zki
