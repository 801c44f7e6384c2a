// Starting a program through the elevation prompt, and the folders of a
// run's own for the programs it starts.
#include "programs/installer/Elevation.h"

#include <cstdio>

#include "platform/CommandLine.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"

namespace zki {

namespace {

// Joins args with single spaces, each quoted by QuoteArgument, into the one parameter string
// RunElevated takes; an empty list gives an empty string.
std::string QuotedArguments(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args) text += (text.empty() ? "" : " ") + QuoteArgument(arg);
    return text;
}

}  // namespace

int RunElevatedAgain(const std::string& program, const std::vector<std::string>& args,
                     const TInstallerEnvironment& environment, TInstallLog& log)
{
    log.Line("starting " + program + " again with administrator rights");
    const TProcessRun run = environment.Calls->RunElevated(program, QuotedArguments(args));
    if (!run.Started) {
        // Only the cancellation code counts as a decline and returns kInstallElevationDeclined;
        // any other start failure throws with the system's reason.
        if (run.Failure.Code == kErrorCancelled) {
            log.Line("the user declined the elevation prompt");
            return kInstallElevationDeclined;
        }
        throw EInstallError("cannot start \"" + program + "\" with administrator rights: " + run.Failure.Reason);
    }
    return static_cast<int>(run.ExitCode);
}

std::string MakeRunFolder(const TInstallerEnvironment& environment)
{
    constexpr int kAttempts = 16;  // names taken by others, each a fresh random one
    const bool elevated = environment.Calls->IsElevated();
    // An elevated run uses ElevatedTemp with the protected access list, any other run UserTemp
    // with the access inherited from it.
    const std::string& parent = elevated ? environment.ElevatedTemp : environment.UserTemp;
    if (parent.empty()) throw EInstallError("this system names no folder for the installer's temporary files");
    std::string reason;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        char name[32];
        // %016llx pads the random value to 16 hex digits, so a value of 255 gives
        // ZKI00000000000000ff.
        std::snprintf(name, sizeof(name), "ZKI%016llx", static_cast<unsigned long long>(SystemRandom()));
        const std::string folder = JoinPath(parent, name);
        // A name that is already taken makes CreateNewFolder fail, so the next attempt draws a new
        // one; reason keeps the last failure for the message after all 16 attempts.
        if (environment.Calls->CreateNewFolder(folder, elevated ? TFolderAccess::Protected : TFolderAccess::Inherited,
                                               reason))
            return folder;
    }
    throw EInstallError("cannot create a folder of its own in " + parent + ": " + reason);
}

}  // namespace zki
