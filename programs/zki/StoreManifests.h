// What package managers read to install a built package: winget's
// multi-file manifest (a version file, an installer file and the default
// locale's file) and a Chocolatey package source (a .nuspec and the
// install and uninstall scripts). Everything comes from the package file
// itself: its installer manifest (name, version, publisher, the listings'
// keys, the privileges), its launcher's machine, and the SHA-256 of its
// bytes as they are (after signing). The switches and exit codes are
// SetupCommandLine.h's, so the files and the installer agree.
#pragma once

#include <string>
#include <vector>

#include "package/Manifest.h"
#include "platform/Exception.h"

namespace zki {

// The winget manifest schema the files follow.
constexpr const char* kWingetManifestVersion = "1.10.0";

// A package that a package manager's files cannot describe, or a URL they
// cannot take; the message says what is missing and where to give it.
class EStoreManifestError : public Exception {
public:
    using Exception::Exception;
};

// What the files are made of.
struct TStorePackage {
    TManifest Manifest;
    std::string Architecture;  // "x86" or "x64": the launcher's machine
    std::string Sha256;        // of the package file, 64 upper-case hex digits
    std::string Url;           // where users download the package file
};

// One file to write: Path relative to the output folder, '/' between its parts.
struct TStoreFile {
    std::string Path;
    std::string Text;
};

// Reads the package at path: its installer manifest, the launcher's
// machine and the file's hash. Raises EStoreManifestError for a package
// whose launcher is not a Windows image of a known machine, EPackageError
// for a file that is not a package, EInvalidManifest for a manifest that
// does not read.
TStorePackage ReadStorePackage(const std::string& path, const std::string& url);

// The identifier in winget's repository: the manifest's WingetId, else
// "Company.Name" with what an identifier's part cannot hold (whitespace,
// '.', \ / : * ? " < > |, control characters) left out. Raises
// EStoreManifestError when that does not make an identifier (an empty part,
// a part over 32 characters), naming "winget-id" as the way out.
std::string WingetIdOf(const TManifest& manifest);

// The Chocolatey package id: the name in lower case, spaces as '-', only
// a-z, 0-9, '.', '-' and '_' kept. Raises EStoreManifestError when nothing
// is left.
std::string ChocoIdOf(const TManifest& manifest);

// The three winget files: <id>.yaml, <id>.installer.yaml and
// <id>.locale.en-US.yaml. Raises EStoreManifestError naming everything
// missing that winget requires (version, publisher, licence name) and for
// a URL that is not https://.
std::vector<TStoreFile> WingetFiles(const TStorePackage& package);

// <id>.nuspec, tools/chocolateyinstall.ps1 and tools/chocolateyuninstall.ps1.
// Raises EStoreManifestError naming a missing version or publisher and for
// a URL that is not https://; EStoreTextError for a text XML cannot carry.
std::vector<TStoreFile> ChocoFiles(const TStorePackage& package);

// Writes files below directory (made when missing): each under a temporary
// name first, then all renamed, so that a failure leaves none of them
// behind. Raises EStoreManifestError naming the file that failed.
void WriteStoreFiles(const std::string& directory, const std::vector<TStoreFile>& files);

}  // namespace zki
