// The files are written as text by hand, field by field, in the order the
// package managers' own documentation shows them, so that a reviewer reads
// them top to bottom; every text that comes from the publisher goes
// through StoreText.h's quoting. The winget installer file gives each
// installer entry its complete switches (a "choose" package has one entry
// per scope, told apart by /CURRENTUSER or /ALLUSERS) and names every exit
// code of SetupCommandLine.h that a package manager can act on; code 1
// (anything else) is left to winget's own "failed".
#include "programs/zki/StoreManifests.h"

#include <cctype>
#include <filesystem>
#include <memory>
#include <sstream>

#include "instcompress/lzma/SolidLzma.h"
#include "package/ArchiveStreams.h"
#include "package/PackageFile.h"
#include "package/PeHeaders.h"
#include "package/SafeExtract.h"
#include "package/SetupCommandLine.h"
#include "package/Sha256.h"
#include "platform/Paths.h"
#include "platform/Stream.h"
#include "platform/Strings.h"
#include "programs/zki/CommandSupport.h"
#include "programs/zki/StoreText.h"
#include "programs/zki/ZkiConfig.h"

namespace zki {

namespace fs = std::filesystem;

namespace {

// The one locale the files are written for: it names the locale file and is the DefaultLocale the
// version file points to.
constexpr const char* kWingetLocale = "en-US";
constexpr size_t kUrlMaxSize = 2048;  // what winget's manifests take

// An exit code and what winget is told it means.
struct TReturnCode {
    int Code;
    const char* Response;
};

// Each code becomes an ExpectedReturnCodes entry, in this order; declined elevation and
// cancellation both map to cancelledByUser.
constexpr TReturnCode kReturnCodes[] = {
    {kInstallUsageError, "invalidParameter"},
    {kInstallFilesInUse, "packageInUse"},
    {kInstallDiskFull, "diskFull"},
    {kInstallElevationDeclined, "cancelledByUser"},
    {kInstallCancelled, "cancelledByUser"},
    {kInstallAlreadyRunning, "installInProgress"},
    {kInstallWindowsUnsupported, "systemNotSupported"},
    {kInstallNewerInstalled, "downgrade"},
    {kInstallRestartNeeded, "rebootRequiredToFinish"},
};

// One installer entry: the scope it installs for and the switch that picks it.
struct TWingetInstaller {
    const char* Scope;        // "user" or "machine"
    const char* Elevation;    // winget's ElevationRequirement
    const char* ScopeSwitch;  // nullptr: the package's privileges are fixed
};

// A package with fixed privileges gets one installer entry; a Choose package gets two, user first,
// each with the switch that forces its scope. The trailing return is reached only for a value
// outside the three enumerators.
std::vector<TWingetInstaller> InstallersOf(TPrivileges privileges)
{
    switch (privileges) {
    case TPrivileges::User: return {{"user", "elevationProhibited", nullptr}};
    case TPrivileges::Admin: return {{"machine", "elevatesSelf", nullptr}};
    case TPrivileges::Choose:
        return {{"user", "elevationProhibited", kCurrentUserSwitch}, {"machine", "elevatesSelf", kAllUsersSwitch}};
    }
    return {};
}

bool IsWingetIdCharacter(unsigned char c)
{
    return c >= 0x20 && !std::isspace(c) && std::string_view(".\\/:*?\"<>|").find(char(c)) == std::string_view::npos;
}

// Bytes that cannot stand in an identifier are dropped rather than replaced: "My App, Inc." gives
// "MyApp,Inc", since the comma is allowed.
std::string WingetIdPart(const std::string& text)
{
    std::string part;
    for (const char c : text) {
        if (IsWingetIdCharacter(static_cast<unsigned char>(c))) part += c;
    }
    return part;
}

void CheckDownloadUrl(const std::string& url)
{
    const bool https = StartsWithFolded(url, "https://") && url.size() > std::string("https://").size();
    if (!https) throw EStoreManifestError("--url \"" + url + "\": the download URL must be an https:// URL");
    if (url.size() > kUrlMaxSize)
        throw EStoreManifestError("--url: the URL is longer than " + std::to_string(kUrlMaxSize) + " characters");
    // Space, every byte below it, and DEL are refused; bytes above 0x7F pass.
    for (const char c : url) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            throw EStoreManifestError("--url \"" + url + "\": a URL holds no spaces or control characters");
    }
}

// Raises EStoreManifestError naming each of what a listing needs and the package lacks.
void CheckListing(const TManifest& manifest, bool needLicenseName)
{
    // Every lack is collected before throwing, so one run names all of them.
    std::vector<std::string> missing;
    if (manifest.DisplayVersion.empty()) missing.push_back("no version (--version or \"version\" in zki.toml)");
    if (manifest.Publisher.empty()) missing.push_back("no publisher (--company or \"company\" in zki.toml)");
    if (needLicenseName && manifest.LicenseName.empty())
        missing.push_back("no licence name, which winget requires (--license-name or \"license-name\" in zki.toml)");
    if (missing.empty()) return;
    std::string text = "the package has ";
    // Joins with commas and "and" before the last: three items give "a, b and c", two give "a and
    // b".
    for (size_t i = 0; i < missing.size(); ++i)
        text += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    throw EStoreManifestError(text + ": give it when building the package");
}

// The comment lines each YAML file opens with: what the file is, the zki version, and the schema
// line built from the manifest type and kWingetManifestVersion.
std::string Header(const char* what, const char* type)
{
    return std::string("# ") + what + ", written by zki " + kZkiVersion +
           "\n# yaml-language-server: $schema=https://aka.ms/winget-manifest." + type + "." + kWingetManifestVersion +
           ".schema.json\n\n";
}

// The lines every winget file begins with.
std::string IdentityLines(const std::string& id, const TManifest& manifest)
{
    return "PackageIdentifier: " + YamlScalar(id) + "\nPackageVersion: " + YamlScalar(manifest.DisplayVersion) + "\n";
}

// The closing lines of each winget file, naming its manifest type and version.
std::string TrailerLines(const char* type)
{
    return std::string("ManifestType: ") + type + "\nManifestVersion: " + YamlScalar(kWingetManifestVersion) + "\n";
}

std::string InstallerText(const std::string& id, const TStorePackage& package)
{
    const TManifest& manifest = package.Manifest;
    // Derived from the manifest's id, and written twice: as the installer's ProductCode and inside
    // AppsAndFeaturesEntries.
    const std::string productCode = UninstallKeyName(IdOf(manifest));
    std::ostringstream text;
    text << Header("The installer file of a winget manifest", "installer") << IdentityLines(id, manifest)
         << "InstallerType: exe\n"
         << "InstallModes:\n- interactive\n- silent\n- silentWithProgress\n"
         << "UpgradeBehavior: install\n";
    // MinimumOSVersion is written only when the manifest names a minimum Windows.
    if (!manifest.MinWindows.empty()) text << "MinimumOSVersion: " << YamlScalar(manifest.MinWindows) << '\n';
    text << "ProductCode: " << YamlScalar(productCode) << '\n'
         << "AppsAndFeaturesEntries:\n"
         << "- DisplayName: " << YamlScalar(manifest.Name) << '\n'
         << "  Publisher: " << YamlScalar(manifest.Publisher) << '\n'
         << "  DisplayVersion: " << YamlScalar(manifest.DisplayVersion) << '\n'
         << "  ProductCode: " << YamlScalar(productCode) << '\n'
         << "ExpectedReturnCodes:\n";
    for (const TReturnCode& code : kReturnCodes)
        text << "- InstallerReturnCode: " << code.Code << "\n  ReturnResponse: " << code.Response << '\n';
    text << "Installers:\n";
    // One entry per scope from InstallersOf; each repeats the architecture, URL, hash and
    // switches.
    for (const TWingetInstaller& installer : InstallersOf(manifest.Privileges)) {
        text << "- Architecture: " << package.Architecture << '\n'
             << "  Scope: " << installer.Scope << '\n'
             << "  InstallerUrl: " << YamlScalar(package.Url) << '\n'
             << "  InstallerSha256: " << package.Sha256 << '\n'
             << "  ElevationRequirement: " << installer.Elevation << '\n'
             << "  InstallerSwitches:\n"
             << "    Silent: " << YamlScalar(kSilentSwitch) << '\n'
             << "    SilentWithProgress: " << YamlScalar(kPassiveSwitch) << '\n'
             << "    InstallLocation: " << YamlScalar(std::string(kTargetSwitch) + "<INSTALLPATH>") << '\n'
             << "    Log: " << YamlScalar(std::string(kLogSwitch) + "<LOGPATH>") << '\n';
        // Only a Choose package's entries carry a Custom switch, the one that picks their scope.
        if (installer.ScopeSwitch) text << "    Custom: " << YamlScalar(installer.ScopeSwitch) << '\n';
    }
    text << TrailerLines("installer");
    return text.str();
}

std::string LocaleText(const std::string& id, const TManifest& manifest)
{
    std::ostringstream text;
    text << Header("The default locale's file of a winget manifest", "defaultLocale") << IdentityLines(id, manifest)
         << "PackageLocale: " << kWingetLocale << '\n'
         << "Publisher: " << YamlScalar(manifest.Publisher) << '\n';
    // Optional URLs are left out when empty, and the short description falls back to the package
    // name.
    if (!manifest.SupportUrl.empty()) text << "PublisherSupportUrl: " << YamlScalar(manifest.SupportUrl) << '\n';
    text << "PackageName: " << YamlScalar(manifest.Name) << '\n';
    if (!manifest.HomePage.empty()) text << "PackageUrl: " << YamlScalar(manifest.HomePage) << '\n';
    // LicenseName cannot be empty here: WingetFiles calls CheckListing with the licence required
    // before this text is made.
    text << "License: " << YamlScalar(manifest.LicenseName) << '\n'
         << "ShortDescription: " << YamlScalar(manifest.Description.empty() ? manifest.Name : manifest.Description)
         << '\n'
         << TrailerLines("defaultLocale");
    return text.str();
}

// The version file ties the identifier and version to the default locale and holds nothing else.
std::string VersionText(const std::string& id, const TManifest& manifest)
{
    return Header("The version file of a winget manifest", "version") + IdentityLines(id, manifest) +
           "DefaultLocale: " + kWingetLocale + "\n" + TrailerLines("version");
}

std::string NuspecText(const std::string& id, const TManifest& manifest)
{
    const auto xml = [](const std::string& text, const char* field) { return XmlEscaped(text, field); };
    std::ostringstream text;
    // The id goes in unescaped, as <id> and as <tags>, because ChocoIdOf leaves only a-z, digits,
    // '.', '-' and '_'; every publisher text passes through XmlEscaped with its field's name.
    text << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         << "<!-- The Chocolatey package of " << xml(manifest.Name, "the name") << ", written by zki " << kZkiVersion
         << " -->\n"
         << "<package xmlns=\"http://schemas.microsoft.com/packaging/2015/06/nuspec.xsd\">\n"
         << "  <metadata>\n"
         << "    <id>" << id << "</id>\n"
         << "    <version>" << xml(manifest.DisplayVersion, "the version") << "</version>\n"
         << "    <title>" << xml(manifest.Name, "the name") << "</title>\n"
         << "    <authors>" << xml(manifest.Publisher, "the publisher") << "</authors>\n";
    if (!manifest.HomePage.empty())
        text << "    <projectUrl>" << xml(manifest.HomePage, "homepage") << "</projectUrl>\n";
    if (!manifest.SupportUrl.empty())
        text << "    <bugTrackerUrl>" << xml(manifest.SupportUrl, "support-url") << "</bugTrackerUrl>\n";
    // The files section packs the tools folder that ChocoFiles puts both scripts in.
    text << "    <requireLicenseAcceptance>false</requireLicenseAcceptance>\n"
         << "    <description>"
         << xml(manifest.Description.empty() ? manifest.Name : manifest.Description, "the description")
         << "</description>\n"
         << "    <tags>" << id << "</tags>\n"
         << "  </metadata>\n"
         << "  <files>\n"
         << "    <file src=\"tools\\**\" target=\"tools\" />\n"
         << "  </files>\n"
         << "</package>\n";
    return text.str();
}

std::string InstallScriptText(const TStorePackage& package)
{
    const TManifest& manifest = package.Manifest;
    // An x64 launcher uses Chocolatey's 64-bit keys (url64bit, checksum64, checksumType64) and an
    // x86 one the plain keys; the padding keeps the = signs aligned.
    const bool x64 = package.Architecture == "x64";
    // A package that chooses its scope installs for all users: Chocolatey runs elevated, for the machine.
    std::string silent = kSilentSwitch;
    if (manifest.Privileges == TPrivileges::Choose) silent += std::string(" ") + kAllUsersSwitch;
    std::ostringstream text;
    // Only success and the restart-needed code are valid exit codes; any other code fails the
    // install.
    text << "# Installs " << manifest.Name << ' ' << manifest.DisplayVersion
         << ": downloads the package, checks its SHA-256 and runs it without questions.\n"
         << "# Written by zki " << kZkiVersion << ".\n"
         << "$ErrorActionPreference = 'Stop'\n\n"
         << "$packageArgs = @{\n"
         << "  packageName    = $env:ChocolateyPackageName\n"
         << "  softwareName   = " << PowerShellQuoted(manifest.Name) << '\n'
         << "  fileType       = 'exe'\n"
         << "  " << (x64 ? "url64bit      " : "url           ") << " = " << PowerShellQuoted(package.Url) << '\n'
         << "  " << (x64 ? "checksum64    " : "checksum      ") << " = " << PowerShellQuoted(package.Sha256) << '\n'
         << "  " << (x64 ? "checksumType64" : "checksumType  ") << " = 'sha256'\n"
         << "  silentArgs     = " << PowerShellQuoted(silent) << '\n'
         << "  validExitCodes = @(" << kInstallSucceeded << ", " << kInstallRestartNeeded << ")\n"
         << "}\n\n"
         << "Install-ChocolateyPackage @packageArgs\n";
    return text.str();
}

std::string UninstallScriptText(const TManifest& manifest)
{
    std::ostringstream text;
    // The script looks up the program by its display name among the uninstall entries, warns and
    // stops when there is none, fails when there are several, and splits the quiet uninstall
    // command into the quoted executable and its arguments for Uninstall-ChocolateyPackage; a
    // command not starting with a quoted path is refused.
    text << "# Uninstalls " << manifest.Name
         << ": runs the quiet uninstall command its entry in the system's list of programs holds.\n"
         << "# Written by zki " << kZkiVersion << ".\n"
         << "$ErrorActionPreference = 'Stop'\n\n"
         << "$displayName = " << PowerShellQuoted(manifest.Name) << '\n'
         << "# The name is matched as a wildcard pattern: its own [ ] * ? stand for themselves.\n"
         << "[array]$keys = Get-UninstallRegistryKey -SoftwareName ([Management.Automation.WildcardPattern]::Escape("
            "$displayName))\n"
         << "if ($keys.Count -eq 0) {\n"
         << "  Write-Warning \"$displayName is not installed: nothing to uninstall.\"\n"
         << "  return\n"
         << "}\n"
         << "if ($keys.Count -gt 1) {\n"
         << "  throw \"$($keys.Count) entries named $displayName are installed: uninstall them from Windows' list of "
            "programs.\"\n"
         << "}\n"
         << "$command = $keys[0].QuietUninstallString\n"
         << "if ($command -notmatch '^\"([^\"]+)\"\\s*(.*)$') {\n"
         << "  throw \"The uninstall entry of $displayName has no quiet uninstall command: $command\"\n"
         << "}\n"
         << "Uninstall-ChocolateyPackage -PackageName $env:ChocolateyPackageName -FileType 'exe' -File $Matches[1] "
            "`\n"
         << "  -SilentArgs $Matches[2] -ValidExitCodes @(" << kInstallSucceeded << ", " << kInstallRestartNeeded
         << ")\n";
    return text.str();
}

}  // namespace

TStorePackage ReadStorePackage(const std::string& path, const std::string& url)
{
    TStorePackage package;
    package.Url = url;
    {
        // The archive set lives only in this inner block and goes out of scope before the whole
        // file is hashed.
        TArchiveSet set = OpenArchiveSet(path);
        if (!set.Package) throw EPackageError("not a package: no payload marker");
        const TPeHeaders headers = ReadPeHeaders(*set.File, set.Package->PayloadOffset, 0, "export");
        if (!headers.IsPe)
            throw EStoreManifestError("the launcher is not a Windows image: package managers take Windows packages");
        // Only a PE32 i386 image counts as x86 and only a PE32+ AMD64 image as x64; any other
        // machine, or a mismatched pair such as AMD64 in PE32, is refused.
        if (headers.Machine == kPeMachineI386 && !headers.Pe32Plus) {
            package.Architecture = "x86";
        } else if (headers.Machine == kPeMachineAmd64 && headers.Pe32Plus) {
            package.Architecture = "x64";
        } else {
            throw EStoreManifestError("the launcher is for " + PeFlavourText(headers) +
                                      ", which package managers are not told of here");
        }
        const std::optional<std::string> text = ReadManifestText(set);
        // The installer manifest is read from the set's first archive, and its absence is reported
        // as a listing error rather than a package error.
        if (!text) throw EStoreManifestError(path + ": archive 1 holds no installer manifest");
        package.Manifest = ParseManifest(*text);
    }
    package.Sha256 = Sha256Hex(Sha256OfFile(path), true);
    return package;
}

std::string WingetIdOf(const TManifest& manifest)
{
    // A given winget-id is checked as it stands; otherwise the id is Publisher.Name with
    // disallowed bytes dropped, e.g. "Acme Ltd." and "Tool 2" give "AcmeLtd.Tool2".
    const bool given = !manifest.WingetId.empty();
    const std::string id =
        given ? manifest.WingetId : WingetIdPart(manifest.Publisher) + "." + WingetIdPart(manifest.Name);
    try {
        CheckWingetId(id, given ? "winget-id" : "the identifier");
    } catch (const EInvalidManifest& problem) {
        if (given) throw EStoreManifestError(problem.Reason());
        throw EStoreManifestError("the publisher and name make \"" + id + "\", not a winget identifier (" +
                                  problem.Reason() + "): give one with --winget-id or \"winget-id\" in zki.toml");
    }
    return id;
}

std::string ChocoIdOf(const TManifest& manifest)
{
    std::string id;
    // Letters are lowered, a run of spaces becomes one '-', leading spaces and other characters
    // vanish: "My Tool (Beta)" gives "my-tool-beta".
    for (const char c : manifest.Name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '.' || c == '-' || c == '_') {
            id += char(std::tolower(u));
        } else if (c == ' ' && !id.empty() && id.back() != '-') {
            id += '-';
        }
    }
    while (!id.empty() && (id.back() == '-' || id.back() == '.')) id.pop_back();
    if (id.empty())
        throw EStoreManifestError("the name \"" + manifest.Name +
                                  "\" leaves no Chocolatey id (letters a-z, digits, "
                                  "'.', '-' and '_')");
    return id;
}

// Checks run before any text is made: the listing fields with the licence name required, then the
// URL, then the id; the three files are named after the id.
std::vector<TStoreFile> WingetFiles(const TStorePackage& package)
{
    CheckListing(package.Manifest, true);
    CheckDownloadUrl(package.Url);
    const std::string id = WingetIdOf(package.Manifest);
    return {{id + ".yaml", VersionText(id, package.Manifest)},
            {id + ".installer.yaml", InstallerText(id, package)},
            {id + ".locale." + kWingetLocale + ".yaml", LocaleText(id, package.Manifest)}};
}

// Chocolatey takes no licence name; the nuspec sits at the top and both scripts under tools/,
// matching the nuspec's files entry.
std::vector<TStoreFile> ChocoFiles(const TStorePackage& package)
{
    CheckListing(package.Manifest, false);
    CheckDownloadUrl(package.Url);
    const std::string id = ChocoIdOf(package.Manifest);
    return {{id + ".nuspec", NuspecText(id, package.Manifest)},
            {"tools/chocolateyinstall.ps1", InstallScriptText(package)},
            {"tools/chocolateyuninstall.ps1", UninstallScriptText(package.Manifest)}};
}

void WriteStoreFiles(const std::string& directory, const std::vector<TStoreFile>& files)
{
    // Each file is first written whole to a temporary file beside its target, and renaming starts
    // only once all of them are written, so a failure while writing renames nothing.
    std::vector<std::unique_ptr<TTemporaryFile>> written;
    std::vector<fs::path> targets;
    for (const TStoreFile& file : files) {
        const fs::path target = PathFromText(directory) / PathFromText(file.Path);
        const std::string shown = TextFromPath(target.lexically_normal());
        try {
            // Creates the output folder and tools/ as needed.
            fs::create_directories(SystemPath(target.parent_path()));
            written.push_back(std::make_unique<TTemporaryFile>(TemporaryNameBeside(TextFromPath(target))));
            TFileStream out(written.back()->Path(), TFileMode::CreateExclusive);
            out.WriteBuffer(file.Text.data(), static_cast<int32_t>(file.Text.size()));
        } catch (const std::exception& error) {
            // The message names the temporary file; the user knows only the output's name.
            std::string reason = error.what();
            const std::string temporary = written.empty() ? std::string() : written.back()->Path();
            // Every occurrence of the temporary path in the message becomes the target's shown
            // name.
            for (size_t at; !temporary.empty() && (at = reason.find(temporary)) != std::string::npos;)
                reason.replace(at, temporary.size(), shown);
            throw EStoreManifestError(shown + ": cannot be written: " + reason);
        }
        targets.push_back(target);
    }
    for (size_t i = 0; i < written.size(); ++i) {
        std::error_code error;
        // Targets are renamed in order; a failed rename stops the loop, and the files renamed
        // before it stay in place.
        fs::rename(SystemPath(PathFromText(written[i]->Path())), SystemPath(targets[i]), error);
        if (error)
            throw EStoreManifestError(TextFromPath(targets[i].lexically_normal()) +
                                      ": cannot be written: " + error.message());
        written[i]->Keep();
    }
}

}  // namespace zki
