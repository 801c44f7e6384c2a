// Every text that the installer's user interface shows, in one table, so
// that the words live in one place and a translation replaces one table.
// A pattern holds %1, %2, ... where FillText puts its values.
#pragma once

#include <initializer_list>
#include <string>

namespace zki {

struct TInstallerStrings {
    const char* WindowTitle;            // the progress window's title; %1 the package name
    const char* TargetLabel;            // before the target directory
    const char* InstallingLabel;        // before the entry being installed
    const char* Preparing;              // in place of an entry name before the first one
    const char* CancelButton;           // the button while installing
    const char* CancellingButton;       // the same button once cancelling is under way
    const char* CloseButton;            // the button once the install has ended
    const char* ConsoleBegin;           // the console's first line; %1 the package name, %2 the target
    const char* InstalledMessage;       // the end of a good install; %1 the package name, %2 the target
    const char* NotEnoughSpace;         // %1 the target, %2 bytes needed, %3 bytes free
    const char* InstalledAtRestart;     // installed, some files at the next start; %1 the name, %2 the target
    const char* InstalledNeedsRestart;  // installed, a prerequisite asked for a restart; %1 the name, %2 the target
    const char* CancelledMessage;       // the end of an install the user cancelled; %1 the package name
    const char* FailedMessage;          // the end of a failed install; %1 why
    const char* RemovedMessage;         // the end of a good uninstall; %1 the package name, %2 the directory
    const char* LeftAloneNote;          // after RemovedMessage when the list named outside files; %1 how many
    const char* UninstallFailed;        // the end of a failed uninstall; %1 why
    const char* UninstallTitle;         // the window's title while uninstalling; %1 the package name
    const char* RemovingLabel;          // before the file being removed
    const char* ConsoleUninstallBegin;  // the console's first line of an uninstall; %1 the name, %2 the directory
    const char* UninstallQuestion;      // asked before an uninstall; %1 the package name, %2 the directory
    const char* UserFilesNote;          // after RemovedMessage when files the user made stay; %1 the directory
    const char* UninstallCancelled;     // the user said No to UninstallQuestion; %1 the package name
    const char* FilesInUse;             // the files to replace that programs hold; %1 the files, a line each
    const char* FilesInUseSilent;       // the same, where nobody can answer; %1 the files

    // The pages before the install. A '&' marks the next letter as the
    // control's Alt+ key ("&&" is a plain ampersand).
    const char* BackButton;     // to the page before
    const char* NextButton;     // to the next page
    const char* InstallButton;  // the folder page's Next: starts the install
    const char* FinishButton;   // the last page's button: closes the window
    const char* YesButton;      // the answers to a question in the window
    const char* NoButton;
    const char* RetryButton;
    const char* WelcomeHeading;          // the welcome page's title line; %1 the package name
    const char* WelcomeText;             // under it: what Setup does and what the buttons do; %1 the package name
    const char* LicenseHeading;          // the licence page's title line
    const char* LicenseIntro;            // above the licence text; %1 the package name
    const char* LicenseAccept;           // the check box that lets the user go on
    const char* FolderHeading;           // the folder page's title line
    const char* FolderIntro;             // above the folder box; %1 the package name
    const char* UpgradeIntro;            // the same when an earlier version is installed there; %1 the package name
    const char* BrowseButton;            // opens the system's folder picker
    const char* BrowseTitle;             // the folder picker's prompt; %1 the package name
    const char* SpaceNeeded;             // %1 a size (SizeBytes..SizeGigabytes)
    const char* SpaceFree;               // %1 a size, or SpaceUnknown
    const char* SpaceUnknown;            // in place of the free size when the drive does not say
    const char* FolderNotAbsolute;       // under the folder box while Install is disabled for this reason
    const char* FolderNoSpace;           // the same, the drive being too full
    const char* SizeBytes;               // %1 a whole number of bytes
    const char* SizeKilobytes;           // %1 a number with one decimal (KB: 1024 bytes)
    const char* SizeMegabytes;           // %1 as above, MB
    const char* SizeGigabytes;           // %1 as above, GB
    const char* DecimalSeparator;        // between a size's whole and its tenth ("." or ",")
    const char* ProgressHeading;         // the progress page's title line; %1 the package name
    const char* FinishHeading;           // the last page's title line after a good install
    const char* FailedHeading;           // the same after a failed or cancelled one
    const char* RunCheckbox;             // the last page's "start it now" box; %1 the package name
    const char* ShortcutsNote;           // the last page's line on the shortcuts made; %1 the Start menu folder
    const char* RunFailed;               // the program could not be started; %1 the program
    const char* UninstallHeading;        // the uninstaller's page title; %1 the package name
    const char* UninstalledHeading;      // the uninstaller's last page title after a good uninstall
    const char* UninstallFailedHeading;  // the same after a failed or declined one
    const char* ScopeHeading;            // the scope page's title line
    const char* ScopeIntro;              // above its two buttons; %1 the package name
    const char* ScopeCurrentUser;        // the button of an install for the user running Setup
    const char* ScopeAllUsers;           // the button of an install for all users (which needs an administrator)
    const char* ComponentsHeading;       // the components page's title line
    const char* ComponentsIntro;         // above its boxes; %1 the package name
    const char* TasksHeading;            // the tasks page's title line
    const char* TasksIntro;              // above its boxes; %1 the package name

    // What an install does besides copying files.
    const char* WindowsTooOld;           // %1 the package name, %2 the oldest Windows it supports, %3 this one
    const char* WindowsTooNew;           // %1 the package name, %2 the newest Windows it supports, %3 this one
    const char* PrerequisiteProgress;    // the progress line while a prerequisite runs; %1 its description
    const char* PrerequisiteFailed;      // a prerequisite ended with a code it may not; %1 its description, %2 the code
    const char* PrerequisiteNotStarted;  // a prerequisite could not be started; %1 its description, %2 why
    const char* ActionFailedNote;        // after RemovedMessage: a program run before the removal failed; %1 it, %2 why
    // The files in use and the programs that hold them, which Setup can
    // close (and start again); %1 the files, a line each, %2 the programs.
    const char* FilesInUseClose;
    const char* CloseProgramsButton;  // the answer that closes those programs and goes on

    // Another run of the installer, of this package, holds its lock; %1 the package name.
    const char* AnotherInstallRunning;
    // A newer version of the package is installed: the refusal, and the
    // question a user at the window answers (Yes installs the older one);
    // %1 the package name, %2 the version installed, %3 this package's.
    const char* NewerInstalled;
    const char* DowngradeQuestion;
    // /? and /HELP: the line above the switches (which stay as typed) and
    // the one above the exit codes.
    const char* HelpHeading;
    const char* HelpExitCodes;
    // /EXTRACT=: the payload's files written into a folder, nothing installed.
    const char* ConsoleExtractBegin;   // the console's first line; %1 the package name, %2 the folder
    const char* ExtractingLabel;       // before the entry being written
    const char* ExtractHeading;        // the progress page's title line; %1 the package name
    const char* ExtractedMessage;      // the end of a good extraction; %1 the package name, %2 the folder
    const char* ExtractedHeading;      // the last page's title line after a good extraction
    const char* ExtractFailedHeading;  // the same after a failed or cancelled one
    const char* ExtractCancelled;      // %1 the package name, %2 the folder (left as it was)
    const char* ExtractFailed;         // the end of a failed extraction; %1 why
};

// The English texts.
extern const TInstallerStrings kInstallerStrings;

// The table of a language, by its two-letter ISO 639 code: "en", "de",
// "fr", "es", "ja" and "zh" (Simplified Chinese). Letters are folded and a
// region after '-' or '_' ("zh-CN", "de_AT") is ignored. Nothing for a
// language without a table.
const TInstallerStrings* FindInstallerStrings(const std::string& languageCode);

// The codes of the languages that have a table, as a list for messages:
// "en, de, ...".
std::string InstallerLanguageList();

// The table for languageCode, English when there is none.
const TInstallerStrings& InstallerStringsFor(const std::string& languageCode);

// pattern with each %1..%9 replaced by the value of that number (nothing
// when there is no such value) and %% by a single percent sign; any other
// percent sign stays as it is. Values are not searched again.
std::string FillText(const std::string& pattern, std::initializer_list<std::string> values);

}  // namespace zki
