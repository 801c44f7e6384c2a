// The Windows version check (WindowsVersion.h): a bound read once, the
// system's version compared with it part by part, a bound without a build
// compared on its major and minor parts alone.
#include "programs/installer/WindowsVersion.h"

#include <cstdint>
#include <tuple>
#include <vector>

namespace zki {

namespace {

constexpr uint64_t kVersionPartMax = 0x7FFFFFFF;

// The number of text from at up to the next '.' or the end; moves at past
// it. Nothing for an empty or non-decimal part or one above kVersionPartMax.
std::optional<uint32_t> TakePart(const std::string& text, size_t& at)
{
    uint64_t value = 0;
    const size_t start = at;
    for (; at < text.size() && text[at] != '.'; ++at) {
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(text[at] - '0');
        if (value > kVersionPartMax) return std::nullopt;
    }
    if (at == start) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// -1, 0 or 1 as found is below, within or above bound.
int Compare(const TWindowsVersion& found, const TWindowsBound& bound)
{
    const auto a = std::make_tuple(found.Major, found.Minor, bound.HasBuild ? found.Build : 0u);
    const auto b = std::make_tuple(bound.Version.Major, bound.Version.Minor, bound.HasBuild ? bound.Version.Build : 0u);
    return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace

TWindowsBound ParseWindowsBound(const std::string& text, const char* what)
{
    const auto refuse = [&] {
        return EWindowsVersionText(std::string(what) + "=" + text +
                                   ": a Windows version is MAJOR.MINOR or MAJOR.MINOR.BUILD (such as 10.0 or "
                                   "10.0.22000)");
    };
    std::vector<uint32_t> parts;
    for (size_t at = 0;; ++at) {
        const std::optional<uint32_t> part = TakePart(text, at);
        if (!part) throw refuse();
        parts.push_back(*part);
        if (at == text.size()) break;
        if (parts.size() == 3) throw refuse();
    }
    if (parts.size() < 2) throw refuse();
    TWindowsBound bound;
    bound.Version = {parts[0], parts[1], parts.size() == 3 ? parts[2] : 0u};
    bound.HasBuild = parts.size() == 3;
    return bound;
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
