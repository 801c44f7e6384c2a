// zki's command line: one subcommand per task, parsed with CLI11. Each
// command's options are added by a function of their own, bound to the
// fields of that command's record (ZkiCommands.h).
//
// zki package may take its options from a package file as well. The command
// line is parsed once; then each field whose option the command line did
// not give takes the file's value. For that, every package option is added
// through TPackageOptions, which remembers the field the option sets.
//
// Every message is zki's own, "zki: " first: CLI11's errors are reworded
// here (an unknown command lists the commands, a mistyped option or command
// gets the nearest known name), never printed as CLI11 words them.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>

#include "package/ArchiveOperations.h"
#include "platform/Paths.h"
#include "programs/zki/PackageConfig.h"
#include "programs/zki/ZkiCommands.h"
#include "programs/zki/ZkiConfig.h"

namespace zki {

namespace {

// One help text for -l,--level, shared by create and package through AddLevelOption, so the two
// commands describe the level the same way.
const char* const kLevelHelp = "Compression level, 1 to 9. LH5 (default 5): 1-3 fast (greedy), 4-5 lazy,\n"
                               "6 the trie compressor, 7-9 optimal parse (9 smallest). LZMA (default 9):\n"
                               "the LZMA coder's level: 1-4 fast, 5-6 normal, 7-9 smallest, with the\n"
                               "dictionary of the level up to the block's size. LZH has one level and\n"
                               "ignores it";

// Rejects a level outside kMinCompressLevel to kMaxCompressLevel while parsing, so a bad level
// ends as a usage error before any file is touched. It returns the option so that zki package can
// pass it to Bind and let a package file's level fill in when the command line gives none.
CLI::Option* AddLevelOption(CLI::App& command, int32_t& level)
{
    return command.add_option("-l,--level", level, kLevelHelp)
        ->type_name("N")
        ->check(CLI::Range(kMinCompressLevel, kMaxCompressLevel));
}

// Shown at the top of zki's help; with no arguments at all, ParseCommandLine prints the whole help
// to the error stream as a usage error.
const char* const kDescription = "zki makes, lists, tests and extracts archives, and builds installation packages:\n"
                                 "a launcher image followed by archive 1 (the installer and its manifest) and\n"
                                 "archive 2 (the files to install).\n\n"
                                 "Exit codes: 0 success, 1 a data or file error, 2 a usage error.\n"
                                 "Environment: SOURCE_DATE_EPOCH clamps the entry times written by create and\n"
                                 "package, so the same inputs give byte-identical output.";

// Returns nothing, since no caller adds to the option. Each command passes its own help, so create
// can describe scrambling while test and extract describe a key to read with.
void AddKeyOption(CLI::App& command, int32_t& key, const char* what)
{
    command.add_option("-k,--key", key, what)->type_name("KEY");
}

// Two help texts for -j,--jobs: compressing commands (create, package) take the first, expanding
// ones (test, extract) the second.
const char* const kCompressJobsHelp = "Compress up to N entries at once";
const char* const kExpandJobsHelp = "Expand up to N entries at once (default: the processor count, at most 4)";

// The range 1 to kMaxJobs is checked by CLI11 while parsing. The option is returned so that
// package can Bind it like its other options.
CLI::Option* AddJobsOption(CLI::App& command, int& jobs, const char* help)
{
    return command.add_option("-j,--jobs", jobs, help)->type_name("N")->check(CLI::Range(1, kMaxJobs));
}

// CLI11 keeps references to the fields of create, so create must live as long as the parse and its
// use; RunZki keeps it as a local for the whole run.
CLI::App* AddCreateCommand(CLI::App& app, TCreateCommand& create)
{
    CLI::App* command = app.add_subcommand("create", "Make an archive of files and directories");
    command->footer("Directories are recursed; their files go in sorted order. Names are stored\n"
                    "relative to DIR with backslashes. An entry that does not shrink is stored\n"
                    "(method non). The archive is written under a temporary name and renamed\n"
                    "when complete. Method rle cannot be written.");
    command
        ->add_option("-m,--method", create.Method, "Compression method: lh5 (default), lzma (solid blocks), lzh or non")
        ->type_name("METHOD");
    AddLevelOption(*command, create.Level);
    AddKeyOption(*command, create.Key, "Scramble compressed entries with this 32-bit key (0: none)");
    command->add_option("-C,--directory", create.Directory, "Take PATHs and entry names relative to DIR")
        ->type_name("DIR");
    AddJobsOption(*command, create.Jobs, kCompressJobsHelp);
    command->add_flag("-q,--quiet", create.Quiet, "No progress bar and no summary");
    // Positionals fill in the order they are added: the first free word goes to ARCHIVE, and PATH,
    // a vector, takes all the rest. Both are required, so "zki create out.zki" alone is a usage
    // error.
    command->add_option("ARCHIVE", create.Archive, "The archive to write")->required();
    command->add_option("PATH", create.Paths, "Files and directories to store")->required();
    return command;
}

CLI::App* AddListCommand(CLI::App& app, TListCommand& list)
{
    CLI::App* command = app.add_subcommand("list", "List the entries of an archive, or both archives of a package");
    command->add_flag("-v,--verbose", list.Verbose,
                      "Also show the archive header, attributes, data offsets and each solid block's stream");
    // The lambda captures list by reference and sets Scope only when the flag appears; with
    // neither flag, Scope keeps the value TListCommand starts with.
    CLI::Option* installer = command->add_flag_callback(
        "--installer", [&list] { list.Scope = TListScope::Installer; },
        "Only archive 1 of a package: the installer program, its manifest and licence");
    CLI::Option* payload = command->add_flag_callback(
        "--payload", [&list] { list.Scope = TListScope::Payload; },
        "Only archive 2 of a package: the files to install");
    // Giving both --installer and --payload makes CLI11 raise an error during parsing, which
    // ReportParseError passes on in its own lines.
    installer->excludes(payload);
    command->add_option("FILE", list.File, "An archive or a package")->required();
    return command;
}

CLI::App* AddTestCommand(CLI::App& app, TTestCommand& test)
{
    // test takes a key and a job count but no level or method: it only reads.
    CLI::App* command = app.add_subcommand("test", "Expand every entry to nowhere and check its checksum");
    AddKeyOption(*command, test.Key, "The key of keyed entries");
    AddJobsOption(*command, test.Jobs, kExpandJobsHelp);
    command->add_flag("-q,--quiet", test.Quiet, "No progress bar and no summary");
    command->add_option("FILE", test.File, "An archive or a package (both archives are tested)")->required();
    return command;
}

CLI::App* AddExtractCommand(CLI::App& app, TExtractCommand& extract)
{
    // NAME is not required, unlike FILE, so extract may be given a file alone.
    CLI::App* command = app.add_subcommand("extract", "Extract files from an archive or a package's payload");
    command->footer("Names that are absolute, carry a drive letter, contain a \"..\" part or would\n"
                    "land outside DIR through a symbolic link are refused before anything is\n"
                    "written. Each file is written under a temporary name and renamed when its\n"
                    "checksum holds. Names are compared folding a-z only.");
    AddKeyOption(*command, extract.Key, "The key of keyed entries");
    AddJobsOption(*command, extract.Jobs, kExpandJobsHelp);
    command->add_option("-C,--directory", extract.Directory, "Extract into DIR (default: the current directory)")
        ->type_name("DIR");
    command->add_flag("-q,--quiet", extract.Quiet, "No progress bar and no summary");
    command->add_option("FILE", extract.File, "An archive, or a package (its archive 2 is extracted)")->required();
    command->add_option("NAME", extract.Names, "Extract only these entries");
    return command;
}

CLI::App* AddInfoCommand(CLI::App& app, TInfoCommand& info)
{
    // info has no key or job options; with --test, Test is set and RunInfo is also asked to test
    // the entries.
    CLI::App* command = app.add_subcommand("info", "Show a package's layout and the entries of both archives");
    command->add_flag("--test", info.Test, "Also test every entry");
    command->add_option("PACKAGE", info.File, "The package")->required();
    return command;
}

// zki winget and zki choco take the same options.
CLI::App* AddStoreCommand(CLI::App& app, TStoreCommand& store, const char* name, const char* description,
                          const char* footer)
{
    // winget and choco each get their own TStoreCommand, so the same option names on both commands
    // fill different records. --url, --output and PACKAGE are all required; a missing one is a
    // usage error from CLI11.
    CLI::App* command = app.add_subcommand(name, description);
    command->footer(footer);
    command->add_option("--url", store.Url, "Where users download the package file (https://)")
        ->type_name("URL")
        ->required();
    command->add_option("-o,--output", store.Output, "The folder to write the files into (made when missing)")
        ->type_name("DIR")
        ->required();
    command->add_option("PACKAGE", store.File, "The package as it is published (signed, if it is signed)")->required();
    return command;
}

// zki package's options and the record they fill. Each option added through
// Option, Flag or Bind is remembered with the field it sets, so that
// FillFromPackageFile gives the file's value to every field whose option the
// command line left out. CLI11 keeps references into Command: the object
// stays where it was made.
struct TPackageOptions {
    using TCopyField = std::function<void(const TPackageCommand& from, TPackageCommand& to)>;

    // The record RunPackage receives. CLI11 writes into its fields directly, and
    // FillFromPackageFile later copies the file's values into the fields it did not write.
    TPackageCommand Command;
    std::string ConfigFile;  // --config
    bool NoConfig = false;   // --no-config
    // Set by FillFromPackageFile only once the file has been read without error;
    // MissingPackageParts tests it for emptiness to explain why no file helped.
    std::string FileRead;    // the package file read, "" for none
    // Must point at the package subcommand before Option or Flag is called, since both add their
    // options to it; AddPackageCommand sets it first.
    CLI::App* App = nullptr;
    // The options whose absence FillFromPackageFile weighs on its own.
    CLI::Option* Native = nullptr;
    CLI::Option* Arch = nullptr;
    // Directory and Paths are checked together after the file is read, to decide whether the
    // command line's PATHs are taken from the current directory.
    CLI::Option* Directory = nullptr;
    CLI::Option* Paths = nullptr;
    // One pair per bound option, in the order they were added. NameGivenOptions and
    // FillFromPackageFile both walk it; options added straight on App (--config, --no-config) are
    // not here, so no file value ever replaces them.
    std::vector<std::pair<const CLI::Option*, TCopyField>> Fields;

    // Copying is deleted because CLI11 already holds references into this object's Command: a copy
    // would carry a Command that no option writes to.
    TPackageOptions() = default;
    TPackageOptions(const TPackageOptions&) = delete;
    TPackageOptions& operator=(const TPackageOptions&) = delete;

    // Remembers that option sets field; returns option.
    template <typename T>
    CLI::Option* Bind(CLI::Option* option, T TPackageCommand::*field)
    {
        // The lambda keeps the member pointer and copies the whole field, so a vector such as
        // Paths or Shortcuts is replaced as a whole, not merged.
        Fields.emplace_back(option,
                            [field](const TPackageCommand& from, TPackageCommand& to) { to.*field = from.*field; });
        return option;
    }

    template <typename T>
    CLI::Option* Option(const std::string& names, T TPackageCommand::*field, const std::string& help)
    {
        return Bind(App->add_option(names, Command.*field, help), field);
    }

    CLI::Option* Flag(const std::string& names, bool TPackageCommand::*field, const std::string& help)
    {
        // Only for bool fields; a flag that is present sets the field and counts as given, so a
        // file's value for it is then ignored.
        return Bind(App->add_flag(names, Command.*field, help), field);
    }
};

// Built at run time rather than as a constant, since the stub folders are spliced in from
// kWindowsStubsFromBin and its siblings. The std::string around the first of them makes the
// following + operators join strings instead of pointers.
std::string PackageFooter()
{
    return "Archive 1 holds the installer as \"Installer\\VXInstall.exe\" and its manifest\n"
           "(name and target directory); archive 2 holds the PATHs. The payload offset\n"
           "is written into the launcher image's marker, which must still read XXXX.\n"
           "The package is read back and every entry tested before it is renamed into\n"
           "place. The target may use %VAR% (Windows) or ~ and $VAR (POSIX); they are\n"
           "expanded by the installer on the machine it runs on.\n"
           "Without --launcher or --installer, zki takes the Windows ones installed with\n"
           "it, in " +
           std::string(kWindowsStubsFromBin) + " from zki's directory (with --arch x64, in " + kWindows64StubsFromBin +
           ";\nwith --native, this system's, in " + kNativeStubsFromBin +
           "), or those of the build tree it runs from.\n"
           "Every option can be written in a package file (TOML): --config FILE, else\n"
           "zki.toml of the current directory whenever there is one (--no-config: none).\n"
           "Its keys are the long options' names (shortcuts, desktop-shortcuts: arrays;\n"
           "files: the PATHs, relative to directory); paths in it are relative to its\n"
           "own directory. Options and PATHs on the command line override the file's\n"
           "(man zki: PACKAGE FILE).";
}

// The package file, the stubs and the package's kind.
void AddPackageSourceOptions(TPackageOptions& p)
{
    // The file's own path is kept apart from Command: it chooses which file is read, so it cannot
    // come from that file.
    CLI::Option* config = p.App->add_option("--config", p.ConfigFile, "Read the options from this package file (TOML)")
                              ->type_name("FILE");
    // --no-config excludes --config, so giving both is a usage error; ConfigFile and NoConfig then
    // go to PackageConfigFile.
    p.App->add_flag("--no-config", p.NoConfig, "Read no package file, not even zki.toml of the current directory")
        ->excludes(config);
    p.Option("-o,--output", &TPackageCommand::Output, "The package file to write")->type_name("OUT");
    p.Option("--launcher", &TPackageCommand::Launcher, "The launcher image (default: the installed one)")
        ->type_name("FILE");
    p.Option("--installer", &TPackageCommand::Installer, "The installer program (default: the installed one)")
        ->type_name("FILE");
    // Kept so that FillFromPackageFile can tell whether --native was on the command line.
    p.Native = p.Flag("--native", &TPackageCommand::Native,
                      "Default launcher and installer for this system rather than for Windows");
    // Used as a transform, IsMember with ignore_case writes the listed spelling back, so "--arch
    // X64" stores "x64". It also excludes --native: the two on one command line are a usage error.
    p.Arch = p.Option("--arch", &TPackageCommand::Arch,
                      "x86 or x64: the Windows the package is for (default: x86, which also runs on\n"
                      "64-bit Windows); x64 packages install 64-bit applications")
                 ->type_name("ARCH")
                 ->transform(CLI::IsMember({"x86", "x64"}, CLI::ignore_case))
                 ->excludes(p.Native);
    p.Flag("-v,--verbose", &TPackageCommand::Verbose, "Say which launcher and installer are packaged");
}

// A check of CLI11 out of one of the manifest's checks of the listings'
// keys: its message, without the manifest's prefix, or empty for a value
// it takes.
CLI::Validator ListingCheck(void (*check)(const std::string&, const char*))
{
    // Wraps a manifest check as a CLI11 validator: CLI11 takes an empty string as valid and any
    // other as the error message. The empty second argument is passed where the check expects a
    // name, so the reason starts without one.
    return CLI::Validator(
        [check](std::string& text) {
            try {
                check(text, "");
            } catch (const EInvalidManifest& error) {
                const std::string& reason = error.Reason();  // " \"TEXT\": what is wrong", named by nothing
                // The leading spaces are cut off: " \"TEXT\": what is wrong" becomes "\"TEXT\":
                // what is wrong". The min keeps the start within the string when the reason holds
                // spaces only, where substr would otherwise throw.
                return reason.substr(std::min(reason.find_first_not_of(' '), reason.size()));
            }
            return std::string();
        },
        "");
}

// What the installer and Windows show of the package.
void AddPackageIdentityOptions(TPackageOptions& p)
{
    p.Option("--name", &TPackageCommand::Name, "The package name the installer shows (default: OUT's stem)")
        ->type_name("TEXT");
    p.Option("--id", &TPackageCommand::Id,
             "The package's identity across its versions: installing a package whose id\n"
             "is installed already upgrades it (default: the name)")
        ->type_name("ID");
    p.Option("--target", &TPackageCommand::Target, "The directory to install into (default: the installer's)")
        ->type_name("DIR");
    // Used through check, not transform, IsMember accepts "Admin" but stores it as the user typed
    // it; --arch, by contrast, stores the listed spelling.
    p.Option("--privileges", &TPackageCommand::Privileges,
             "user or admin: whether the installer runs elevated (default: admin when the\n"
             "target lies under %ProgramFiles% or %SystemRoot%, else user); choose: the\n"
             "install is for the current user or all users, by /CURRENTUSER or /ALLUSERS")
        ->type_name("LEVEL")
        ->check(CLI::IsMember({"user", "admin", "choose"}, CLI::ignore_case));
    p.Option("--user-target", &TPackageCommand::UserTarget,
             "With --privileges choose: the directory of an install for the current user\n"
             "(default: %LOCALAPPDATA%\\Programs\\NAME); --target is that for all users")
        ->type_name("DIR");
    p.Option("--default-scope", &TPackageCommand::DefaultScope,
             "With --privileges choose: user or all, whom an install is for when neither\n"
             "a switch nor an installed version decides (default: user)")
        ->type_name("SCOPE")
        ->check(CLI::IsMember({"user", "all"}, CLI::ignore_case));
    // Like every Option here, --icon is bound, so an icon named in the package file is used
    // whenever the command line gives none.
    p.Option("--icon", &TPackageCommand::Icon,
             "The package's icon: every image of an .ico file, in place of the launcher's")
        ->type_name("FILE.ico");
    p.Option("--version", &TPackageCommand::Version,
             "The file and product version Windows shows: 1 to 4 numbers of 0 to 65535,\n"
             "such as 1.2.0 (also the version the installer registers)")
        ->type_name("X.Y.Z.W");
    p.Option("--product", &TPackageCommand::Product, "The product name Windows shows")->type_name("TEXT");
    p.Option("--company", &TPackageCommand::Company,
             "The company name Windows shows (also the publisher the installer registers)")
        ->type_name("TEXT");
    p.Option("--description", &TPackageCommand::Description,
             "The file description Windows shows (also the description package managers' listings show)")
        ->type_name("TEXT");
    p.Option("--copyright", &TPackageCommand::Copyright, "The copyright notice Windows shows")->type_name("TEXT");
    // --homepage and --support-url run the manifest's own URL check while parsing, so a value the
    // manifest would refuse ends as a usage error with that check's reason.
    p.Option("--homepage", &TPackageCommand::HomePage,
             "The program's home page, an http:// or https:// URL, linked from the system's\n"
             "list of installed programs and from package managers' listings")
        ->type_name("URL")
        ->check(ListingCheck(CheckListingUrl));
    p.Option("--support-url", &TPackageCommand::SupportUrl,
             "Where users find help, an http:// or https:// URL (the list's support link)")
        ->type_name("URL")
        ->check(ListingCheck(CheckListingUrl));
    p.Option("--license-name", &TPackageCommand::LicenseName,
             "The licence's short name package managers' listings show, such as MIT")
        ->type_name("TEXT")
        ->check(ListingCheck(CheckListingText));
    // Checked with the manifest's CheckWingetId, the same check ListingCheck turns into a message,
    // so the command line refuses what the manifest would.
    p.Option("--winget-id", &TPackageCommand::WingetId,
             "The package's identifier in winget's repository, 2 to 8 parts separated by\n"
             "'.', such as Example.Hello (default for zki winget: COMPANY.NAME)")
        ->type_name("ID")
        ->check(ListingCheck(CheckWingetId));
}

// What the installer does besides copying files, and the signing of the result.
void AddPackageInstallOptions(TPackageOptions& p)
{
    p.Option("--license", &TPackageCommand::License,
             "A UTF-8 text file the installer shows before installing; the user must\n"
             "accept it to go on (a silent install accepts it)")
        ->type_name("FILE");
    // allow_extra_args(false) makes each --shortcut take one value, so the words after it go to
    // PATH; a second shortcut needs the option again.
    p.Option("--shortcut", &TPackageCommand::Shortcuts,
             "A Start menu shortcut NAME to FILE (a payload file, relative to the target)\n"
             "with ARGS, in a folder named after the package; repeatable")
        ->type_name("NAME=FILE[|ARGS]")
        ->allow_extra_args(false);
    p.Option("--desktop-shortcut", &TPackageCommand::DesktopShortcuts,
             "A desktop shortcut NAME to FILE with ARGS; repeatable")
        ->type_name("NAME=FILE[|ARGS]")
        ->allow_extra_args(false);
    p.Option("--add-to-path", &TPackageCommand::AddToPath,
             "Add DIR (relative to the target) to the user's PATH, or with admin\n"
             "privileges the system's; the uninstaller takes it out again")
        ->type_name("DIR");
    p.Option("--run", &TPackageCommand::Run,
             "Offer to start FILE (a payload file, relative to the target) when the\n"
             "install has ended, with the user's own rights; not in silent installs")
        ->type_name("FILE");
    p.Option("--side-image", &TPackageCommand::SideImage,
             "A PNG or BMP image at the left of the welcome and finish pages (drawn to\n"
             "fit 164 x 314 pixels at 100 %, scaled with the display)")
        ->type_name("FILE");
    p.Option("--header-image", &TPackageCommand::HeaderImage,
             "A PNG or BMP image at the right of the top strip of the other pages (drawn\n"
             "to fit 150 x 57 pixels at 100 %, scaled with the display)")
        ->type_name("FILE");
    p.Flag("--welcome", &TPackageCommand::Welcome, "Show a welcome page before the others");
    // The lambda returns the message of the EUsageError that CheckSignCommand raises, or an empty
    // string, which CLI11 takes as a valid command.
    p.Option("--sign-command", &TPackageCommand::SignCommand,
             "Sign the installer program (before it goes into archive 1) and the finished\n"
             "package with CMD, a shell command in which {file} stands for the quoted\n"
             "path of the file to sign in place; a failing CMD fails the build")
        ->type_name("CMD")
        ->check([](const std::string& text) {
            try {
                CheckSignCommand(text);
            } catch (const EUsageError& error) {
                return error.Message();
            }
            return std::string();
        });
}

// How the payload is compressed, and the files that make it.
void AddPackagePayloadOptions(TPackageOptions& p)
{
    p.Option("-m,--method", &TPackageCommand::Method,
             "Compression method of the payload: lzma (solid blocks, the default), lh5,\n"
             "lzh or non")
        ->type_name("METHOD");
    // Both bounds are int64_t so that CLI::Range compares in the field's width; a value of 1000,
    // below 4096, is refused while parsing.
    p.Option("--solid-block", &TPackageCommand::SolidBlock,
             "With lzma: the most bytes of files one solid block holds (default 16 MiB);\n"
             "larger blocks compress better, smaller ones install on more cores at once")
        ->type_name("BYTES")
        ->check(CLI::Range(int64_t {4096}, kMaxSolidBlock));
    // Like the solid block, the lower bound is written as uint32_t so both bounds of the range
    // share one type.
    p.Option("--dictionary", &TPackageCommand::Dictionary,
             "With lzma: the dictionary size in bytes (default: the level's, at most the\n"
             "block's); installing needs this much memory per job")
        ->type_name("BYTES")
        ->check(CLI::Range(uint32_t {4096}, kSolidMaxDictionary));
    // Level and Jobs are added by the same helpers as for create, then passed to Bind so the
    // file's level and job count fill in like any other option.
    p.Bind(AddLevelOption(*p.App, p.Command.Level), &TPackageCommand::Level);
    // Kept, like Paths below, for FillFromPackageFile's decision about where the command line's
    // PATHs are taken from.
    p.Directory = p.Option("-C,--directory", &TPackageCommand::Directory, "Take PATHs and entry names relative to DIR")
                      ->type_name("DIR");
    p.Bind(AddJobsOption(*p.App, p.Command.Jobs, kCompressJobsHelp), &TPackageCommand::Jobs);
    p.Flag("-q,--quiet", &TPackageCommand::Quiet, "No progress bar and no summary");
    // Not required here, unlike create's PATH: the file's "files" may supply them, and
    // MissingPackageParts reports their absence only after the file has been read.
    p.Paths = p.Option("PATH", &TPackageCommand::Paths, "Files and directories to install (default: the file's)");
}

// The four groups add their options in this order, and Fields follows the same order; App is set
// first because every Option, Flag and Bind call adds to it.
CLI::App* AddPackageCommand(CLI::App& app, TPackageOptions& package)
{
    package.App = app.add_subcommand("package", "Build an installation package");
    package.App->footer(PackageFooter());
    AddPackageSourceOptions(package);
    AddPackageIdentityOptions(package);
    AddPackageInstallOptions(package);
    AddPackagePayloadOptions(package);
    return package.App;
}

// Names each package option the command line gave as the user wrote it
// (-C or --directory), for the messages of RunPackage.
void NameGivenOptions(TPackageOptions& package, const std::vector<std::string>& args)
{
    // Only options the command line gave and that have a long name count; PATH, a positional, has
    // none and is skipped. The key is the first long name, "directory" for -C,--directory.
    for (const auto& entry : package.Fields) {
        const CLI::Option* option = entry.first;
        if (option->count() == 0 || option->get_lnames().empty()) continue;
        const std::string& key = option->get_lnames().front();
        std::string written = "--" + key;
        for (const std::string& arg : args) {
            // Words that are not options, the command's name "package" among them, are skipped.
            if (arg.size() < 2 || arg[0] != '-') continue;
            const std::string name = arg.substr(0, arg.find('='));
            // "-ofile": a short option with its value attached.
            const std::string shortName = name[1] != '-' ? name.substr(0, 2) : name;
            // Example: "-Csrc" gives name "-Csrc" and shortName "-C"; only "-C" matches, so
            // Named["directory"] becomes "-C". "--directory=src" matches as "--directory".
            if (option->check_name(name) || option->check_name(shortName)) {
                written = option->check_name(name) ? name : shortName;
                break;
            }
        }
        package.Command.Named[key] = written;
    }
}

// The package file: --config's, else zki.toml of the current directory
// unless --no-config. Each field whose option the command line did not give
// takes the file's value; PATHs on the command line replace its "files".
// Returns the exit code when the file does not read, after saying why.
std::optional<int> FillFromPackageFile(TPackageOptions& package, std::ostream& err)
{
    // An empty name means no file is read: --no-config, or no zki.toml in the current directory
    // without --config.
    const std::string file = PackageConfigFile(package.ConfigFile, package.NoConfig);
    if (file.empty()) return std::nullopt;
    // The normalised path is the one read and the one every message and every Named entry shows.
    const std::string shown = TextFromPath(PathFromText(file).lexically_normal());
    // Quiet here holds the command line's choice only, since the file has not been read yet.
    if (!package.Command.Quiet) err << "zki: reading package file " << shown << '\n';
    TPackageCommand fromFile;
    TPackageConfigKeys keys;
    // A usage error in the file ends the run with code 2; any other failure, such as a file that
    // cannot be opened, with code 1.
    try {
        keys = ReadPackageConfig(shown, fromFile);
    } catch (const EUsageError& error) {
        err << "zki: " << error.Message() << '\n';
        return kExitUsageError;
    } catch (...) {
        err << "zki: " << CurrentExceptionMessage() << '\n';
        return kExitDataError;
    }
    package.FileRead = shown;
    TPackageCommand& command = package.Command;
    // Every bound option the command line left out takes the file's value, even when the file has
    // no key for it; fromFile is a fresh TPackageCommand, so such a field gets what a fresh record
    // holds.
    for (const auto& [option, copyField] : package.Fields) {
        if (option->count() == 0) copyField(fromFile, command);
    }
    // emplace leaves a key in place, so a name that NameGivenOptions stored from the command line,
    // such as "-o", wins over the file's mention of the same key.
    for (const std::string& key : keys) command.Named.emplace(key, "\"" + key + "\" in " + shown);
    // Components and tasks have no option: the file's are the package's.
    command.Components = fromFile.Components;
    command.Tasks = fromFile.Tasks;
    // So have the items besides files and the Windows versions.
    command.Registry = fromFile.Registry;
    command.Associations = fromFile.Associations;
    command.Protocols = fromFile.Protocols;
    command.Prerequisites = fromFile.Prerequisites;
    command.Actions = fromFile.Actions;
    command.Environment = fromFile.Environment;
    command.MinWindows = fromFile.MinWindows;
    command.MaxWindows = fromFile.MaxWindows;
    // The file's licences by language, unless --license gave a single one.
    if (!command.License) command.Licenses = fromFile.Licenses;
    // --arch names a Windows package, whatever the file says of "native".
    if (package.Arch->count() > 0 && package.Native->count() == 0) command.Native = false;
    // PATHs of the command line are relative to the current directory, or to its -C.
    if (package.Paths->count() > 0 && package.Directory->count() == 0 && !keys.count("directory"))
        command.Directory.clear();
    return std::nullopt;
}

// What zki package misses to build anything: an output and files, from the
// command line or the file; one line each, with why no file helped.
std::vector<std::string> MissingPackageParts(const TPackageOptions& package)
{
    std::vector<std::string> lines;
    if (package.Command.Output.empty()) lines.push_back("--output is required (or \"output\" in a package file)");
    if (package.Command.Paths.empty())
        lines.push_back("PATH is required: a package needs files to install (PATHs, or \"files\" in a package file)");
    // The line explaining that no file was found goes first, and only when no file was read and
    // --no-config was not given; after --no-config the user chose to read none.
    if (!lines.empty() && package.FileRead.empty() && !package.NoConfig) {
        lines.insert(lines.begin(), std::string("no package file: there is no ") + kPackageConfigName +
                                        " in the current directory, and no --config FILE was given");
    }
    return lines;
}

// "create, list, ...": the names of app's commands.
std::string CommandNames(const CLI::App& app)
{
    // get_subcommands with a filter returns every command that passes it, not only the parsed
    // ones; this filter passes all, so every command is named.
    std::string names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        names += (names.empty() ? "" : ", ") + command->get_name();
    return names;
}

bool IsCommandName(const CLI::App& app, const std::string& name)
{
    // True when any command has exactly this name, comparing by get_name().
    return !app.get_subcommands([&](const CLI::App* command) { return command->get_name() == name; }).empty();
}

// What is wrong with an argument command did not expect: an unknown option,
// with the nearest long option when it looks like a slip, or a word too many.
std::string UnexpectedArgument(const CLI::App& command, const std::string& argument)
{
    // A word not starting with '-' (or a lone "-") is reported as a word too many, with no
    // suggestion.
    if (argument.size() < 2 || argument[0] != '-') return "unexpected argument \"" + argument + "\"";
    const std::string name = argument.substr(0, argument.find('='));
    std::vector<std::string> longNames;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& longName : option->get_lnames()) longNames.push_back(longName);
    }
    // The dashes are dropped before comparing with long names: "--levle" is compared as "levle",
    // and when ClosestName returns "level" the message ends "; did you mean --level?".
    const std::optional<std::string> meant = ClosestName(name.substr(name.find_first_not_of('-')), longNames);
    return "unknown option " + name + (meant ? "; did you mean --" + *meant + "?" : "");
}

// Reports a usage error CLI11 raised, each line starting with "zki: ",
// ending with where the help is.
void ReportParseError(const CLI::App& app, const CLI::ParseError& error, std::ostream& err)
{
    // Without a filter, get_subcommands returns the parsed commands; the last one is the command
    // whose options the error concerns, else zki itself.
    const std::vector<CLI::App*> parsed = app.get_subcommands();
    const CLI::App& command = parsed.empty() ? app : *parsed.back();
    std::vector<std::string> lines;
    // CLI11 names an ExtrasError after the command that raised it: tell it by its class.
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        // remaining(true) collects the words left over by zki and its commands, and each gets a
        // line of its own.
        for (const std::string& argument : app.remaining(true)) lines.push_back(UnexpectedArgument(command, argument));
    } else if (parsed.empty() && error.get_name() == "RequiredError") {
        lines.push_back("a command is required; the commands are: " + CommandNames(app));
    }
    // For any other error, CLI11's message is kept, split into lines so that each gets the "zki: "
    // prefix.
    if (lines.empty()) {
        std::istringstream text(error.what());
        for (std::string line; std::getline(text, line);) {
            if (!line.empty()) lines.push_back(line);
        }
    }
    for (const std::string& line : lines) err << "zki: " << line << '\n';
    // Points at the parsed command's help when there is one, such as "zki package --help", else at
    // zki's.
    err << "zki: see \"zki " << (parsed.empty() ? "" : command.get_name() + " ") << "--help\"\n";
}

// Parses args (args[0] is the program's name) into the records the commands
// are bound to; for zki package, the package file fills in. Returns the exit
// code when the run ends here (help, the version, a usage error), else nothing.
std::optional<int> ParseCommandLine(CLI::App& app, const std::vector<std::string>& args, TPackageOptions& package,
                                    std::ostream& out, std::ostream& err)
{
    // The program's name is dropped; with args empty, words is empty too.
    const std::vector<std::string> words(args.begin() + (args.empty() ? 0 : 1), args.end());
    // zki alone: what there is to do, as a usage error.
    if (words.empty()) {
        err << app.help();
        return kExitUsageError;
    }
    // A first word that is neither an option nor a command is refused before CLI11 sees it.
    // Example: "zki crate" may be answered with "(did you mean create?)", whichever name
    // ClosestName returns.
    if ((words[0].empty() || words[0][0] != '-') && !IsCommandName(app, words[0])) {
        std::vector<std::string> names;
        for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
            names.push_back(command->get_name());
        const std::optional<std::string> meant = ClosestName(words[0], names);
        err << "zki: unknown command \"" << words[0] << "\"" << (meant ? " (did you mean " + *meant + "?)" : "")
            << "; the commands are: " << CommandNames(app) << '\n';
        return kExitUsageError;
    }
    // An option before any command is one of zki's own (--help, --version).
    if (words[0].size() > 1 && words[0][0] == '-') {
        const std::string name = words[0].substr(0, words[0].find('='));
        const auto known = app.get_options([&](const CLI::Option* option) { return option->check_name(name); });
        if (known.empty()) {
            err << "zki: " << UnexpectedArgument(app, words[0]) << "\nzki: see \"zki --help\"\n";
            return kExitUsageError;
        }
    }
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    try {
        // parse takes the vector by reference and consumes it from the back, which is why it was
        // reversed.
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // Help and the version end the run with code 0, on standard output.
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            // app.exit prints the help or the version to out, so "zki --help" succeeds with code
            // 0.
            app.exit(error, out, err);
            return kExitSuccess;
        }
        ReportParseError(app, error, err);
        return kExitUsageError;
    }
    // Only zki package has a package file; every other command runs on what the command line gave.
    if (package.App->parsed()) {
        // Named is filled from the command line first, so the file's entries, added by emplace,
        // cannot replace those names.
        NameGivenOptions(package, words);
        if (const std::optional<int> code = FillFromPackageFile(package, err)) return code;
        const std::vector<std::string> missing = MissingPackageParts(package);
        for (const std::string& line : missing) err << "zki: " << line << '\n';
        // All missing parts are printed before the hint, so the user sees every one in a single
        // run.
        if (!missing.empty()) {
            err << "zki: see \"zki package --help\"\n";
            return kExitUsageError;
        }
    }
    return std::nullopt;
}

}  // namespace

int RunZki(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TZkiEnvironment& env)
{
    CLI::App app {kDescription, "zki"};
    // Exactly one command is required; none is a RequiredError, reworded in ReportParseError.
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Describe every command and option");
    app.set_version_flag("--version", std::string("zki ") + kZkiVersion, "Print the version and exit");
    // The records are locals of RunZki: CLI11 writes into them during the parse, and the chosen
    // Run function reads them after, all within this call.
    TCreateCommand create;
    TListCommand list;
    TTestCommand test;
    TExtractCommand extract;
    TPackageOptions package;
    TInfoCommand info;
    TStoreCommand winget;
    TStoreCommand choco;
    // The pointers are kept to ask each command after parsing whether it was the one given.
    const CLI::App* createCmd = AddCreateCommand(app, create);
    const CLI::App* listCmd = AddListCommand(app, list);
    const CLI::App* testCmd = AddTestCommand(app, test);
    const CLI::App* extractCmd = AddExtractCommand(app, extract);
    const CLI::App* packageCmd = AddPackageCommand(app, package);
    const CLI::App* infoCmd = AddInfoCommand(app, info);
    const CLI::App* wingetCmd =
        AddStoreCommand(app, winget, "winget", "Write a winget manifest for a package",
                        "Writes DIR/<id>.yaml, DIR/<id>.installer.yaml and DIR/<id>.locale.en-US.yaml\n"
                        "(winget's multi-file manifest). <id> is the package's winget-id, else\n"
                        "Company.Name without spaces. The package needs a version, a publisher\n"
                        "(company) and a licence name (license-name).");
    const CLI::App* chocoCmd =
        AddStoreCommand(app, choco, "choco", "Write a Chocolatey package source for a package",
                        "Writes DIR/<id>.nuspec, DIR/tools/chocolateyinstall.ps1 and\n"
                        "DIR/tools/chocolateyuninstall.ps1; <id> is the name in lower case. The\n"
                        "package needs a version and a publisher (company).");
    // Help, the version, usage errors and an unreadable package file end the run here with the
    // code already chosen.
    if (const std::optional<int> code = ParseCommandLine(app, args, package, out, err)) return *code;

    TZkiContext context {out, err, env};
    // Any exception a command lets out becomes exit code 1, with its message passed through
    // DisplayEntryName.
    try {
        // Only the one command given reports parsed, so the order of these tests does not choose
        // between commands.
        if (createCmd->parsed()) return RunCreate(create, context);
        if (listCmd->parsed()) return RunList(list, context);
        if (testCmd->parsed()) return RunTest(test, context);
        if (extractCmd->parsed()) return RunExtract(extract, context);
        if (packageCmd->parsed()) return RunPackage(package.Command, context);
        if (infoCmd->parsed()) return RunInfo(info, context);
        if (wingetCmd->parsed()) return RunWinget(winget, context);
        if (chocoCmd->parsed()) return RunChoco(choco, context);
    } catch (...) {
        err << "zki: " << DisplayEntryName(CurrentExceptionMessage()) << '\n';
        return kExitDataError;
    }
    // Reached only when none of the commands reports parsed; that counts as a usage error.
    return kExitUsageError;
}

}  // namespace zki
