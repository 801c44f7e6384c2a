// The Windows versions a package supports (MinWindows, MaxWindows in its
// manifest), checked against the version the system reports before an
// install writes anything or asks for administrator rights.
//
// A bound is "MAJOR.MINOR" or "MAJOR.MINOR.BUILD". A bound without a build
// stands for every build of that version: "10.0" as a minimum lets in
// 10.0.10240 and later, as a maximum 10.0.22631 and earlier (Windows 11
// still reports 10.0). A bound with a build is exact to the build.
#pragma once

#include <optional>
#include <string>

#include "package/Manifest.h"
#include "platform/Exception.h"
#include "platform/InstallerCalls.h"
#include "programs/installer/InstallLog.h"
#include "programs/installer/Installer.h"
#include "programs/installer/InstallerStrings.h"

namespace zki {

// This system's Windows is outside what the package supports; the message
// (in the user's language) names the version needed and the one found.
class EWindowsVersionRefused : public EInstallRefused {
public:
    explicit EWindowsVersionRefused(std::string message)
            : EInstallRefused(std::move(message), kInstallWindowsUnsupported)
    {
    }
};

// A bound as the manifest gives it.
struct TWindowsBound {
    TWindowsVersion Version;
    bool HasBuild = false;  // "10.0.22000"; without: every build of 10.0
};

// Reads "MAJOR.MINOR" or "MAJOR.MINOR.BUILD" as the manifest does
// (ParseWindowsVersion), remembering whether it names a build. Raises
// EInvalidManifest naming what (the manifest key) and text.
TWindowsBound ParseWindowsBound(const std::string& text, const char* what);

// "10.0.19045", or "10.0" for a bound without a build.
std::string WindowsVersionText(const TWindowsVersion& version, bool withBuild = true);

// Raises EWindowsVersionRefused when the version calls reports lies below
// manifest.MinWindows or above manifest.MaxWindows (texts from strings;
// the package named by manifest.Name). A system that reports no version
// (not Windows) is not checked: a log line says so. Raises
// EInvalidManifest for a bound that does not read.
void CheckWindowsVersion(const TManifest& manifest, TInstallerCalls& calls, TInstallLog& log,
                         const TInstallerStrings& strings);

}  // namespace zki
