// Where an install keeps what it must know later: the list of the files it
// installed, the package record (its manifest), the journal of a change in
// progress, and where it installed. Never in the target directory: the
// installer trusts these files (a journal renames files, a list deletes
// them), so anyone who can write the target could otherwise steer an
// elevated installer. They live in a store outside it instead:
//   - an admin install's in the machine's store (program data), which only
//     administrators can change; a store that others can change is moved
//     aside unread and made anew;
//   - a user install's in the user's own store (local application data).
// One record folder per target, named after the target's path as this
// system compares paths, so that an install, its upgrade and its
// uninstaller find the same one.
#pragma once

#include <optional>
#include <string>

#include "platform/InstallerCalls.h"

namespace zki {

constexpr const char* kInstalledListName = "installed-files.txt";
constexpr const char* kPackageRecordName = "uninstall.ini";
constexpr const char* kLocationRecordName = "location.ini";
constexpr const char* kRegistryRecordName = "registry.ini";

// The files of one install's record folder.
struct TInstallRecord {
    std::string Folder;
    std::string List() const;      // the installed files, an entry name a line
    std::string Package() const;   // the installed package's manifest
    std::string Journal() const;   // the journal of a change in progress
    std::string Location() const;  // the target, whether the installer protected it and made PATH
    std::string Registry() const;  // what the install made in the registry (steps/SystemRecord.h)
};

// What the location file holds. A record written before PathCreated was
// kept reads as false: a PATH value whose making nobody recorded is one the
// uninstaller keeps.
struct TRecordedLocation {
    std::string Target;
    bool Protected = false;    // the installer made the target, or gave it its access list
    bool PathCreated = false;  // the PATH value holding the install's entry did not exist before it
};

// The record folder for target (absolute, in normal form) in the store at
// root; nothing is read or made.
TInstallRecord RecordFor(const std::string& root, const std::string& target);

// The location file's text, and the file read back; nothing when it is
// missing or does not read.
std::string FormatLocation(const TRecordedLocation& location);
std::optional<TRecordedLocation> ReadLocation(const TInstallRecord& record);

// True when the store at root may be trusted: any user store; a machine
// store (machine) only when only administrators can change it. A store
// that is not there is trusted (it holds nothing).
bool IsTrustedStore(TInstallerCalls& calls, const std::string& root, bool machine);

// Makes the store at root and the record folder ready to be written. A
// machine store is made new with the protected access list; one that is
// there but others can change is renamed aside (never read) and made anew.
// Raises EFileSystemError.
void PrepareRecordFolder(TInstallerCalls& calls, const std::string& root, const TInstallRecord& record, bool machine);

}  // namespace zki
