/*
 * Holds the installer's texts: an English table whose patterns carry %1 to %9 placeholders, and a
 * list that maps language codes to translated tables. A lookup reduces a code such as "de-AT" to
 * its lowercase first part and falls back to English when nothing matches. FillText puts values
 * into a pattern's placeholders, and InstallerLanguageList gives the help its list of codes.
 */
#include "programs/installer/InstallerStrings.h"

#include <vector>

#include "programs/installer/strings/Languages.h"

namespace zki {

// The English texts, which are also the fallback for any unknown language. Designated initializers
// have to follow the member order of TInstallerStrings. Each %N is filled by FillText from the Nth
// value given, so a translation may move a placeholder but must keep its number.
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
    .InstalledNeedsRestart = "%1 has been installed in %2. Restart Windows to finish.",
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
    .BackButton = "< &Back",
    .NextButton = "&Next >",
    .InstallButton = "&Install",
    .FinishButton = "&Finish",
    .YesButton = "&Yes",
    .NoButton = "&No",
    .RetryButton = "&Retry",
    .WelcomeHeading = "Welcome to the %1 Setup",
    .WelcomeText = "Setup will install %1 on this computer.\n\nClick Next to continue, or Cancel to leave Setup "
                   "without installing anything.",
    .LicenseHeading = "License Agreement",
    .LicenseIntro = "Please read the license terms of %1 before you install it.",
    .LicenseAccept = "I &accept the terms of the license agreement",
    .FolderHeading = "Installation Folder",
    .FolderIntro = "%1 will be installed in the following folder. To choose another folder, click Browse.",
    .UpgradeIntro = "An earlier version of %1 is installed in this folder. It will be updated there.",
    .BrowseButton = "B&rowse\u2026",
    .BrowseTitle = "Choose the folder to install %1 in:",
    .SpaceNeeded = "Space required: %1",
    .SpaceFree = "Space available: %1",
    .SpaceUnknown = "unknown",
    .FolderNotAbsolute = "Enter the full path of a folder, such as C:\\Programs\\Example.",
    .FolderNoSpace = "There is not enough free space on this drive.",
    .SizeBytes = "%1 bytes",
    .SizeKilobytes = "%1 KB",
    .SizeMegabytes = "%1 MB",
    .SizeGigabytes = "%1 GB",
    .DecimalSeparator = ".",
    .ProgressHeading = "Installing %1",
    .FinishHeading = "Installation Complete",
    .FailedHeading = "Installation Not Completed",
    .RunCheckbox = "&Run %1",
    .ShortcutsNote = "Shortcuts are in the Start menu under %1.",
    .RunFailed = "%1 could not be started.",
    .UninstallHeading = "Uninstalling %1",
    .UninstalledHeading = "Uninstall Complete",
    .UninstallFailedHeading = "Uninstall Not Completed",
    .ScopeHeading = "Installation Scope",
    .ScopeIntro = "Choose for whom %1 is installed.",
    .ScopeCurrentUser = "Install for &me only",
    .ScopeAllUsers = "Install for &all users (administrator rights)",
    .ComponentsHeading = "Components",
    .ComponentsIntro = "Check the parts of %1 to install.",
    .TasksHeading = "Additional Tasks",
    .TasksIntro = "Choose what Setup does besides copying the files of %1.",
    .WindowsTooOld = "%1 needs Windows %2 or later; this computer has Windows %3. Nothing was changed.",
    .WindowsTooNew = "%1 supports Windows up to %2; this computer has Windows %3. Nothing was changed.",
    .PrerequisiteProgress = "Installing %1\u2026",
    .PrerequisiteFailed = "%1, which this package needs, ended with code %2; nothing was installed",
    .PrerequisiteNotStarted = "%1, which this package needs, could not be started (%2); nothing was installed",
    .ActionFailedNote = " %1, run before the removal, failed (%2); the removal went on.",
    .FilesInUseClose =
        "These files are in use by another program, so they cannot be replaced now:\n%1\nSetup can close the programs "
        "%2 and start them again afterwards. Or close them yourself, then choose Retry. Cancel changes nothing.",
    .CloseProgramsButton = "&Close them and go on",
    .AnotherInstallRunning =
        "Another installation of %1 is running. Wait for it to finish, then try again. Nothing was changed.",
    .NewerInstalled = "%1 %2 is installed, which is newer than this package's version %3. Nothing was changed (start "
                      "the package with /ALLOWDOWNGRADE to install the older version).",
    .DowngradeQuestion =
        "%1 %2 is installed, which is newer than this package's version %3.\n\nReplace it with the older version %3?",
    .HelpHeading = "Setup accepts these switches:",
    .HelpExitCodes = "Exit codes:",
    .ConsoleExtractBegin = "Extracting \"%1\" into %2",
    .ExtractingLabel = "Extracting:",
    .ExtractHeading = "Extracting %1",
    .ExtractedMessage = "The files of %1 have been extracted to %2. Nothing was installed.",
    .ExtractedHeading = "Extraction complete",
    .ExtractFailedHeading = "Extraction not complete",
    .ExtractCancelled = "The extraction of %1 was cancelled. %2 is as it was.",
    .ExtractFailed = "Extraction failed: %1",
};

namespace {

// Pairs a language code with its table. Codes are lowercase because the lookup folds the requested
// code to lowercase before comparing.
struct TLanguage {
    const char* Code;
    const TInstallerStrings* Strings;
};

// The order here is the order of the help's language list, "en, de, fr, es, ja, zh". English
// points to the same table as the fallback.
const TLanguage kLanguages[] = {
    {"en", &kInstallerStrings},   {"de", &kInstallerStringsDe}, {"fr", &kInstallerStringsFr},
    {"es", &kInstallerStringsEs}, {"ja", &kInstallerStringsJa}, {"zh", &kInstallerStringsZh},
};

}  // namespace

const TInstallerStrings* FindInstallerStrings(const std::string& languageCode)
{
    // Keeps only the part before the first '-' or '_': "de-AT" becomes "de" and "zh_CN" becomes
    // "zh". A code without a separator is kept whole, so "deu" stays "deu" and matches no entry.
    std::string code = languageCode.substr(0, languageCode.find_first_of("-_"));
    // Folds ASCII letters only, so "EN" finds "en".
    for (char& c : code) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const TLanguage& language : kLanguages) {
        if (code == language.Code) return language.Strings;
    }
    // Reached for an empty or unknown code; InstallerStringsFor turns this into English.
    return nullptr;
}

std::string InstallerLanguageList()
{
    std::string list;
    // Joins the codes with ", ", with no separator before the first.
    for (const TLanguage& language : kLanguages) list += (list.empty() ? "" : ", ") + std::string(language.Code);
    return list;
}

const TInstallerStrings& InstallerStringsFor(const std::string& languageCode)
{
    const TInstallerStrings* strings = FindInstallerStrings(languageCode);
    // Never returns null: an unknown or empty code gives the English table.
    return strings ? *strings : kInstallerStrings;
}

// Copies the pattern, turning "%%" into '%' and "%N" (N from 1 to 9) into the Nth value. A '%'
// before any other character, or at the end, is copied as it is. Only one digit is read, so "%10"
// gives the first value followed by '0'. With "%1 Setup" and {"Foo"} the result is "Foo Setup".
// Inserted values are not scanned again, so a '%' inside a value stays literal.
std::string FillText(const std::string& pattern, std::initializer_list<std::string> values)
{
    const std::vector<std::string> value(values);
    std::string text;
    text.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        // At the pattern's end next is '\0', which matches neither case, so a trailing '%' is
        // copied.
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (pattern[i] == '%' && next == '%') {
            text += '%';
            ++i;
        } else if (pattern[i] == '%' && next >= '1' && next <= '9') {
            const size_t index = static_cast<size_t>(next - '1');
            // A placeholder with no value, such as %3 with two values, is dropped along with its
            // digit.
            if (index < value.size()) text += value[index];
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

}  // namespace zki
