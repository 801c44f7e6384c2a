// The Windows version check (WindowsVersion.h): a bound read as the
// manifest reads it, the system's version compared with it part by part, a
// bound without a build compared on its major and minor parts alone.
#include "programs/installer/WindowsVersion.h"

#include <algorithm>

namespace zki {

namespace {

// -1, 0 or 1 as found is below, within or above bound.
int Compare(const TWindowsVersion& found, const TWindowsBound& bound)
{
    TWindowsVersion compared = found;
    if (!bound.HasBuild) compared.Build = 0;  // every build of the version
    return CompareWindowsVersions(compared, bound.Version);
}

}  // namespace

TWindowsBound ParseWindowsBound(const std::string& text, const char* what)
{
    return {ParseWindowsVersion(text, what), std::count(text.begin(), text.end(), '.') == 2};
}

std::string WindowsVersionText(const TWindowsVersion& version, bool withBuild)
{
    std::string text = std::to_string(version.Major) + "." + std::to_string(version.Minor);
    if (withBuild) text += "." + std::to_string(version.Build);
    return text;
}

void CheckWindowsVersion(const TManifest& manifest, TInstallerCalls& calls, TInstallLog& log,
                         const TInstallerStrings& strings)
{
    if (manifest.MinWindows.empty() && manifest.MaxWindows.empty()) return;
    // Both bounds are read first, so that a package with a bad one is
    // refused everywhere, not only where its other bound is passed.
    std::optional<TWindowsBound> min, max;
    if (!manifest.MinWindows.empty()) min = ParseWindowsBound(manifest.MinWindows, "MinWindows");
    if (!manifest.MaxWindows.empty()) max = ParseWindowsBound(manifest.MaxWindows, "MaxWindows");
    const std::optional<TWindowsVersion> found = calls.WindowsVersion();
    if (!found) {
        log.Line("this system reports no Windows version: the package's Windows versions are not checked");
        return;
    }
    const std::string foundText = WindowsVersionText(*found);
    if (min && Compare(*found, *min) < 0) {
        throw EWindowsVersionRefused(FillText(
            strings.WindowsTooOld, {manifest.Name, WindowsVersionText(min->Version, min->HasBuild), foundText}));
    }
    if (max && Compare(*found, *max) > 0) {
        throw EWindowsVersionRefused(FillText(
            strings.WindowsTooNew, {manifest.Name, WindowsVersionText(max->Version, max->HasBuild), foundText}));
    }
    log.Line("Windows " + foundText + " is one the package supports");
}

}  // namespace zki
