// zki package and zki info.
//
// With a sign command, zki package signs the two programs a package starts,
// each in place under a temporary name: the installer program before it
// goes into archive 1 (so that the uninstall.exe every install copies from
// it is signed), and the finished package before it is renamed onto the
// output. A signer appends its certificate table behind archive 2, which
// the readers of the layout take as they take any signed package.
//
// Whatever the user can get wrong in the command (a relative target, a
// file option naming a folder or nothing, a missing directory) is checked
// first, before any file is read or compressed, each message naming the
// option as the user wrote it (TPackageCommand::OptionName). Temporary
// names are zki's business: a failure to write names the output instead.
#include <algorithm>
#include <cctype>
#include <iomanip>
#include <map>
#include <tuple>

#include "instcompress/ArchiveWriter.h"
#include "instcompress/lzma/SolidLzma.h"
#include "package/ArchiveStreams.h"
#include "package/Branding.h"
#include "package/Manifest.h"
#include "package/PageImage.h"
#include "package/PayloadMarker.h"
#include "package/PeHeaders.h"
#include "package/PeResources.h"
#include "package/PeSignature.h"
#include "package/SafeExtract.h"
#include "package/VersionInfo.h"
#include "platform/PathText.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/System.h"
#include "platform/Unicode.h"
#include "programs/zki/CommandSupport.h"
#include "programs/zki/CreateArchive.h"
#include "programs/zki/DefaultStubs.h"

namespace zki {

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> BytesOf(TMemoryStream& stream) { return std::move(stream.Bytes()); }

// An option names a file or folder that is not there, or not of its kind.
class EPackageInputError : public Exception {
public:
    using Exception::Exception;
};

// The package, or a file beside it, could not be written; the message names
// the output, never a temporary name.
class EPackageWriteError : public Exception {
public:
    using Exception::Exception;
};

// The command with its paths in lexically normal form ("a/b/../c" as
// "a/c", relative paths kept relative), as every message shows them.
TPackageCommand WithNormalPaths(TPackageCommand command)
{
    const auto normal = [](std::string& path) {
        if (!path.empty()) path = TextFromPath(PathFromText(path).lexically_normal());
    };
    for (std::string* path : {&command.Output, &command.Launcher, &command.Installer, &command.Directory})
        normal(*path);
    for (std::optional<std::string>* path :
         {&command.Icon, &command.License, &command.SideImage, &command.HeaderImage}) {
        if (*path) normal(**path);
    }
    for (TLocalText& license : command.Licenses) normal(license.Text);
    return command;
}

// "--license FILE", or "\"license\" in zki.toml: FILE": the option whose
// value a message is about, as the user gave both.
std::string Given(const TPackageCommand& command, const std::string& key, const std::string& value)
{
    const std::string option = command.OptionName(key);
    return option + (option[0] == '-' ? " " : ": ") + value;
}

// "\"license\" in zki.toml, de: FILE": a licence of a table by language, as
// the user gave it.
std::string GivenLicense(const TPackageCommand& command, const TLocalText& license)
{
    return command.OptionName("license") + ", " + license.Language + ": " + license.Text;
}

// A target the installer can place: empty (its default), absolute (C:\...,
// \\server\share, /opt/...; the installer refuses a root without a drive on
// Windows), or starting with a
// variable the installer expands there (%VAR%, ~, $VAR). A relative one
// would land wherever the installer happens to run. Raises EUsageError.
void CheckTarget(const TPackageCommand& command, const std::string& key, const std::string& target)
{
    if (target.empty() || target[0] == '~' || target[0] == '$') return;
    if (target[0] == '%' && target.find('%', 1) != std::string::npos && target.find('%', 1) > 1) return;
    const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    const bool drive = target.size() >= 3 && std::isalpha(static_cast<unsigned char>(target[0])) && target[1] == ':' &&
                       isSeparator(target[2]);
    const bool share = target.size() >= 2 && isSeparator(target[0]) && isSeparator(target[1]);
    if (drive || share || isSeparator(target[0])) return;
    // "Program Files\X" meant the folder a variable names on each machine.
    std::string rest = target;
    const std::string programFiles = "program files";
    if (rest.size() >= programFiles.size() &&
        std::equal(programFiles.begin(), programFiles.end(), rest.begin(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }) &&
        (rest.size() == programFiles.size() || isSeparator(rest[programFiles.size()])))
        rest.erase(0, std::min(rest.size(), programFiles.size() + 1));
    const std::string example = command.Native
                                    ? "~/" + (rest.empty() ? "App" : rest)
                                    : std::string(key == "target" ? "%ProgramFiles%" : "%LOCALAPPDATA%\\Programs") +
                                          (rest.empty() ? "" : "\\" + rest);
    throw EUsageError(Given(command, key, "\"" + target + "\"") +
                      ": a relative path; the installer needs a full one, such as " + example);
}

// Refuses a path option that names no file, or a folder, before any work;
// given is the option and its value as messages show them.
void CheckInputFile(const std::string& given, const std::string& path)
{
    std::error_code error;
    const fs::file_status status = fs::status(SystemPath(PathFromText(path)), error);
    if (fs::is_directory(status)) throw EPackageInputError(given + ": a folder, not a file");
    if (!fs::exists(status)) throw EPackageInputError(given + ": no such file");
}

// An entry of archive 1 besides the program, the manifest and the licence:
// its name and its bytes.
using TArchive1Entry = std::pair<std::string, std::vector<uint8_t>>;

// The publisher's image that option key names in path, checked (a PNG or
// BMP whose header reads, of a size the installer draws), as the entry of
// archive 1 whose name begins with stem.
TArchive1Entry ReadPageImage(const TPackageCommand& command, const char* key, const std::string& path, const char* stem)
{
    std::vector<uint8_t> bytes = ReadWholeFile(PathFromText(path));
    if (bytes.size() > static_cast<size_t>(kPageImageMaxSize))
        throw EPackageInputError(Given(command, key, path) + ": " + std::to_string(bytes.size()) +
                                 " bytes, more than the " + std::to_string(kPageImageMaxSize) + " the installer reads");
    try {
        return {std::string(stem) + ImageExtension(ReadImageHeader(bytes.data(), bytes.size()).Format),
                std::move(bytes)};
    } catch (const EInvalidImage& error) {
        throw EPackageInputError(Given(command, key, path) + ": " + error.Message());
    }
}

// The images the command names, as entries of archive 1.
std::vector<TArchive1Entry> ReadPageImages(const TPackageCommand& command)
{
    std::vector<TArchive1Entry> entries;
    for (const auto& [key, path, stem] : {std::tuple {"side-image", &command.SideImage, kSideImageEntryStem},
                                          std::tuple {"header-image", &command.HeaderImage, kHeaderImageEntryStem}}) {
        if (!*path) continue;
        CheckInputFile(Given(command, key, **path), **path);
        entries.push_back(ReadPageImage(command, key, **path, stem));
    }
    return entries;
}

// The manifest names images (ReadPageImages of command) and takes the
// welcome page's choice.
void NamePageImages(const TPackageCommand& command, const std::vector<TArchive1Entry>& images, TManifest& manifest)
{
    for (const auto& [name, bytes] : images)
        (name.rfind(kSideImageEntryStem, 0) == 0 ? manifest.SideImage : manifest.HeaderImage) = name;
    manifest.Welcome = command.Welcome;
}

// The checks of the command before any work: the method, the target, the
// output, the files the options name and the directory of the PATHs.
// Returns the page images, read and checked, for archive 1.
std::vector<TArchive1Entry> CheckPackageInputs(const TPackageCommand& command)
{
    MethodFromOption(command.Method);
    CheckTarget(command, "target", command.Target);
    CheckTarget(command, "user-target", command.UserTarget);
    std::error_code error;
    if (fs::is_directory(SystemPath(PathFromText(command.Output)), error))
        throw EPackageInputError(Given(command, "output", command.Output) +
                                 ": a folder; name the package file to write, such as " +
                                 TextFromPath(PathFromText(command.Output) / "setup.exe"));
    for (const auto& [key, path] : {std::pair {"launcher", &command.Launcher}, {"installer", &command.Installer}}) {
        if (!path->empty()) CheckInputFile(Given(command, key, *path), *path);
    }
    for (const auto& [key, path] : {std::pair {"icon", &command.Icon}, {"license", &command.License}}) {
        if (*path) CheckInputFile(Given(command, key, **path), **path);
    }
    std::vector<TArchive1Entry> images = ReadPageImages(command);
    for (const TLocalText& license : command.Licenses) CheckInputFile(GivenLicense(command, license), license.Text);
    if (!command.Directory.empty()) {
        const fs::file_status status = fs::status(SystemPath(PathFromText(command.Directory)), error);
        if (!fs::is_directory(status))
            throw EPackageInputError(Given(command, "directory", command.Directory) + ": " +
                                     (fs::exists(status) ? "not a folder" : "no such folder"));
    }
    return images;
}

// text with every temporary name replaced by the output's.
std::string NamingOutput(std::string text, const std::vector<std::string>& temporaries, const std::string& output)
{
    for (const std::string& temporary : temporaries) {
        for (size_t at; (at = text.find(temporary)) != std::string::npos;) text.replace(at, temporary.size(), output);
    }
    return text;
}

// A licence text and the entry of archive 1 that carries it.
struct TLicenseEntry {
    std::string Entry;
    std::string Text;
};

// Archive 1: the installer program first, then its manifest, then the
// licence texts (one, or one per language), then the pages' images, all
// LH5 at the given level. The entries take the time of the installer's file.
std::vector<uint8_t> MakeInstallerArchive(const std::vector<uint8_t>& program, const fs::path& installer,
                                          const TManifest& manifest, const std::vector<TLicenseEntry>& licenses,
                                          const std::vector<TArchive1Entry>& images,
                                          const std::optional<int64_t>& sourceDateEpoch, int32_t level)
{
    const std::string text = FormatManifest(manifest);
    const uint32_t when = EntryDateTime(installer, sourceDateEpoch);
    TZKInstCompress settings;
    settings.SetCompressLevel(level);
    TMemoryStream archive;
    TArchiveWriter writer(archive, settings, "LH5");
    writer.Add(PrepareEntry(settings, kInstallerEntryName, program.data(), static_cast<int32_t>(program.size()),
                            kMethodLH5, when));
    writer.Add(PrepareEntry(settings, kManifestEntryName, reinterpret_cast<const uint8_t*>(text.data()),
                            static_cast<int32_t>(text.size()), kMethodLH5, when));
    for (const TLicenseEntry& license : licenses) {
        writer.Add(PrepareEntry(settings, license.Entry, reinterpret_cast<const uint8_t*>(license.Text.data()),
                                static_cast<int32_t>(license.Text.size()), kMethodLH5, when));
    }
    for (const auto& [name, bytes] : images) {
        writer.Add(PrepareEntry(settings, name, bytes.data(), static_cast<int32_t>(bytes.size()), kMethodLH5, when));
    }
    writer.Finish();
    return BytesOf(archive);
}

// A launcher image fit for packaging: one marker, no payload value yet, and
// when it is a PE file, headers that read and no signature. A signature is
// added to the whole package after it is built; one inside the image would
// stand in front of the payload, where no signer expects it.
void CheckLauncherImage(const std::vector<uint8_t>& image)
{
    const int64_t marker = FindPayloadMarker(image);
    for (int i = 0; i < kMarkerValueSize; ++i) {
        if (image[static_cast<size_t>(marker + kMarkerTextSize + i)] != kMarkerNoPayload)
            throw EPackageError("The launcher image already carries a payload offset (is it a package already?)");
    }
    TMemoryStream stream(image);
    const TSecurityDirectory security = ReadSecurityDirectory(stream, stream.Size());
    if (security.Offset != 0 || security.Size != 0) {
        throw EPackageError("The launcher image is signed (its security directory names " +
                            std::to_string(security.Size) + " bytes at offset " + std::to_string(security.Offset) +
                            "): package the unsigned launcher, then sign the package");
    }
}

// A Windows program (a PE image) to package must be of the package's
// flavour: an x64 installer in an x86 package would not start on 32-bit
// Windows, and an x86 one in an x64 package would install as a 32-bit
// program. Images of other formats (native stubs) are not checked.
void CheckImageFlavour(const std::vector<uint8_t>& image, const std::string& arch, const std::string& file)
{
    TMemoryStream stream(image);
    TPeHeaders headers;
    try {
        headers = ReadPeHeaders(stream, stream.Size(), 0, "export");
    } catch (const EPackageError& error) {
        throw EPackageError(file + ": " + error.Message());
    }
    if (!headers.IsPe) return;
    const bool x64 = headers.Machine == kPeMachineAmd64 && headers.Pe32Plus;
    const bool x86 = headers.Machine == kPeMachineI386 && !headers.Pe32Plus;
    if ((arch == "x64" && !x64) || (arch != "x64" && !x86)) {
        const std::string hint = x64 ? " (--arch x64 makes an x64 package)" : x86 ? " (--arch x86 makes one)" : "";
        throw EPackageError(file + ": an image for " + PeFlavourText(headers) + ", but the package is for " + arch +
                            hint);
    }
}

// Reads the written package back the way the launcher and the installer
// will, and checks every entry. Raises EPackageError on any mismatch.
void VerifyPackage(const fs::path& path, int64_t imageSize, TZkiContext& context)
{
    TArchiveSet set = OpenArchiveSet(TextFromPath(path));
    if (!set.Package || set.Package->PayloadOffset != imageSize)
        throw EPackageError("The written package does not read back: payload offset mismatch");
    TStreamWindow archive1(*set.File, set.Parts[0].Offset, set.Parts[0].Size);
    TZKInstCompress component = SolidLzmaReader();
    const TArchiveScan scan = ScanArchive(component, archive1);
    if (scan.Entries.empty() || !SameTextAscii(scan.Entries[0].Name, kInstallerEntryName))
        throw EPackageError("The written package does not read back: archive 1 does not start with the installer");
    TProgressBar silent(context.Err, false, {});
    bool failed = false;
    for (const TArchivePart& part : set.Parts)
        TestArchivePart(context, TextFromPath(path), set, part, 0, silent, failed);
    if (failed) throw EPackageError("The written package does not read back: an entry fails its test");
}

// The launcher and the installer to package: those the command names, the
// default ones for the rest (DefaultStubs.h). With -v, says which.
std::pair<std::string, std::string> ChooseStubs(const TPackageCommand& command, TZkiContext& context)
{
    std::string launcher = command.Launcher, installer = command.Installer;
    const TStubFlavour flavour = command.Native          ? TStubFlavour::Native
                                 : command.Arch == "x64" ? TStubFlavour::WindowsX64
                                                         : TStubFlavour::WindowsX86;
    const std::string kind = StubFlavourName(flavour);
    if (launcher.empty() || installer.empty()) {
        const TStubCandidates candidates = StubCandidates(PathFromText(context.Env.ProgramPath), flavour);
        if (launcher.empty())
            launcher =
                TextFromPath(FindStub(candidates.Launchers, kind + " launcher image", "--launcher").lexically_normal());
        if (installer.empty())
            installer =
                TextFromPath(FindStub(candidates.Installers, kind + " installer", "--installer").lexically_normal());
    }
    if (command.Verbose) {
        const auto from = [&](const std::string& given) { return given.empty() ? " (default, " + kind + ")" : ""; };
        context.Out << "launcher:  " << launcher << from(command.Launcher) << '\n'
                    << "installer: " << installer << from(command.Installer) << '\n';
    }
    return {launcher, installer};
}

// The branding the options ask for, or nothing when they ask for none.
// Raises EUsageError for a version or a text that version information
// cannot hold, EIconFileError (naming the file) for an icon file that
// cannot be used.
std::optional<TBranding> BrandingOf(const TPackageCommand& command, const fs::path& output)
{
    if (!command.Icon && !command.Version && !command.Product && !command.Company && !command.Description &&
        !command.Copyright)
        return std::nullopt;
    TBranding branding;
    try {
        if (command.Version) {
            try {
                branding.Version = ParseVersionNumber(*command.Version);
            } catch (const EVersionInfoError& error) {
                throw EUsageError("--version: " + error.Message());
            }
        }
        auto text = [](const std::optional<std::string>& value, const char* option) {
            return value ? std::optional<std::u16string>(VersionTextFromUtf8(*value, option)) : std::nullopt;
        };
        branding.Product = text(command.Product, "--product");
        branding.Company = text(command.Company, "--company");
        branding.Description = text(command.Description, "--description");
        branding.Copyright = text(command.Copyright, "--copyright");
        branding.OriginalFilename = VersionTextFromUtf8(TextFromPath(output.filename()), "the package's file name");
    } catch (const EVersionInfoError& error) {
        throw EUsageError(error.Message());
    }
    if (command.Icon) branding.Icon = ReadIconFile(ReadWholeFile(PathFromText(*command.Icon)), *command.Icon);
    return branding;
}

// The launcher image as the package carries it: a Windows image with its
// manifest's execution level set for the package's privileges and the
// branding written into its resources; any other image (a native stub) as
// it is. A refusal names the launcher.
bool IsPeImage(const std::vector<uint8_t>& image)
{
    TMemoryStream stream(image);
    return ReadPeHeaders(stream, stream.Size(), 0, "export").IsPe;
}

std::vector<uint8_t> PrepareImage(const std::vector<uint8_t>& image, const std::optional<TBranding>& branding,
                                  TPrivileges privileges, const std::string& launcher)
{
    try {
        if (!IsPeImage(image)) return image;
        return PrepareLauncherImage(image, branding ? &*branding : nullptr, privileges);
    } catch (const Exception& error) {
        throw EResourceError(launcher + ": " + error.Message());
    }
}

// The licence file's text: UTF-8 (a byte-order mark dropped), at most what
// the installer reads. given names the option and the file in messages.
std::string ReadLicense(const std::string& file, const std::string& given)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(PathFromText(file));
    std::string text(bytes.begin(), bytes.end());
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (text.empty()) throw EUsageError(given + ": the file is empty");
    if (text.size() > static_cast<size_t>(kLicenseMaxSize))
        throw EUsageError(given + ": " + std::to_string(text.size()) + " bytes, more than the " +
                          std::to_string(kLicenseMaxSize) + " the installer shows");
    if (!IsValidUtf8(text)) throw EUsageError(given + ": the text is not UTF-8");
    return text;
}

// The licence texts of the command into manifest: a single one as archive
// 1's kLicenseEntryName; a table by language as "Installer\license-LANG.txt"
// each, License naming the one PickText falls back to.
std::vector<TLicenseEntry> AddLicenses(const TPackageCommand& command, TManifest& manifest)
{
    std::vector<TLicenseEntry> entries;
    if (command.License) {
        entries.push_back({kLicenseEntryName, ReadLicense(*command.License, "--license " + *command.License)});
        manifest.License = kLicenseEntryName;
        return entries;
    }
    for (const TLocalText& license : command.Licenses) {
        std::string language = license.Language;
        for (char& c : language) c = c == '_' ? '-' : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        const std::string entry = std::string(kLicenseEntryPrefix) + language + ".txt";
        entries.push_back({entry, ReadLicense(license.Text, GivenLicense(command, license))});
        manifest.Licenses.push_back({license.Language, entry});
    }
    if (!manifest.Licenses.empty()) manifest.License = PickText(manifest.Licenses);
    return entries;
}

// Raises EUsageError unless the task and component when names are declared
// by the package; what names the item in the message.
void CheckDeclared(const TManifest& manifest, const TChoiceCondition& when, const std::string& what)
{
    if (!when.Task.empty() && !FindTask(manifest, when.Task))
        throw EUsageError(what + ": the task \"" + when.Task + "\" is not one of \"tasks\"");
    if (!when.Component.empty() && !FindComponent(manifest, when.Component))
        throw EUsageError(what + ": the component \"" + when.Component + "\" is not one of \"components\"");
}

// The items besides files and the Windows versions, from the package file
// into the manifest; what an item needs chosen must be declared. The
// package file has checked each field; the items' files stay as written
// until ResolveItemFiles.
void AddItems(const TPackageCommand& command, TManifest& manifest)
{
    manifest.Registry = command.Registry;
    manifest.Associations = command.Associations;
    manifest.Protocols = command.Protocols;
    manifest.Prerequisites = command.Prerequisites;
    manifest.Actions = command.Actions;
    manifest.Environment = command.Environment;
    const auto checkAll = [&](const auto& items, const char* key, auto nameOf) {
        for (const auto& item : items)
            CheckDeclared(manifest, item.When, command.OptionName(key) + ", " + nameOf(item));
    };
    checkAll(manifest.Registry, "registry",
             [](const TRegistrySpec& i) { return i.Key + (i.Name.empty() ? "" : "\\" + i.Name); });
    checkAll(manifest.Associations, "associations", [](const TAssociationSpec& i) { return i.Extension; });
    checkAll(manifest.Protocols, "protocols", [](const TProtocolSpec& i) { return i.Scheme; });
    checkAll(manifest.Prerequisites, "prerequisites", [](const TPrerequisiteSpec& i) { return i.File; });
    checkAll(manifest.Actions, "actions", [](const TActionSpec& i) { return i.File; });
    checkAll(manifest.Environment, "environment", [](const TEnvironmentSpec& i) { return i.Name; });
    if (command.MinWindows) manifest.MinWindows = *command.MinWindows;
    if (command.MaxWindows) manifest.MaxWindows = *command.MaxWindows;
    if (!manifest.MinWindows.empty() && !manifest.MaxWindows.empty() &&
        WindowsBoundsCross(manifest.MinWindows, manifest.MaxWindows, "min-windows", "max-windows"))
        throw EUsageError(command.OptionName("min-windows") + " " + manifest.MinWindows + " is newer than " +
                          command.OptionName("max-windows") + " " + manifest.MaxWindows);
}

// The shortcuts, PATH entry, program to run, components and tasks, read
// into the manifest; what a shortcut or the PATH entry needs chosen must be
// declared. The components' files stay as written until ResolveComponents.
void AddInstallActions(const TPackageCommand& command, TManifest& manifest)
{
    manifest.Components = command.Components;
    manifest.Tasks = command.Tasks;
    for (const TComponentSpec& component : manifest.Components) {
        if (!IsOptionName(component.Name)) throw EUsageError("components: \"" + component.Name + "\" is not a name");
        if (FindComponent(manifest, component.Name) != &component)
            throw EUsageError("components: the name \"" + component.Name + "\" is given twice");
    }
    for (const TTaskSpec& task : manifest.Tasks) {
        if (!IsOptionName(task.Name)) throw EUsageError("tasks: \"" + task.Name + "\" is not a name");
        if (FindTask(manifest, task.Name) != &task)
            throw EUsageError("tasks: the name \"" + task.Name + "\" is given twice");
    }
    const auto shortcuts = [](const std::vector<std::string>& texts, const char* option) {
        std::vector<TShortcutSpec> list;
        for (const std::string& text : texts) {
            try {
                list.push_back(ParseShortcut(text));
            } catch (const EInvalidManifest& error) {
                throw EUsageError(std::string(option) + " \"" + text + "\": " + error.Message());
            }
        }
        return list;
    };
    manifest.Shortcuts = shortcuts(command.Shortcuts, "--shortcut");
    manifest.DesktopShortcuts = shortcuts(command.DesktopShortcuts, "--desktop-shortcut");
    for (const auto& [list, option] :
         {std::pair {&manifest.Shortcuts, "--shortcut (\"shortcuts\")"},
          std::pair {&manifest.DesktopShortcuts, "--desktop-shortcut (\"desktop-shortcuts\")"}}) {
        for (const TShortcutSpec& shortcut : *list)
            CheckDeclared(manifest, shortcut.When, std::string(option) + " \"" + shortcut.Name + "\"");
    }
    for (const auto& [value, option, field] : {std::tuple {&command.AddToPath, "--add-to-path", &manifest.PathEntry},
                                               std::tuple {&command.Run, "--run", &manifest.Run}}) {
        if (!*value) continue;
        std::string path = **value;
        try {
            // The PATH entry may begin with what it needs chosen, as a shortcut does.
            if (field == &manifest.PathEntry) manifest.PathWhen = TakeCondition(path, option);
            CheckPackagePath(path, option);
        } catch (const EInvalidManifest& error) {
            throw EUsageError(error.Message());
        }
        *field = path;
    }
    CheckDeclared(manifest, manifest.PathWhen, "--add-to-path (\"add-to-path\")");
    AddItems(command, manifest);
}

// The key (EntryKeyOf) of the payload's entry that path, as the publisher
// writes it, names: its "." and empty parts left out, so "./bin//" is bin
// and "." the payload itself ("").
std::string PayloadKeyOf(const std::string& path)
{
    std::string name;
    std::string part;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (!part.empty() && part != ".") name += (name.empty() ? "" : "\\") + part;
            part.clear();
        } else {
            part += path[i];
        }
    }
    return EntryKeyOf(name);
}

// Refuses shortcuts and a program to run that name no file of the payload,
// and a PATH entry that is no directory of it: the installer would make
// shortcuts to nothing.
void CheckInstallActions(const TPackageCommand& command, const TManifest& manifest,
                         const std::vector<TInputFile>& inputs)
{
    const auto isFile = [&](const std::string& path) {
        return std::any_of(inputs.begin(), inputs.end(),
                           [&](const TInputFile& input) { return SameTextAscii(input.Name, PayloadKeyOf(path)); });
    };
    const auto isDirectory = [&](const std::string& path) {
        const std::string prefix = PayloadKeyOf(path) + "\\";
        return std::any_of(inputs.begin(), inputs.end(), [&](const TInputFile& input) {
            return input.Name.size() > prefix.size() && SameTextAscii(input.Name.substr(0, prefix.size()), prefix);
        });
    };
    for (const auto& [list, option] : {std::pair {&manifest.Shortcuts, "--shortcut"},
                                       std::pair {&manifest.DesktopShortcuts, "--desktop-shortcut"}}) {
        for (const TShortcutSpec& shortcut : *list) {
            if (!isFile(shortcut.File))
                throw EUsageError(std::string(option) + " \"" + ShortcutText(shortcut) + "\": " + shortcut.File +
                                  " is not a file of the payload");
        }
    }
    if (!manifest.Run.empty() && !isFile(manifest.Run))
        throw EUsageError("--run " + manifest.Run + ": not a file of the payload");
    // The programs the items start and the icons they show.
    const auto checkFile = [&](const std::string& key, const std::string& item, const char* field,
                               const std::string& path) {
        if (!path.empty() && !isFile(path))
            throw EUsageError(command.OptionName(key) + ", " + item + ": \"" + field + "\" " + path +
                              " is not a file of the payload");
    };
    for (const TAssociationSpec& item : manifest.Associations) {
        checkFile("associations", item.Extension, "file", item.File);
        checkFile("associations", item.Extension, "icon", IconFile(item.Icon));
    }
    for (const TProtocolSpec& item : manifest.Protocols) {
        checkFile("protocols", item.Scheme, "file", item.File);
        checkFile("protocols", item.Scheme, "icon", IconFile(item.Icon));
    }
    for (const TActionSpec& item : manifest.Actions) checkFile("actions", item.File, "file", item.File);
    for (const TPrerequisiteSpec& item : manifest.Prerequisites)
        checkFile("prerequisites", item.File, "file", item.File);
    if (!manifest.PathEntry.empty() && PayloadKeyOf(manifest.PathEntry).size() > 0 && !isDirectory(manifest.PathEntry))
        throw EUsageError("--add-to-path " + manifest.PathEntry + ": not a directory of the payload");
    // An install for the current user runs without administrator rights, and
    // the machine's registry is not its to write: it would fail on every
    // machine but the publisher's own test one.
    if (manifest.Privileges != TPrivileges::Admin) {
        for (const TRegistrySpec& item : manifest.Registry) {
            if (item.Root != TRegistryRoot::LocalMachine) continue;
            throw EUsageError(command.OptionName("registry") + ", " + item.Key +
                              ": root = \"HKLM\" needs privileges = \"admin\"; an install for the current user "
                              "cannot write the machine's registry (\"HKA\" writes HKLM for all users and HKCU for "
                              "one)");
        }
    }
}

// The components' files, as written in the package file, made the entry
// names of the payload they cover: a file, or every file under a
// directory. Raises EUsageError for a path that is neither, and for a file
// two components name.
void ResolveComponents(TManifest& manifest, const std::vector<TInputFile>& inputs)
{
    std::map<std::string, std::string> owner;  // entry key (folded) -> the component naming it
    for (TComponentSpec& component : manifest.Components) {
        const std::string at = "components: \"" + component.Name + "\": files: ";
        std::vector<std::string> entries;
        for (const std::string& path : component.Entries) {
            const std::string key = PayloadKeyOf(path);
            try {
                CheckPackagePath(path, "files");
            } catch (const EInvalidManifest&) {
                throw EUsageError(at + "\"" + path + "\" is not a path of the payload");
            }
            if (key.empty()) throw EUsageError(at + "\"" + path + "\" is not a path of the payload");
            bool found = false;
            for (const TInputFile& input : inputs) {
                const bool under = input.Name.size() > key.size() && input.Name[key.size()] == '\\' &&
                                   SameTextAscii(input.Name.substr(0, key.size()), key);
                if (!under && !SameTextAscii(input.Name, key)) continue;
                found = true;
                const auto [it, added] = owner.emplace(EntryKeyOf(input.Name), component.Name);
                if (!added && it->second != component.Name)
                    throw EUsageError("components: " + input.Name + " is named by \"" + it->second + "\" and by \"" +
                                      component.Name + "\"; a file belongs to one component");
                if (added) entries.push_back(input.Name);
            }
            if (!found) throw EUsageError(at + "\"" + path + "\" is not a file or directory of the payload");
        }
        component.Entries = entries;
    }
}

// The files the items name made the entry names of archive 2 that hold
// them (CheckInstallActions found each), in the archive's letter case and
// with backslashes: the installer runs a prerequisite from archive 2 (and
// leaves it out of the install), and writes the others' paths into command
// lines the shell reads.
void ResolveItemFiles(TManifest& manifest, const std::vector<TInputFile>& inputs)
{
    const auto resolve = [&](std::string& path) {
        const std::string key = PayloadKeyOf(path);
        const auto input = std::find_if(inputs.begin(), inputs.end(),
                                        [&](const TInputFile& file) { return SameTextAscii(file.Name, key); });
        if (input != inputs.end()) path = input->Name;
    };
    // An icon is FILE or FILE,INDEX; the index stays as written.
    const auto resolveIcon = [&](std::string& icon) {
        if (icon.empty()) return;
        std::string file = IconFile(icon);
        const std::string index = icon.substr(file.size());
        resolve(file);
        icon = file + index;
    };
    for (TPrerequisiteSpec& item : manifest.Prerequisites) resolve(item.File);
    for (TActionSpec& item : manifest.Actions) resolve(item.File);
    for (TAssociationSpec& item : manifest.Associations) {
        resolve(item.File);
        resolveIcon(item.Icon);
    }
    for (TProtocolSpec& item : manifest.Protocols) {
        resolve(item.File);
        resolveIcon(item.Icon);
    }
}

// The sign command with every {file} replaced by file, quoted for the shell.
std::string SignCommandFor(const std::string& command, const std::string& file)
{
    std::string line;
    size_t from = 0;
    for (size_t at; (at = command.find(kSignCommandFile, from)) != std::string::npos;
         from = at + std::char_traits<char>::length(kSignCommandFile))
        line += command.substr(from, at - from) + QuotedForShell(file);
    return line + command.substr(from);
}

// Runs the sign command on file, which it signs in place; what names the
// file for messages. When it fails, what it wrote goes to the error stream
// as it is, and EPackageError names its exit code; so when it cannot be
// started.
void SignFile(const std::string& command, const std::string& file, const std::string& what, TZkiContext& context)
{
    const std::string line = SignCommandFor(command, file);
    TShellCommandResult result;
    try {
        result = RunShellCommand(line);
    } catch (const EShellCommandError& error) {
        throw EPackageError("--sign-command could not sign " + what + ": " + error.Message());
    }
    if (result.ExitCode != 0) {
        context.Err << result.Output;
        if (!result.Output.empty() && result.Output.back() != '\n') context.Err << '\n';
        throw EPackageError("--sign-command failed with exit code " + std::to_string(result.ExitCode) + " on " + what +
                            ": " + line + (result.Output.empty() ? " (no output)" : " (its output above)"));
    }
}

// A name beside path for a file the sign command gets: a temporary name
// that ends like path's, since a signer may tell a program by its extension.
std::string SigningNameBeside(const std::string& path)
{
    return TemporaryNameBeside(path) + TextFromPath(PathFromText(path).extension());
}

// Says on the error stream what the system's list of installed programs and
// package managers lose when the package names no version or no publisher;
// the package is built all the same.
void WarnOfMissingListing(const TPackageCommand& command, const TManifest& manifest, TZkiContext& context)
{
    if (manifest.DisplayVersion.empty())
        context.Err << "zki: warning: no " << command.OptionName("version")
                    << ": the system's list of installed programs shows no version of the package, and package "
                       "managers cannot tell an upgrade from the version installed (zki winget and zki choco "
                       "refuse the package)\n";
    if (manifest.Publisher.empty())
        context.Err << "zki: warning: no " << command.OptionName("company")
                    << ": the system's list of installed programs shows no publisher of the package, and package "
                       "managers' listings have none (zki winget and zki choco refuse the package)\n";
}

}  // namespace

void CheckSignCommand(const std::string& command)
{
    if (command.find(kSignCommandFile) == std::string::npos)
        throw EUsageError("--sign-command: the command has no " + std::string(kSignCommandFile) +
                          " for the file to sign in place");
}

int RunPackage(const TPackageCommand& given, TZkiContext& context)
{
    const TPackageCommand command = WithNormalPaths(given);
    // The messages of these checks name the option and the path in full.
    std::vector<TArchive1Entry> images;
    if (const int code = Guarded(context, {}, [&] {
            images = CheckPackageInputs(command);
            return kExitSuccess;
        }))
        return code;
    return Guarded(context, command.Output, [&] {
        TCreateOptions options;
        options.Method = MethodFromOption(command.Method);
        options.SolidBlock = command.SolidBlock;
        options.Dictionary = command.Dictionary;
        options.Level = LevelFor(options.Method, command.Level);
        options.Jobs = command.Jobs;
        options.SourceDateEpoch = SourceDateEpochOf(context.Env);
        const fs::path output = PathFromText(command.Output);
        TManifest manifest;
        manifest.Name = command.Name ? *command.Name : TextFromPath(output.stem());
        manifest.Target = command.Target;
        if (command.Id) {
            if (command.Id->empty()) throw EUsageError("--id: the identity may not be empty");
            manifest.Id = *command.Id;
        }
        manifest.Privileges =
            command.Privileges ? ParsePrivileges(*command.Privileges) : DefaultPrivileges(command.Target);
        if (manifest.Privileges == TPrivileges::Choose) {
            manifest.UserTarget = command.UserTarget;
            if (command.DefaultScope) manifest.DefaultScope = ParseScope(*command.DefaultScope);
        } else if (!command.UserTarget.empty() || command.DefaultScope) {
            throw EUsageError(command.OptionName(command.UserTarget.empty() ? "default-scope" : "user-target") +
                              " is for packages whose install chooses its scope (privileges \"choose\"), not " +
                              PrivilegesText(manifest.Privileges) + " ones");
        }
        const std::optional<TBranding> branding = BrandingOf(command, output);
        // The list of installed programs shows the version as the publisher
        // wrote it ("1.2.3"); only the version resource holds four numbers.
        if (branding && branding->Version) manifest.DisplayVersion = *command.Version;
        if (command.Company) manifest.Publisher = *command.Company;
        manifest.HomePage = command.HomePage.value_or("");
        manifest.SupportUrl = command.SupportUrl.value_or("");
        manifest.LicenseName = command.LicenseName.value_or("");
        manifest.WingetId = command.WingetId.value_or("");
        manifest.Description = command.Description.value_or("");
        AddInstallActions(command, manifest);
        const std::vector<TLicenseEntry> licenses = AddLicenses(command, manifest);
        NamePageImages(command, images, manifest);
        try {
            // Refuses line breaks before any work; the components' files
            // are checked against the payload once it is collected.
            TManifest early = manifest;
            for (TComponentSpec& component : early.Components) component.Entries.clear();
            FormatManifest(early);
        } catch (const EInvalidManifest& error) {
            throw EUsageError(error.Message());
        }
        WarnOfMissingListing(command, manifest, context);

        const auto [launcher, installer] = ChooseStubs(command, context);
        const std::vector<uint8_t> image = ReadWholeFile(PathFromText(launcher));
        try {
            CheckLauncherImage(image);
        } catch (const EPackageError& error) {
            throw EPackageError(launcher + ": " + error.Message());
        }
        if (!command.Native) {
            CheckImageFlavour(image, command.Arch, launcher);
            CheckImageFlavour(ReadWholeFile(PathFromText(installer)), command.Arch, installer);
        }
        // The execution level and the branding go into the image before the
        // marker is written and the payload appended; an image that cannot
        // take them is refused before any compression.
        const std::vector<uint8_t> launcherImage = PrepareImage(image, branding, manifest.Privileges, launcher);
        // Archive 1 stays LH5 (the launcher reads it). With the LH5 methods
        // it takes their level, which the user chose for speed or size; with
        // LZMA, whose levels are the coder's, the smallest LH5 (0.2 s for
        // 300 KB, 2% smaller).
        const int32_t installerLevel = options.Method == kMethodSolidLzma ? kMaxCompressLevel : options.Level;
        const std::vector<TInputFile> inputs = CollectInputs(PathFromText(command.Directory), command.Paths, {output});
        CheckInstallActions(command, manifest, inputs);
        ResolveComponents(manifest, inputs);
        ResolveItemFiles(manifest, inputs);
        if (command.SignCommand) CheckSignCommand(*command.SignCommand);
        // The installer signed in a copy beside the output, which goes once
        // archive 1 is made.
        std::vector<uint8_t> program = ReadWholeFile(PathFromText(installer));
        // The uninstaller is a copy of the installer program: with the
        // package's icon it shows that icon in the list of installed programs.
        if (branding && !branding->Icon.empty()) {
            try {
                if (IsPeImage(program)) program = InstallerImageWithIcon(program, branding->Icon);
            } catch (const Exception& error) {
                throw EResourceError(installer + ": " + error.Message());
            }
        }
        // The temporary files beside the output: failures to write them name the output.
        const std::string installerCopy = SigningNameBeside(JoinPath(TextFromPath(fs::absolute(output).parent_path()),
                                                                     TextFromPath(PathFromText(installer).filename())));
        const std::string packageTemporary = SigningNameBeside(TextFromPath(fs::absolute(output)));
        std::vector<uint8_t> archive1;
        TCreateSummary summary;
        int64_t archive2Size = 0;
        try {
            if (!output.parent_path().empty()) {
                std::error_code error;
                fs::create_directories(SystemPath(output.parent_path()), error);
                if (error)
                    throw EPackageWriteError("cannot make the folder " + TextFromPath(output.parent_path()) + ": " +
                                             error.message());
            }
            if (command.SignCommand) {
                TTemporaryFile copy(installerCopy);
                {
                    TFileStream file(copy.Path(), TFileMode::CreateExclusive);
                    file.WriteBuffer(program.data(), static_cast<int32_t>(program.size()));
                }
                SignFile(*command.SignCommand, copy.Path(), "the installer program (" + installer + ")", context);
                program = ReadWholeFile(PathFromText(copy.Path()));
            }
            archive1 = MakeInstallerArchive(program, PathFromText(installer), manifest, licenses, images,
                                            options.SourceDateEpoch, installerLevel);
            CheckInputSizes(inputs);  // before the output is created
            options.SpillDirectory = fs::absolute(output).parent_path();

            // The package is written front to back: the head, archive 2 streamed
            // from the files, then N2 and the marker's value.
            TTemporaryFile temporary(packageTemporary);
            int64_t payloadOffset = 0;  // P: the image's size, and the byte WritePackageHead may have added
            {
                TFileStream out(temporary.Path(), TFileMode::CreateExclusive);
                const TPackageHead head = WritePackageHead(out, launcherImage, archive1);
                options.MaxEnd = head.Start + INT32_MAX;
                TProgressBar bar(context.Err, context.Env.StderrIsTerminal && !command.Quiet, command.Output);
                summary =
                    WriteArchive(out, inputs, options, [&](int64_t done, int64_t total) { bar.Update(done, total); });
                FinishPackage(out, head);
                archive2Size = out.Position() - head.Archive2LengthOffset - 4;
                payloadOffset = head.PayloadOffset;
            }
            if (command.SignCommand) SignFile(*command.SignCommand, temporary.Path(), "the package", context);
            std::error_code ignored;  // a package runs like its launcher
            fs::permissions(SystemPath(PathFromText(temporary.Path())),
                            fs::status(SystemPath(PathFromText(launcher))).permissions(), ignored);
            VerifyPackage(PathFromText(temporary.Path()), payloadOffset, context);
            fs::rename(SystemPath(PathFromText(temporary.Path())), SystemPath(output));
            temporary.Keep();
        } catch (const EFCreateError& error) {
            throw EPackageWriteError(NamingOutput(error.Message(), {packageTemporary, installerCopy}, command.Output));
        } catch (const EWriteError& error) {
            throw EPackageWriteError(NamingOutput(error.Message(), {packageTemporary, installerCopy}, command.Output));
        } catch (const fs::filesystem_error& error) {
            throw EPackageWriteError(NamingOutput(error.what(), {packageTemporary, installerCopy}, command.Output));
        }
        if (!command.Quiet) {
            context.Out << command.Output << ": package \"" << manifest.Name << "\", "
                        << CountOf(summary.Entries, "file", "files") << "; launcher " << launcherImage.size()
                        << " bytes, archive 1 " << archive1.size() << " bytes, archive 2 " << archive2Size
                        << " bytes\n";
        }
        return kExitSuccess;
    });
}

namespace {

// The width of the labels zki info aligns its values behind.
constexpr int kInfoLabelWidth = 19;

std::ostream& InfoLine(std::ostream& out, const std::string& label)
{
    return out << "  " << std::left << std::setw(kInfoLabelWidth) << label << std::right;
}

// A text taken from the package, quoted and escaped as entry names are.
std::string Quoted(const std::string& text) { return '"' + DisplayEntryName(text) + '"'; }

// The lines of the manifest's [Package] section as key and value, in their
// order (ParseManifest has read the text already and refused what does not
// read); the items' sections that follow it are read whole by ParseManifest.
std::vector<std::pair<std::string, std::string>> ManifestLines(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> lines;
    size_t from = 0;
    bool package = true;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') package = SameTextAscii(line, "[Package]");
        const size_t equals = line.find('=');
        if (!package || line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[' ||
            equals == std::string::npos)
            continue;
        lines.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return lines;
}

std::string WhenShown(const TChoiceCondition& when);

std::string ShortcutShown(const TShortcutSpec& shortcut)
{
    std::string text = Quoted(shortcut.Name) + ": " + DisplayEntryName(shortcut.File);
    if (!shortcut.Arguments.empty()) text += ", arguments " + Quoted(shortcut.Arguments);
    return text + WhenShown(shortcut.When);
}

// The choices that an item needs made, as zki info shows them after it.
std::string WhenShown(const TChoiceCondition& when)
{
    std::string text;
    if (!when.Task.empty()) text += " task " + when.Task;
    if (!when.Component.empty()) text += (text.empty() ? " " : ", ") + std::string("component ") + when.Component;
    return text.empty() ? text : " (with" + text + ")";
}

// A component or a task: its name, how it is chosen, what it says.
std::string OptionShown(const std::string& name, const char* how, const std::vector<TLocalText>& descriptions)
{
    std::string text = name + ", " + how;
    const std::string description = PickText(descriptions);
    if (!description.empty()) text += ": " + Quoted(description);
    return text;
}

// ", arguments \"...\"" when there are any.
std::string ArgumentsShown(const std::string& arguments)
{
    return arguments.empty() ? std::string() : ", arguments " + Quoted(arguments);
}

std::string CodesShown(const std::vector<uint32_t>& codes)
{
    return ", success codes " + (codes.empty() ? std::string("0") : SuccessCodesText(codes));
}

std::string ViewShown(TRegistryView view)
{
    return view == TRegistryView::Native ? std::string() : std::string(", ") + RegistryViewText(view) + "-bit view";
}

// The Windows versions and the items besides files, one line each, only
// those the manifest holds.
void ShowItems(std::ostream& out, const TManifest& manifest)
{
    if (!manifest.MinWindows.empty() || !manifest.MaxWindows.empty()) {
        InfoLine(out, "Windows") << (manifest.MinWindows.empty()   ? "up to " + DisplayEntryName(manifest.MaxWindows)
                                     : manifest.MaxWindows.empty() ? DisplayEntryName(manifest.MinWindows) + " or newer"
                                                                   : DisplayEntryName(manifest.MinWindows) + " to " +
                                                                         DisplayEntryName(manifest.MaxWindows))
                                 << '\n';
    }
    for (const TRegistrySpec& item : manifest.Registry) {
        std::string value;
        if (item.Type == TRegistryType::Multi) {
            for (const std::string& text : item.Strings) value += (value.empty() ? "" : ", ") + Quoted(text);
            value = "[" + value + "]";
        } else {
            value = item.Type == TRegistryType::Dword || item.Type == TRegistryType::Qword
                        ? DisplayEntryName(item.Value)
                        : Quoted(item.Value);
        }
        InfoLine(out, "registry value") << DisplayEntryName(RegistryRootText(item.Root) + ("\\" + item.Key)) << ", "
                                        << (item.Name.empty() ? std::string("(default)") : Quoted(item.Name)) << " = "
                                        << RegistryTypeText(item.Type) << " " << value << ViewShown(item.View)
                                        << (item.KeepOnUninstall ? ", kept on uninstall" : "") << WhenShown(item.When)
                                        << '\n';
    }
    for (const TAssociationSpec& item : manifest.Associations) {
        InfoLine(out, "file type") << DisplayEntryName(item.Extension) << " as " << DisplayEntryName(item.ProgId)
                                   << (item.Description.empty() ? "" : " " + Quoted(item.Description)) << ": "
                                   << DisplayEntryName(item.File) << ArgumentsShown(item.Arguments)
                                   << (item.Icon.empty() ? "" : ", icon " + DisplayEntryName(item.Icon))
                                   << WhenShown(item.When) << '\n';
    }
    for (const TProtocolSpec& item : manifest.Protocols) {
        InfoLine(out, "protocol") << DisplayEntryName(item.Scheme) << ":"
                                  << (item.Description.empty() ? "" : " " + Quoted(item.Description)) << " "
                                  << DisplayEntryName(item.File) << ArgumentsShown(item.Arguments)
                                  << (item.Icon.empty() ? "" : ", icon " + DisplayEntryName(item.Icon))
                                  << WhenShown(item.When) << '\n';
    }
    for (const TPrerequisiteSpec& item : manifest.Prerequisites) {
        InfoLine(out, "prerequisite") << (item.Description.empty() ? "" : Quoted(item.Description) + ": ")
                                      << DisplayEntryName(item.File) << ArgumentsShown(item.Arguments)
                                      << CodesShown(item.SuccessCodes);
        if (item.SkipIf) {
            out << ", skipped when " << DisplayEntryName(RootedKeyText(*item.SkipIf))
                << (item.SkipIf->Name.empty() ? std::string() : " " + Quoted(item.SkipIf->Name)) << " is there"
                << ViewShown(item.SkipIf->View);
        }
        out << WhenShown(item.When) << '\n';
    }
    for (const TActionSpec& item : manifest.Actions) {
        InfoLine(out, "action") << (item.Time == TActionTime::AfterInstall ? "after install: " : "before uninstall: ")
                                << DisplayEntryName(item.File) << ArgumentsShown(item.Arguments)
                                << CodesShown(item.SuccessCodes) << (item.Hidden ? ", hidden" : ", shown")
                                << WhenShown(item.When) << '\n';
    }
    for (const TEnvironmentSpec& item : manifest.Environment) {
        const char* how = item.Mode == TEnvironmentMode::Set      ? " set to "
                          : item.Mode == TEnvironmentMode::Append ? " appended with "
                                                                  : " prepended with ";
        InfoLine(out, "environment") << DisplayEntryName(item.Name) << how << Quoted(item.Value) << WhenShown(item.When)
                                     << '\n';
    }
}

// The installer's manifest, every field with its label. entrySizes gives
// archive 1's entries by name (the licence's size). Returns false (after
// reporting) when the licence it names is not in archive 1.
bool ShowManifest(TZkiContext& context, const std::string& file, const std::string& text,
                  const std::vector<std::pair<std::string, int64_t>>& entrySizes)
{
    std::ostream& out = context.Out;
    const TManifest manifest = ParseManifest(text);
    const auto lines = ManifestLines(text);
    std::string version;
    for (const auto& [key, value] : lines) {
        if (SameTextAscii(key, "Version")) version = value;
    }
    out << "installer manifest (" << kManifestEntryName << ", format version " << DisplayEntryName(version) << "):\n";
    const auto orNone = [](const std::string& value) { return value.empty() ? std::string("none") : Quoted(value); };
    InfoLine(out, "name") << Quoted(manifest.Name) << '\n';
    InfoLine(out, "id") << Quoted(IdOf(manifest)) << (manifest.Id.empty() ? " (the name)" : "") << '\n';
    InfoLine(out, "version") << orNone(manifest.DisplayVersion) << '\n';
    InfoLine(out, "publisher") << orNone(manifest.Publisher) << '\n';
    // What the listings show, each when the package gives it.
    for (const auto& [label, value] :
         {std::pair {"description", &manifest.Description}, std::pair {"home page", &manifest.HomePage},
          std::pair {"support", &manifest.SupportUrl}, std::pair {"licence name", &manifest.LicenseName},
          std::pair {"winget id", &manifest.WingetId}}) {
        if (!value->empty()) InfoLine(out, label) << Quoted(*value) << '\n';
    }
    InfoLine(out, "privileges") << PrivilegesText(manifest.Privileges) << '\n';
    const bool chooses = manifest.Privileges == TPrivileges::Choose;
    InfoLine(out, chooses ? "target (all users)" : "target")
        << (manifest.Target.empty() ? std::string("none (the installer's default)") : Quoted(manifest.Target)) << '\n';
    if (chooses) {
        InfoLine(out, "target (user)") << (manifest.UserTarget.empty() ? std::string("none (the installer's default)")
                                                                       : Quoted(manifest.UserTarget))
                                       << '\n';
        InfoLine(out, "default scope") << (manifest.DefaultScope == TInstallScope::AllUsers ? "all users"
                                                                                            : "the current user")
                                       << '\n';
    }
    bool sound = true;
    // A licence entry with its size; "(not in archive 1)" and an error when it is missing.
    const auto showLicense = [&](const std::string& entryName) {
        const auto found = std::find_if(entrySizes.begin(), entrySizes.end(),
                                        [&](const auto& entry) { return SameTextAscii(entry.first, entryName); });
        out << DisplayEntryName(entryName);
        if (found != entrySizes.end()) {
            out << ", " << CountOf(found->second, "byte", "bytes") << '\n';
        } else {
            out << " (not in archive 1)\n";
            ReportError(context, file, entryName, "the licence the manifest names is not in archive 1");
            sound = false;
        }
    };
    if (manifest.License.empty()) {
        InfoLine(out, "licence") << "none\n";
    } else if (manifest.Licenses.empty()) {
        InfoLine(out, "licence");
        showLicense(manifest.License);
    }
    for (const TLocalText& license : manifest.Licenses) {
        InfoLine(out, "licence") << DisplayEntryName(license.Language)
                                 << (SameTextAscii(license.Text, manifest.License) ? " (the default): " : ": ");
        showLicense(license.Text);
    }
    for (const auto& [list, label] :
         {std::pair {&manifest.Shortcuts, "shortcut"}, std::pair {&manifest.DesktopShortcuts, "desktop shortcut"}}) {
        if (list->empty()) InfoLine(out, label) << "none\n";
        for (const TShortcutSpec& shortcut : *list) InfoLine(out, label) << ShortcutShown(shortcut) << '\n';
    }
    InfoLine(out, "PATH entry") << (manifest.PathEntry.empty()
                                        ? std::string("none")
                                        : DisplayEntryName(manifest.PathEntry) + WhenShown(manifest.PathWhen))
                                << '\n';
    InfoLine(out, "run") << (manifest.Run.empty() ? "none" : DisplayEntryName(manifest.Run)) << '\n';
    for (const TComponentSpec& component : manifest.Components) {
        const char* how = component.Required ? "required" : component.Default ? "chosen by default" : "optional";
        InfoLine(out, "component") << DisplayEntryName(OptionShown(component.Name, how, component.Descriptions)) << ", "
                                   << CountOf(static_cast<int64_t>(component.Entries.size()), "file", "files") << '\n';
    }
    for (const TTaskSpec& task : manifest.Tasks) {
        InfoLine(out, "task") << DisplayEntryName(OptionShown(
                                     task.Name, task.Default ? "chosen by default" : "optional", task.Descriptions))
                              << '\n';
    }
    for (const auto& [entry, label] :
         {std::pair {&manifest.SideImage, "side image"}, std::pair {&manifest.HeaderImage, "header image"}}) {
        InfoLine(out, label) << (entry->empty() ? "none" : DisplayEntryName(*entry)) << '\n';
        if (!entry->empty() && std::none_of(entrySizes.begin(), entrySizes.end(),
                                            [&](const auto& e) { return SameTextAscii(e.first, *entry); })) {
            ReportError(context, file, *entry, std::string("the ") + label + " the manifest names is not in archive 1");
            sound = false;
        }
    }
    InfoLine(out, "welcome page") << (manifest.Welcome ? "yes" : "no") << '\n';
    ShowItems(out, manifest);
    // Keys of later versions, which this zki does not read, as they stand.
    static const char* const known[] = {
        "Version",        "Name",       "Id",          "Target",        "Privileges",
        "DisplayVersion", "Publisher",  "License",     "Shortcut",      "DesktopShortcut",
        "AddToPath",      "Run",        "Component",   "ComponentText", "ComponentFile",
        "Task",           "TaskText",   "UserTarget",  "DefaultScope",  "SideImage",
        "HeaderImage",    "Welcome",    "LicenseFile", "MinWindows",    "MaxWindows",
        "HomePage",       "SupportUrl", "LicenseName", "WingetId",      "Description"};
    for (const auto& [key, value] : lines) {
        if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return SameTextAscii(key, k); }))
            InfoLine(out, "other") << DisplayEntryName(key + "=" + value) << " (not read by this zki)\n";
    }
    return sound;
}

// What a launcher image's resources say of the package: its icon, its
// version information and the execution level its application manifest
// asks for. A launcher that is no Windows image has none.
void ShowLauncherResources(TZkiContext& context, const std::vector<uint8_t>& image)
{
    std::ostream& out = context.Out;
    out << "launcher resources:\n";
    TResourceList resources;
    try {
        resources = ReadImageResources(image);
    } catch (const Exception& error) {
        InfoLine(out, "(unreadable)") << DisplayEntryName(error.Message()) << '\n';
        return;
    }
    const auto first = [&](uint16_t type) {
        return std::find_if(resources.begin(), resources.end(), [&](const TResource& resource) {
            return !resource.Type.IsName() && resource.Type.Number == type;
        });
    };
    InfoLine(out, "icon");
    if (const auto group = first(kResourceTypeGroupIcon); group == resources.end()) {
        out << "none\n";
    } else {
        try {
            const size_t count = IconGroupIds(group->Data).size();
            out << CountOf(static_cast<int64_t>(count), "image", "images");
            // Each entry of a group: width and height first, 0 meaning 256.
            constexpr size_t kGroupHeader = 6, kGroupEntry = 14;
            for (size_t i = 0; i < count; ++i) {
                const uint8_t* entry = group->Data.data() + kGroupHeader + i * kGroupEntry;
                out << (i == 0 ? ": " : ", ") << (entry[0] == 0 ? 256 : entry[0]) << 'x'
                    << (entry[1] == 0 ? 256 : entry[1]);
            }
            out << '\n';
        } catch (const Exception& error) {
            out << "unreadable: " << DisplayEntryName(error.Message()) << '\n';
        }
    }
    if (const auto version = first(kResourceTypeVersion); version == resources.end()) {
        InfoLine(out, "version info") << "none\n";
    } else {
        try {
            const TVersionInfo info = ReadVersionInfo(version->Data);
            for (const auto& [key, value] : info.Strings)
                InfoLine(out, DisplayEntryName(Utf8FromUtf16(key))) << Quoted(Utf8FromUtf16(value)) << '\n';
        } catch (const Exception& error) {
            InfoLine(out, "version info") << "unreadable: " << DisplayEntryName(error.Message()) << '\n';
        }
    }
    InfoLine(out, "execution level");
    const auto manifest = first(kResourceTypeManifest);
    const std::string text =
        manifest == resources.end() ? std::string() : std::string(manifest->Data.begin(), manifest->Data.end());
    const std::string attribute = "level=\"";
    const size_t element = text.find("requestedExecutionLevel");
    const size_t at = element == std::string::npos ? element : text.find(attribute, element);
    const size_t end = at == std::string::npos ? at : text.find('"', at + attribute.size());
    if (end == std::string::npos)
        out << "not stated\n";
    else
        out << DisplayEntryName(text.substr(at + attribute.size(), end - at - attribute.size())) << '\n';
}

}  // namespace

int RunInfo(const TInfoCommand& command, TZkiContext& context)
{
    return Guarded(context, command.File, [&] {
        TArchiveSet set = OpenArchiveSet(command.File);
        if (!set.Package) throw EPackageError("not a package: no payload marker");
        const TPackageLayout& layout = *set.Package;
        context.Out << command.File << ": package\n"
                    << "  marker at offset   " << layout.MarkerOffset << '\n'
                    << "  payload offset P   " << layout.PayloadOffset << '\n'
                    << "  archive 1 size N1  " << layout.Archive1Size << " (at offset " << layout.Archive1Offset
                    << ")\n"
                    << "  archive 2 size N2  " << layout.Archive2Size << " (at offset " << layout.Archive2Offset
                    << ")\n";
        const TPeHeaders headers = ReadPeHeaders(*set.File, layout.PayloadOffset, 0, "export");
        context.Out << "  launcher           "
                    << (headers.IsPe ? PeFlavourText(headers) : std::string("not a Windows image")) << '\n';
        if (layout.SignatureSize > 0)
            context.Out << "  signature: Authenticode, " << layout.SignatureSize << " bytes (not verified here)\n";
        else
            context.Out << "  signature: none\n";
        bool sound = true;
        {
            TEntrySizes entrySizes;
            const std::optional<std::string> text = ReadManifestText(set, &entrySizes);
            if (text) {
                sound = ShowManifest(context, command.File, *text, entrySizes);
            } else {
                context.Out << "installer manifest: none\n";
                ReportError(context, command.File, kManifestEntryName, "archive 1 holds no installer manifest");
                sound = false;
            }
        }
        if (headers.IsPe) {
            std::vector<uint8_t> image(static_cast<size_t>(layout.PayloadOffset));
            set.File->SetPosition(0);
            set.File->ReadBuffer(image.data(), static_cast<int32_t>(image.size()));
            ShowLauncherResources(context, image);
        }
        for (const TArchivePart& part : set.Parts)
            sound = ListArchivePart(context, command.File, set, part, false) && sound;
        if (command.Test) {
            TProgressBar bar(context.Err, context.Env.StderrIsTerminal, command.File);
            bool failed = false;
            int tested = 0;
            for (const TArchivePart& part : set.Parts)
                tested += TestArchivePart(context, command.File, set, part, 0, bar, failed);
            if (failed) return kExitDataError;
            context.Out << "  " << CountOf(tested, "entry", "entries") << " OK\n";
        }
        return sound ? kExitSuccess : kExitDataError;
    });
}

}  // namespace zki
