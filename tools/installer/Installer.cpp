/*
 * Installs a package from its two archives and reports the result as an exit code.
 * ParseInstallerArguments turns the command line into the package path and the archive 1 path.
 * Install then reads the manifest from archive 1, finds archive 2 inside the package, tests all of
 * it, checks that no entry takes the list file's name, extracts into the target, writes the list
 * and deletes archive 1. Install throws on every failure. RunInstaller turns usage errors into
 * exit code 2 and install errors into 1, passing their messages to showError. The payload window
 * is rewound with SetPosition(0) before each pass after the first.
 */
#include "tools/installer/Installer.h"

#include <system_error>

#include "package/PackageLayout.h"
#include "platform/CommandLine.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Unicode.h"
#include "package/ArchiveOperations.h"
#include "package/ArchiveStreams.h"
#include "package/SafeExtract.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSourceSwitch = "/SOURCE=";
constexpr const char* kDataSwitch = "/DATA=";

// Compares the prefix ignoring ASCII case, so "/source=x" and "/Source=x" both match; text shorter
// than the prefix never matches.
bool StartsWithFolded(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// Puts each failure on its own indented line, led by its entry name when it has one. An empty list
// gives an empty string, so callers can always append the result after a colon.
std::string FailureText(const std::vector<TEntryFailure>& failures)
{
    std::string text;
    for (const TEntryFailure& failure : failures) {
        text += "\n  ";
        if (!failure.Name.empty()) text += failure.Name + ": ";
        text += failure.Message;
    }
    return text;
}

// Turns an entry name into text for the printed list and the list file; both separators become the
// platform's own, so "doc\readme.txt" becomes "doc/readme.txt" on POSIX.
std::string NativeName(const std::string& entryName)
{
    std::string name = entryName;
    name = NameTextFromBytes(name);
    for (char& c : name) {
        if (c == '\\' || c == '/') c = static_cast<char>(fs::path::preferred_separator);
    }
    return name;
}

// Writes the list of installed files beside them, through a temporary name.
void WriteInstalledList(const fs::path& target, const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += NativeName(name) + "\n";
    const fs::path list = target / kInstalledListName;
    TTemporaryFile temporary(TemporaryNameBeside(list));
    {
        TFileStream out(TextFromPath(temporary.Path()), TFileMode::CreateExclusive);
        out.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    }
    // The list gets its final name only after it is fully written; Keep runs only when the rename
    // did not throw.
    fs::rename(SystemPath(temporary.Path()), SystemPath(list));
    temporary.Keep();
}

} // namespace

TInstallerArguments ParseInstallerArguments(const std::vector<std::string>& args)
{
    std::vector<std::string> switches;
    for (const std::string& arg : args) {
        // An argument with no double quote is one switch as it stands. One with a quote is split,
        // so a single argument holding two quoted switches yields both.
        if (arg.find('"') == std::string::npos) {
            switches.push_back(arg);
        } else {
            for (std::string& part : SplitCommandLine(arg)) switches.push_back(std::move(part));
        }
    }
    TInstallerArguments result;
    bool haveSource = false, haveData = false;
    for (const std::string& item : switches) {
        if (StartsWithFolded(item, kSourceSwitch)) {
            if (haveSource) throw EInstallerUsage("the switch /SOURCE= is given twice");
            // The value is everything after the prefix with its case kept: "/source=C:\p.exe"
            // gives "C:\p.exe".
            result.Source = item.substr(std::string(kSourceSwitch).size());
            haveSource = true;
        } else if (StartsWithFolded(item, kDataSwitch)) {
            if (haveData) throw EInstallerUsage("the switch /DATA= is given twice");
            result.Data = item.substr(std::string(kDataSwitch).size());
            haveData = true;
        } else {
            throw EInstallerUsage("unknown argument \"" + item + "\"");
        }
    }
    // A switch given with an empty value, such as "/DATA=" alone, counts as missing.
    if (!haveSource || result.Source.empty() || !haveData || result.Data.empty())
        throw EInstallerUsage("usage: VXInstall /SOURCE=<package file> /DATA=<archive file>");
    return result;
}

// Walks the whole archive but expands only the first entry whose name matches the manifest name
// ignoring ASCII case; found makes the callback skip any later match.
TManifest ReadManifest(const std::string& dataArchive)
{
    TFileStream archive(dataArchive, TFileMode::OpenReadShared);
    TZKInstCompress component;
    TMemoryStream text;
    bool found = false;
    component.WalkArchive(archive, [&](const TEntryHeader& header, const std::string& name, TStream& stream,
                                       const std::string& compressID) {
        if (found || !SameTextAscii(name, kManifestEntryName)) return;
        // The declared size is checked before anything is expanded, so an oversized claim is
        // refused without inflating it.
        if (header.ExpandedSize > kManifestMaxSize) {
            throw EInstallError(dataArchive + ": the entry " + kManifestEntryName + " claims " +
                                std::to_string(header.ExpandedSize) + " bytes, more than a manifest may hold (" +
                                std::to_string(kManifestMaxSize) + ")");
        }
        ExpandAndVerify(component, text, header, stream, compressID);
        found = true;
    });
    if (!found) throw EInstallError(dataArchive + ": no entry " + kManifestEntryName);
    return ParseManifest(std::string(text.Bytes().begin(), text.Bytes().end()));
}

TInstallReport Install(const TInstallerArguments& arguments, const TEnvironmentLookup& lookup)
{
    TInstallReport report;
    TManifest manifest;
    try {
        manifest = ReadManifest(arguments.Data);
    } catch (const EInstallError&) {
        throw;
    } catch (const std::exception& error) {
        throw EInstallError(arguments.Data + ": " + error.what());
    }
    report.PackageName = manifest.Name;
    // An empty manifest target falls back to DefaultTarget of the package name; either text is
    // then expanded through lookup.
    const std::string targetText = manifest.Target.empty() ? DefaultTarget(manifest.Name) : manifest.Target;
    const fs::path target = PathFromText(ExpandTarget(targetText, lookup));
    // A relative target is refused because it would resolve against the working directory.
    if (!target.is_absolute())
        throw EInstallError("the target directory \"" + TextFromPath(target) + "\" is not an absolute path");
    report.Target = target;

    TFileStream package(arguments.Source, TFileMode::OpenReadShared);
    TPackageLayout layout;
    try {
        layout = ReadPackageLayout(package);
    } catch (const std::exception& error) {
        throw EInstallError(arguments.Source + ": " + error.what());
    }
    // Only archive 2, Archive2Size bytes at Archive2Offset in the package, is read as the payload.
    TStreamWindow payload(package, layout.Archive2Offset, layout.Archive2Size);
    TZKInstCompress component;

    // Test everything first: a damaged payload installs nothing.
    const std::vector<TEntryFailure> damaged = TestArchive(component, payload);
    if (!damaged.empty()) throw EInstallError(arguments.Source + ": the package is damaged:" + FailureText(damaged));
    payload.SetPosition(0);
    for (const TEntryInfo& entry : ScanArchive(component, payload).Entries) {
        // The name is compared ignoring ASCII case. A payload file with the list's name would be
        // extracted and then replaced by WriteInstalledList.
        if (SameTextAscii(entry.Name, kInstalledListName))
            throw EInstallError(arguments.Source + ": the payload holds a file named " + kInstalledListName +
                                ", which the installer keeps for its list");
    }
    payload.SetPosition(0);

    const TSafeExtractor extractor(target);
    const TExtractResult result = ExtractArchive(component, payload, extractor, {}, true);
    if (!result.Failures.empty())
        throw EInstallError("installing into " + TextFromPath(target) + " failed:" + FailureText(result.Failures));
    report.Files = result.Extracted;
    // Extraction of an empty payload writes nothing, so the target is created here before the list
    // goes into it.
    fs::create_directories(SystemPath(target));
    WriteInstalledList(target, report.Files);

    std::error_code error;
    // A failed removal does not fail the install; DataRemoved is true only when remove reports a
    // file removed and sets no error.
    report.DataRemoved = fs::remove(SystemPath(PathFromText(arguments.Data)), error) && !error;
    return report;
}

int RunInstaller(const std::vector<std::string>& args, const TEnvironmentLookup& lookup, std::ostream& out,
                 const std::function<void(const std::string&)>& showError)
{
    TInstallerArguments arguments;
    try {
        arguments = ParseInstallerArguments(args);
    } catch (const std::exception& error) {
        showError(error.what());
        return kInstallUsageError;
    }
    try {
        const TInstallReport report = Install(arguments, lookup);
        out << "Installed \"" << report.PackageName << "\": " << report.Files.size() << " files in "
            << TextFromPath(report.Target) << '\n';
        for (const std::string& name : report.Files) out << "  " << NativeName(name) << '\n';
        // The files are installed either way, so a leftover data file only gets a note.
        if (!report.DataRemoved) out << "Note: could not remove " << arguments.Data << '\n';
        out.flush();
        return kInstallSucceeded;
    } catch (const std::exception& error) {
        showError(std::string("Installation failed: ") + error.what());
        return kInstallFailed;
    }
}
