// setup.exe /EXTRACT=DIR: the payload's files written into a folder, with
// the run's own rights, and nothing else done.
//
// Every component's files go in, keeping their folders; the prerequisites'
// programs do not (they are packed to be run, never installed). Nothing is
// run, registered or recorded: no prerequisite, no action, no record, no
// journal, no uninstaller, no elevation prompt (an admin package's launcher
// is elevated by its manifest; the run then still writes only into DIR).
// The files are staged and verified beside their places as an install
// stages them (Payload.h), and renamed into place only when every one is
// good: a damaged payload or a cancel leaves DIR as it was, and the folders
// the run made for it go again. A link at DIR or inside it is not followed.
#pragma once

#include <string>
#include <vector>

#include "package/Manifest.h"
#include "programs/installer/InstallLog.h"
#include "programs/installer/Installer.h"

namespace zki {

// What an extraction wrote.
struct TExtractReport {
    std::string Folder;                // DIR, in normal form
    std::vector<std::string> Files;    // entry names written, in archive order
    std::vector<std::string> LeftOut;  // entry names not written (the prerequisites' programs)
};

// Writes the files of the package arguments.Source names, as manifest (its
// archive 1's) describes them, into folder (absolute, normal form), showing
// the progress on ui. Raises EInstallCancelled when ui's Cancel was pressed,
// EDiskFull, EFilesInUse (files of the folder that running programs
// hold), EInstallError (a damaged entry, a
// name that would leave the folder, a link) and the system's errors; on
// every failure the folder is as it was.
TExtractReport ExtractPayload(const TInstallerArguments& arguments, const TManifest& manifest,
                              const std::string& folder, const TInstallerEnvironment& environment, TInstallUi& ui,
                              TInstallLog& log, const TInstallerStrings& strings);

}  // namespace zki
