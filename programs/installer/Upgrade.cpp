#include "programs/installer/Upgrade.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Stream.h"

namespace zki {

namespace {

// Where the system's list of installed programs lives, in either hive.
constexpr const char* kUninstallRoot = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// How the log names a version that is not given, or not known.
constexpr const char* kNoVersion = "(no version)";
constexpr const char* kUnknownVersion = "(a version the installer's record does not tell)";

std::string ReadText(const std::string& path)
{
    TFileStream in(path, TFileMode::OpenReadShared);
    std::string text(static_cast<size_t>(in.Size()), '\0');
    if (!text.empty()) in.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
    return text;
}

// The numbers of a version text; empty when it is not one to four dotted
// numbers of up to nine digits.
std::vector<long> VersionNumbers(const std::string& text)
{
    std::vector<long> numbers;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos) return {};
        long number = 0;
        for (const char digit : part) number = number * 10 + (digit - '0');
        numbers.push_back(number);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (numbers.size() > 4) return {};
    return numbers;
}

}  // namespace

TPreviousInstall ReadPreviousInstall(const TInstallRecord& record)
{
    TPreviousInstall previous;
    const std::string list = record.List();
    if (PathKindOf(list) != TPathKind::File) return previous;
    previous.Found = true;
    const std::string text = ReadText(list);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) previous.Files.push_back(line);
        start = end + 1;
    }
    if (PathKindOf(record.Package()) == TPathKind::File) {
        try {
            previous.Manifest = ParseManifest(ReadText(record.Package()));
        } catch (const std::exception&) {
            previous.Manifest.reset();  // a record that does not read tells nothing
        }
    }
    return previous;
}

std::optional<std::string> RegisteredLocation(TInstallerCalls& calls, const TManifest& manifest)
{
    return RegisteredLocationIn(calls, IdOf(manifest), HiveOf(manifest.Privileges));
}

std::optional<std::string> RegisteredLocationIn(TInstallerCalls& calls, const std::string& packageId,
                                                TRegistryHive hive)
{
    std::optional<std::string> location =
        calls.ReadRegistryText(hive, kUninstallRoot + UninstallKeyName(packageId), "InstallLocation");
    if (!location || !IsAbsolutePath(*location)) return std::nullopt;
    return location;
}

int CompareVersions(const std::string& a, const std::string& b)
{
    std::vector<long> x = VersionNumbers(a), y = VersionNumbers(b);
    if (x.empty() || y.empty()) return 0;
    x.resize(4, 0);
    y.resize(4, 0);
    return x < y ? -1 : x > y ? 1 : 0;
}

std::string UpgradeText(const TPreviousInstall& previous, const TManifest& manifest)
{
    const std::string before = previous.Manifest ? previous.Manifest->DisplayVersion : std::string();
    const std::string after = manifest.DisplayVersion;
    if (!before.empty() && before == after) return "repair of " + manifest.Name + " " + after;
    const std::string from = !previous.Manifest ? std::string(kUnknownVersion) : before.empty() ? kNoVersion : before;
    const std::string to = after.empty() ? kNoVersion : after;
    const std::string fromTo = " from " + from + " to " + to;
    if (before.empty() || after.empty()) return "reinstall of " + manifest.Name + fromTo;
    // Versions that compare as equal but are written differently ("1.2.3"
    // over "1.2.3.0"), or that are no dotted numbers, are named both.
    const int order = CompareVersions(before, after);
    if (order < 0) return "upgrade of " + manifest.Name + fromTo;
    if (order > 0) return "downgrade of " + manifest.Name + fromTo;
    return "reinstall of " + manifest.Name + fromTo;
}

TRegistryHive HiveOf(TPrivileges privileges)
{
    return privileges == TPrivileges::Admin ? TRegistryHive::LocalMachine : TRegistryHive::CurrentUser;
}

}  // namespace zki
