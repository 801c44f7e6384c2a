/*
 * Reads what an earlier install left behind and describes the new install in relation to it.
 * ReadPreviousInstall takes the record's file list and its stored manifest. RegisteredLocationIn
 * reads the InstallLocation value from the system's list of installed programs in a chosen hive,
 * and RegisteredLocation picks that hive from the manifest through HiveOf. UpgradeText compares
 * the earlier and new display versions and names the install a repair, upgrade, downgrade or
 * reinstall.
 */
#include "programs/installer/Upgrade.h"

#include <algorithm>

#include "package/DisplayVersion.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Stream.h"

namespace zki {

namespace {

// Where the system's list of installed programs lives, in either hive.
constexpr const char* kUninstallRoot = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// How the log names a version that is not given, or not known.
constexpr const char* kNoVersion = "(no version)";
// This text stands in for the earlier version when the record has no manifest that can be read.
constexpr const char* kUnknownVersion = "(a version the installer's record does not tell)";

// Reads a whole file as bytes, without line conversion. The read is skipped for an empty file, so
// a zero-length file gives an empty string.
std::string ReadText(const std::string& path)
{
    TFileStream in(path, TFileMode::OpenReadShared);
    std::string text(static_cast<size_t>(in.Size()), '\0');
    if (!text.empty()) in.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
    return text;
}

}  // namespace

TPreviousInstall ReadPreviousInstall(const TInstallRecord& record)
{
    TPreviousInstall previous;
    const std::string list = record.List();
    // When there is no list file, Found stays false and Files stays empty.
    if (PathKindOf(list) != TPathKind::File) return previous;
    previous.Found = true;
    const std::string text = ReadText(list);
    // Splits the text on '\n', drops a trailing '\r' and skips blank lines. For example,
    // "a\r\n\r\nb" gives "a" and "b". When end is at the end of the text, start = end + 1 goes
    // past it and the loop stops.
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
    // A value that is missing or not absolute counts as no registration at all.
    if (!location || !IsAbsolutePath(*location)) return std::nullopt;
    return location;
}

std::string UpgradeText(const TPreviousInstall& previous, const TManifest& manifest)
{
    const std::string before = previous.Manifest ? previous.Manifest->DisplayVersion : std::string();
    const std::string after = manifest.DisplayVersion;
    // An identical, non-empty version on both sides is a repair: "1.2" over "1.2" gives "repair of
    // <name> 1.2".
    if (!before.empty() && before == after) return "repair of " + manifest.Name + " " + after;
    // A record with no manifest reports an unknown version, while a manifest that has no version
    // reports "(no version)".
    const std::string from = !previous.Manifest ? std::string(kUnknownVersion) : before.empty() ? kNoVersion : before;
    const std::string to = after.empty() ? kNoVersion : after;
    const std::string fromTo = " from " + from + " to " + to;
    // When either version is missing, nothing can be compared, so the install is always called a
    // reinstall.
    if (before.empty() || after.empty()) return "reinstall of " + manifest.Name + fromTo;
    // Versions that compare as equal but are written differently ("1.2.3"
    // over "1.2.3.0") are named both.
    const int order = CompareDisplayVersions(before, after);
    if (order < 0) return "upgrade of " + manifest.Name + fromTo;
    if (order > 0) return "downgrade of " + manifest.Name + fromTo;
    return "reinstall of " + manifest.Name + fromTo;
}

TRegistryHive HiveOf(TPrivileges privileges)
{
    // Only Admin maps to LocalMachine. User and Choose both map to CurrentUser.
    return privileges == TPrivileges::Admin ? TRegistryHive::LocalMachine : TRegistryHive::CurrentUser;
}

}  // namespace zki
