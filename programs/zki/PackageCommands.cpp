// zki package and zki info.
//
// With a sign command, zki package signs the two programs a package starts,
// each in place under a temporary name: the installer program before it
// goes into archive 1 (so that the uninstall.exe every install copies from
// it is signed), and the finished package before it is renamed onto the
// output. A signer appends its certificate table behind archive 2, which
// the readers of the layout take as they take any signed package.
#include <algorithm>
#include <iomanip>
#include <map>
#include <tuple>

#include "instcompress/ArchiveWriter.h"
#include "instcompress/lzma/SolidLzma.h"
#include "package/ArchiveStreams.h"
#include "package/Branding.h"
#include "package/Manifest.h"
#include "package/PayloadMarker.h"
#include "package/PeHeaders.h"
#include "package/PeSignature.h"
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

// Archive 1: the installer program first, then its manifest, then the
// licence text when there is one, all LH5 at the given level. The entries
// take the time of the installer's file.
std::vector<uint8_t> MakeInstallerArchive(const std::vector<uint8_t>& program, const fs::path& installer,
                                          const TManifest& manifest, const std::string& license,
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
    if (!manifest.License.empty()) {
        writer.Add(PrepareEntry(settings, kLicenseEntryName, reinterpret_cast<const uint8_t*>(license.data()),
                                static_cast<int32_t>(license.size()), kMethodLH5, when));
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
            launcher = TextFromPath(FindStub(candidates.Launchers, kind + " launcher image", "--launcher"));
        if (installer.empty())
            installer = TextFromPath(FindStub(candidates.Installers, kind + " installer", "--installer"));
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
// the installer reads.
std::string ReadLicense(const std::string& file)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(PathFromText(file));
    std::string text(bytes.begin(), bytes.end());
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (text.empty()) throw EUsageError("--license " + file + ": the file is empty");
    if (text.size() > static_cast<size_t>(kLicenseMaxSize))
        throw EUsageError("--license " + file + ": " + std::to_string(text.size()) + " bytes, more than the " +
                          std::to_string(kLicenseMaxSize) + " the installer shows");
    if (!IsValidUtf8(text)) throw EUsageError("--license " + file + ": the text is not UTF-8");
    return text;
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
}

// An entry name as the payload holds it: backslashes, no "." parts.
std::string EntryKey(const std::string& path)
{
    std::string key;
    std::string part;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (!part.empty() && part != ".") key += (key.empty() ? "" : "\\") + part;
            part.clear();
        } else {
            part += path[i];
        }
    }
    return key;
}

// Refuses shortcuts and a program to run that name no file of the payload,
// and a PATH entry that is no directory of it: the installer would make
// shortcuts to nothing.
void CheckInstallActions(const TManifest& manifest, const std::vector<TInputFile>& inputs)
{
    const auto isFile = [&](const std::string& path) {
        return std::any_of(inputs.begin(), inputs.end(),
                           [&](const TInputFile& input) { return SameTextAscii(input.Name, EntryKey(path)); });
    };
    const auto isDirectory = [&](const std::string& path) {
        const std::string prefix = EntryKey(path) + "\\";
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
    if (!manifest.PathEntry.empty() && EntryKey(manifest.PathEntry).size() > 0 && !isDirectory(manifest.PathEntry))
        throw EUsageError("--add-to-path " + manifest.PathEntry + ": not a directory of the payload");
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
            const std::string key = EntryKey(path);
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
                std::string folded = input.Name;
                std::transform(folded.begin(), folded.end(), folded.begin(),
                               [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
                const auto [it, added] = owner.emplace(folded, component.Name);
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

}  // namespace

void CheckSignCommand(const std::string& command)
{
    if (command.find(kSignCommandFile) == std::string::npos)
        throw EUsageError("--sign-command: the command has no " + std::string(kSignCommandFile) +
                          " for the file to sign in place");
}

int RunPackage(const TPackageCommand& command, TZkiContext& context)
{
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
        const std::optional<TBranding> branding = BrandingOf(command, output);
        // The list of installed programs shows the version as the publisher
        // wrote it ("1.2.3"); only the version resource holds four numbers.
        if (branding && branding->Version) manifest.DisplayVersion = *command.Version;
        if (command.Company) manifest.Publisher = *command.Company;
        AddInstallActions(command, manifest);
        const std::string license = command.License ? ReadLicense(*command.License) : std::string();
        if (command.License) manifest.License = kLicenseEntryName;
        try {
            // Refuses line breaks before any work; the components' files
            // are checked against the payload once it is collected.
            TManifest early = manifest;
            for (TComponentSpec& component : early.Components) component.Entries.clear();
            FormatManifest(early);
        } catch (const EInvalidManifest& error) {
            throw EUsageError(error.Message());
        }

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
        CheckInstallActions(manifest, inputs);
        ResolveComponents(manifest, inputs);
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
        if (command.SignCommand) {
            TTemporaryFile copy(SigningNameBeside(JoinPath(TextFromPath(fs::absolute(output).parent_path()),
                                                           TextFromPath(PathFromText(installer).filename()))));
            {
                TFileStream file(copy.Path(), TFileMode::CreateExclusive);
                file.WriteBuffer(program.data(), static_cast<int32_t>(program.size()));
            }
            SignFile(*command.SignCommand, copy.Path(), "the installer program (" + installer + ")", context);
            program = ReadWholeFile(PathFromText(copy.Path()));
        }
        const std::vector<uint8_t> archive1 = MakeInstallerArchive(program, PathFromText(installer), manifest, license,
                                                                   options.SourceDateEpoch, installerLevel);
        CheckInputSizes(inputs);  // before the output is created
        options.SpillDirectory = fs::absolute(output).parent_path();

        // The package is written front to back: the head, archive 2 streamed
        // from the files, then N2 and the marker's value.
        TTemporaryFile temporary(SigningNameBeside(TextFromPath(fs::absolute(output))));
        TCreateSummary summary;
        int64_t archive2Size = 0;
        int64_t payloadOffset = 0;  // P: the image's size, and the byte WritePackageHead may have added
        {
            TFileStream out(temporary.Path(), TFileMode::CreateExclusive);
            const TPackageHead head = WritePackageHead(out, launcherImage, archive1);
            options.MaxEnd = head.Start + INT32_MAX;
            TProgressBar bar(context.Err, context.Env.StderrIsTerminal && !command.Quiet, command.Output);
            summary = WriteArchive(out, inputs, options, [&](int64_t done, int64_t total) { bar.Update(done, total); });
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
        if (!command.Quiet) {
            context.Out << command.Output << ": package \"" << manifest.Name << "\", "
                        << CountOf(summary.Entries, "file", "files") << "; launcher " << launcherImage.size()
                        << " bytes, archive 1 " << archive1.size() << " bytes, archive 2 " << archive2Size
                        << " bytes\n";
        }
        return kExitSuccess;
    });
}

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
        {
            const TPeHeaders headers = ReadPeHeaders(*set.File, layout.PayloadOffset, 0, "export");
            context.Out << "  launcher           "
                        << (headers.IsPe ? PeFlavourText(headers) : std::string("not a Windows image")) << '\n';
        }
        if (layout.SignatureSize > 0)
            context.Out << "  signature: Authenticode, " << layout.SignatureSize << " bytes (not verified here)\n";
        else
            context.Out << "  signature: none\n";
        bool sound = true;
        for (const TArchivePart& part : set.Parts)
            sound = ListArchivePart(context, command.File, set, part, false) && sound;
        {
            TStreamWindow archive1(*set.File, set.Parts[0].Offset, set.Parts[0].Size);
            TZKInstCompress component = SolidLzmaReader();
            TMemoryStream text;
            bool found = false;
            component.WalkArchive(archive1, [&](const TEntryHeader& h, const std::string& name, TStream& stream,
                                                const std::string& compressID) {
                if (found || !SameTextAscii(name, kManifestEntryName)) return;
                if (h.ExpandedSize > kManifestMaxSize)
                    throw EInvalidManifest("the entry claims " + std::to_string(h.ExpandedSize) +
                                           " bytes, more than a manifest may hold");
                found = true;
                ExpandAndVerify(component, text, h, stream, compressID);
            });
            if (found) {
                const std::string raw(text.Bytes().begin(), text.Bytes().end());
                const TManifest manifest = ParseManifest(raw);
                context.Out << "  installer manifest: name \"" << DisplayEntryName(manifest.Name) << "\", target \""
                            << DisplayEntryName(manifest.Target) << "\", privileges "
                            << PrivilegesText(manifest.Privileges) << "\n";
            }
        }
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
