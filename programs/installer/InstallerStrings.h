// Every text that the installer's user interface shows, in one table, so
// that the words live in one place and a translation replaces one table.
// A pattern holds %1, %2, ... where FillText puts its values.
#pragma once

#include <initializer_list>
#include <string>

namespace zki {

struct TInstallerStrings {
    const char* WindowTitle;       // the progress window's title; %1 the package name
    const char* TargetLabel;       // before the target directory
    const char* InstallingLabel;   // before the entry being installed
    const char* Preparing;         // in place of an entry name before the first one
    const char* CancelButton;      // the button while installing
    const char* CancellingButton;  // the same button once cancelling is under way
    const char* CloseButton;       // the button once the install has ended
    const char* ConsoleBegin;      // the console's first line; %1 the package name, %2 the target
    const char* InstalledMessage;  // the end of a good install; %1 the package name, %2 the target
    const char* NotEnoughSpace;    // %1 the target, %2 bytes needed, %3 bytes free
    const char* InstalledAtRestart;  // installed, some files at the next start; %1 the name, %2 the target
    const char* CancelledMessage;  // the end of an install the user cancelled; %1 the package name
    const char* FailedMessage;     // the end of a failed install; %1 why
    const char* RemovedMessage;    // the end of a good uninstall; %1 the package name, %2 the directory
    const char* LeftAloneNote;     // after RemovedMessage when the list named outside files; %1 how many
    const char* UninstallFailed;   // the end of a failed uninstall; %1 why
    const char* UninstallTitle;    // the window's title while uninstalling; %1 the package name
    const char* RemovingLabel;     // before the file being removed
    const char* ConsoleUninstallBegin;  // the console's first line of an uninstall; %1 the name, %2 the directory
    const char* UninstallQuestion;  // asked before an uninstall; %1 the package name, %2 the directory
    const char* UserFilesNote;     // after RemovedMessage when files the user made stay; %1 the directory
    const char* UninstallCancelled;  // the user said No to UninstallQuestion; %1 the package name
    const char* FilesInUse;        // the files to replace that programs hold; %1 the files, a line each
    const char* FilesInUseSilent;  // the same, where nobody can answer; %1 the files
};

// The English texts.
extern const TInstallerStrings kInstallerStrings;

// pattern with each %1..%9 replaced by the value of that number (nothing
// when there is no such value) and %% by a single percent sign; any other
// percent sign stays as it is. Values are not searched again.
std::string FillText(const std::string& pattern, std::initializer_list<std::string> values);

} // namespace zki
