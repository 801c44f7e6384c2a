#include "programs/installer/InstallerStrings.h"

#include <vector>

namespace zki {

const TInstallerStrings kInstallerStrings = {
    .WindowTitle = "%1 Setup",
    .TargetLabel = "Destination:",
    .InstallingLabel = "Installing:",
    .Preparing = "Preparing\u2026",
    .CancelButton = "Cancel",
    .CancellingButton = "Cancelling\u2026",
    .CloseButton = "Close",
    .ConsoleBegin = "Installing \"%1\" into %2",
    .InstalledMessage = "%1 has been installed in %2.",
    .NotEnoughSpace = "not enough space for %1: the files need %2 bytes and %3 bytes are free; nothing was changed",
    .InstalledAtRestart = "%1 has been installed in %2. Some of its files were in use: restart Windows to finish.",
    .CancelledMessage = "The installation of %1 was cancelled. Nothing was installed.",
    .FailedMessage = "Installation failed: %1",
    .RemovedMessage = "%1 has been removed from %2.",
    .LeftAloneNote = " %1 listed names outside the directory were left alone.",
    .UninstallFailed = "Uninstall failed: %1",
    .UninstallTitle = "%1 Uninstall",
    .RemovingLabel = "Removing:",
    .ConsoleUninstallBegin = "Removing \"%1\" from %2",
    .UninstallQuestion = "Remove %1 and all of its files from %2?",
    .UserFilesNote = " Files that were not installed stay in %1.",
    .UninstallCancelled = "%1 was not removed.",
    .FilesInUse = "These files are in use by another program, so they cannot be replaced now:\n%1\n"
                  "Close the programs that use them, then choose Retry. Cancel changes nothing.",
    .FilesInUseSilent = "files in use by another program, nothing was changed:\n%1",
};

std::string FillText(const std::string& pattern, std::initializer_list<std::string> values)
{
    const std::vector<std::string> value(values);
    std::string text;
    text.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (pattern[i] == '%' && next == '%') {
            text += '%';
            ++i;
        } else if (pattern[i] == '%' && next >= '1' && next <= '9') {
            const size_t index = static_cast<size_t>(next - '1');
            if (index < value.size()) text += value[index];
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

} // namespace zki
