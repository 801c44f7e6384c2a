// zki's command line: one subcommand per task, parsed with CLI11.
#include <CLI/CLI.hpp>

#include "package/ArchiveOperations.h"
#include "programs/zki/PackageConfig.h"
#include "programs/zki/ZkiCommands.h"
#include "programs/zki/ZkiConfig.h"

namespace zki {

namespace {

const char* const kLevelHelp =
    "Compression level, 1 to 9. LH5 (default 5): 1-3 fast (greedy), 4-5 lazy,\n"
    "6 the trie compressor, 7-9 optimal parse (9 smallest). LZMA (default 9):\n"
    "the LZMA coder's level: 1-4 fast, 5-6 normal, 7-9 smallest, with the\n"
    "dictionary of the level up to the block's size. LZH has one level and\n"
    "ignores it";

void AddLevelOption(CLI::App& command, int32_t& level)
{
    command.add_option("-l,--level", level, kLevelHelp)
        ->type_name("N")
        ->check(CLI::Range(kMinCompressLevel, kMaxCompressLevel));
}

const char* const kDescription =
    "zki makes, lists, tests and extracts archives, and builds installation packages:\n"
    "a launcher image followed by archive 1 (the installer and its manifest) and\n"
    "archive 2 (the files to install).\n\n"
    "Exit codes: 0 success, 1 a data or file error, 2 a usage error.\n"
    "Environment: SOURCE_DATE_EPOCH clamps the entry times written by create and\n"
    "package, so the same inputs give byte-identical output.";

void AddKeyOption(CLI::App& command, int32_t& key, const char* what)
{
    command.add_option("-k,--key", key, what)->type_name("KEY");
}

void AddExpandJobsOption(CLI::App& command, int& jobs)
{
    command.add_option("-j,--jobs", jobs, "Expand up to N entries at once (default: the processor count, at most 4)")
        ->type_name("N")
        ->check(CLI::Range(1, kMaxJobs));
}

} // namespace

int RunZki(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TZkiEnvironment& env)
{
    TZkiContext context {out, err, env};
    CLI::App app {kDescription, "zki"};
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Describe every command and option");
    app.set_version_flag("--version", std::string("zki ") + kZkiVersion, "Print the version and exit");

    TCreateCommand create;
    CLI::App* createCmd = app.add_subcommand("create", "Make an archive of files and directories");
    createCmd->footer(
        "Directories are recursed; their files go in sorted order. Names are stored\n"
        "relative to DIR with backslashes. An entry that does not shrink is stored\n"
        "(method non). The archive is written under a temporary name and renamed\n"
        "when complete. Method rle cannot be written.");
    createCmd->add_option("-m,--method", create.Method,
                          "Compression method: lh5 (default), lzma (solid blocks), lzh or non")
        ->type_name("METHOD");
    AddLevelOption(*createCmd, create.Level);
    AddKeyOption(*createCmd, create.Key, "Scramble compressed entries with this 32-bit key (0: none)");
    createCmd->add_option("-C,--directory", create.Directory, "Take PATHs and entry names relative to DIR")
        ->type_name("DIR");
    createCmd->add_option("-j,--jobs", create.Jobs, "Compress up to N entries at once")
        ->type_name("N")
        ->check(CLI::Range(1, kMaxJobs));
    createCmd->add_flag("-q,--quiet", create.Quiet, "No progress bar and no summary");
    createCmd->add_option("ARCHIVE", create.Archive, "The archive to write")->required();
    createCmd->add_option("PATH", create.Paths, "Files and directories to store")->required();

    TListCommand list;
    CLI::App* listCmd = app.add_subcommand("list", "List the entries of an archive, or both archives of a package");
    listCmd->add_flag("-v,--verbose", list.Verbose, "Also show the archive header, attributes and data offsets");
    listCmd->add_option("FILE", list.File, "An archive or a package")->required();

    TTestCommand test;
    CLI::App* testCmd = app.add_subcommand("test", "Expand every entry to nowhere and check its checksum");
    AddKeyOption(*testCmd, test.Key, "The key of keyed entries");
    AddExpandJobsOption(*testCmd, test.Jobs);
    testCmd->add_flag("-q,--quiet", test.Quiet, "No progress bar and no summary");
    testCmd->add_option("FILE", test.File, "An archive or a package (both archives are tested)")->required();

    TExtractCommand extract;
    CLI::App* extractCmd = app.add_subcommand("extract", "Extract files from an archive or a package's payload");
    extractCmd->footer(
        "Names that are absolute, carry a drive letter, contain a \"..\" part or would\n"
        "land outside DIR through a symbolic link are refused before anything is\n"
        "written. Each file is written under a temporary name and renamed when its\n"
        "checksum holds. Names are compared folding a-z only.");
    AddKeyOption(*extractCmd, extract.Key, "The key of keyed entries");
    AddExpandJobsOption(*extractCmd, extract.Jobs);
    extractCmd->add_option("-C,--directory", extract.Directory, "Extract into DIR (default: the current directory)")
        ->type_name("DIR");
    extractCmd->add_flag("-q,--quiet", extract.Quiet, "No progress bar and no summary");
    extractCmd->add_option("FILE", extract.File, "An archive, or a package (its archive 2 is extracted)")
        ->required();
    extractCmd->add_option("NAME", extract.Names, "Extract only these entries");

    TPackageCommand package;
    CLI::App* packageCmd = app.add_subcommand("package", "Build an installation package");
    packageCmd->footer(
        "Archive 1 holds the installer as \"Installer\\VXInstall.exe\" and its manifest\n"
        "(name and target directory); archive 2 holds the PATHs. The payload offset\n"
        "is written into the launcher image's marker, which must still read XXXX.\n"
        "The package is read back and every entry tested before it is renamed into\n"
        "place. The target may use %VAR% (Windows) or ~ and $VAR (POSIX); they are\n"
        "expanded by the installer on the machine it runs on.\n"
        "Without --launcher or --installer, zki takes the Windows ones installed with\n"
        "it, in " + std::string(kWindowsStubsFromBin) + " from zki's directory (with --arch x64, in " +
        kWindows64StubsFromBin + ";\nwith --native, this system's, in " + kNativeStubsFromBin +
        "), or those of the build tree it runs from.\n"
        "Every option can be written in a package file (TOML): --config FILE, or\n"
        "zki.toml in the current directory when no PATH is given. Its keys are the\n"
        "long options' names (shortcuts, desktop-shortcuts: arrays; files: the PATHs,\n"
        "relative to directory); paths in it are relative to its own directory.\n"
        "Options on the command line override the file's (man zki: PACKAGE FILE).");
    std::string configFile;
    packageCmd->add_option("--config", configFile, "Read the options from this package file (TOML)")
        ->type_name("FILE");
    packageCmd->add_option("-o,--output", package.Output, "The package file to write")->type_name("OUT");
    packageCmd->add_option("--launcher", package.Launcher, "The launcher image (default: the installed one)")
        ->type_name("FILE");
    packageCmd->add_option("--installer", package.Installer, "The installer program (default: the installed one)")
        ->type_name("FILE");
    CLI::Option* nativeFlag = packageCmd->add_flag(
        "--native", package.Native, "Default launcher and installer for this system rather than for Windows");
    CLI::Option* archOption = packageCmd
        ->add_option("--arch", package.Arch,
                     "x86 or x64: the Windows the package is for (default: x86, which also runs on\n"
                     "64-bit Windows); x64 packages install 64-bit applications")
        ->type_name("ARCH")
        ->transform(CLI::IsMember({"x86", "x64"}, CLI::ignore_case))
        ->excludes(nativeFlag);
    packageCmd->add_flag("-v,--verbose", package.Verbose, "Say which launcher and installer are packaged");
    packageCmd->add_option("--name", package.Name, "The package name the installer shows (default: OUT's stem)")
        ->type_name("TEXT");
    packageCmd->add_option("--id", package.Id,
                           "The package's identity across its versions: installing a package whose id\n"
                           "is installed already upgrades it (default: the name)")
        ->type_name("ID");
    packageCmd->add_option("--target", package.Target, "The directory to install into (default: the installer's)")
        ->type_name("DIR");
    packageCmd->add_option("--privileges", package.Privileges,
                           "user or admin: whether the installer runs elevated (default: admin when the\n"
                           "target lies under %ProgramFiles% or %SystemRoot%, else user)")
        ->type_name("LEVEL")
        ->check(CLI::IsMember({"user", "admin"}, CLI::ignore_case));
    packageCmd->add_option("--icon", package.Icon,
                           "The package's icon: every image of an .ico file, in place of the launcher's")
        ->type_name("FILE.ico");
    packageCmd->add_option("--version", package.Version,
                           "The file and product version Windows shows: 1 to 4 numbers of 0 to 65535,\n"
                           "such as 1.2.0 (also the version the installer registers)")
        ->type_name("X.Y.Z.W");
    packageCmd->add_option("--product", package.Product, "The product name Windows shows")->type_name("TEXT");
    packageCmd->add_option("--company", package.Company,
                           "The company name Windows shows (also the publisher the installer registers)")
        ->type_name("TEXT");
    packageCmd->add_option("--description", package.Description, "The file description Windows shows")
        ->type_name("TEXT");
    packageCmd->add_option("--copyright", package.Copyright, "The copyright notice Windows shows")->type_name("TEXT");
    packageCmd->add_option("--license", package.License,
                           "A UTF-8 text file the installer shows before installing; the user must\n"
                           "accept it to go on (a silent install accepts it)")
        ->type_name("FILE");
    packageCmd->add_option("--shortcut", package.Shortcuts,
                           "A Start menu shortcut NAME to FILE (a payload file, relative to the target)\n"
                           "with ARGS, in a folder named after the package; repeatable")
        ->type_name("NAME=FILE[|ARGS]")
        ->allow_extra_args(false);
    packageCmd->add_option("--desktop-shortcut", package.DesktopShortcuts,
                           "A desktop shortcut NAME to FILE with ARGS; repeatable")
        ->type_name("NAME=FILE[|ARGS]")
        ->allow_extra_args(false);
    packageCmd->add_option("--add-to-path", package.AddToPath,
                           "Add DIR (relative to the target) to the user's PATH, or with admin\n"
                           "privileges the system's; the uninstaller takes it out again")
        ->type_name("DIR");
    packageCmd->add_option("--run", package.Run,
                           "Offer to start FILE (a payload file, relative to the target) when the\n"
                           "install has ended, with the user's own rights; not in silent installs")
        ->type_name("FILE");
    packageCmd->add_option("--sign-command", package.SignCommand,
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
    packageCmd->add_option("-m,--method", package.Method,
                           "Compression method of the payload: lzma (solid blocks, the default), lh5,\n"
                           "lzh or non")
        ->type_name("METHOD");
    packageCmd
        ->add_option("--solid-block", package.SolidBlock,
                     "With lzma: the most bytes of files one solid block holds (default 16 MiB);\n"
                     "larger blocks compress better, smaller ones install on more cores at once")
        ->type_name("BYTES")
        ->check(CLI::Range(int64_t {4096}, kMaxSolidBlock));
    packageCmd
        ->add_option("--dictionary", package.Dictionary,
                     "With lzma: the dictionary size in bytes (default: the level's, at most the\n"
                     "block's); installing needs this much memory per job")
        ->type_name("BYTES")
        ->check(CLI::Range(uint32_t {4096}, kSolidMaxDictionary));
    AddLevelOption(*packageCmd, package.Level);
    CLI::Option* directoryOption = packageCmd->add_option("-C,--directory", package.Directory,
                                                           "Take PATHs and entry names relative to DIR");
    directoryOption->type_name("DIR");
    packageCmd->add_option("-j,--jobs", package.Jobs, "Compress up to N entries at once")
        ->type_name("N")
        ->check(CLI::Range(1, kMaxJobs));
    packageCmd->add_flag("-q,--quiet", package.Quiet, "No progress bar and no summary");
    CLI::Option* pathsOption =
        packageCmd->add_option("PATH", package.Paths, "Files and directories to install (default: the file's)");

    TInfoCommand info;
    CLI::App* infoCmd = app.add_subcommand("info", "Show a package's layout and the entries of both archives");
    infoCmd->add_flag("--test", info.Test, "Also test every entry");
    infoCmd->add_option("PACKAGE", info.File, "The package")->required();

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    if (!reversed.empty()) reversed.pop_back();  // the program name
    try {
        app.parse(std::vector<std::string>(reversed));
        // A package file: its options first, then the command line's over them.
        const std::string packageFile =
            packageCmd->parsed() ? PackageConfigFile(configFile, pathsOption->count() > 0) : "";
        if (!packageFile.empty()) {
            TPackageCommand fromFile;
            TPackageConfigKeys keys;
            try {
                keys = ReadPackageConfig(packageFile, fromFile);
            } catch (const EUsageError& error) {
                err << "zki: " << error.Message() << '\n';
                return kExitUsageError;
            } catch (...) {
                err << "zki: " << CurrentExceptionMessage() << '\n';
                return kExitDataError;
            }
            package = fromFile;
            app.parse(std::vector<std::string>(reversed));
            if (archOption->count() > 0 && nativeFlag->count() == 0) package.Native = false;
            // PATHs of the command line are relative to the current directory, or to its -C.
            if (pathsOption->count() > 0 && directoryOption->count() == 0 && !keys.count("directory"))
                package.Directory.clear();
        }
        if (packageCmd->parsed() && package.Output.empty())
            throw CLI::RequiredError("--output is required (or \"output\" in a package file)",
                                     CLI::ExitCodes::RequiredError);
        if (packageCmd->parsed() && package.Paths.empty())
            throw CLI::RequiredError("PATH is required: a package needs files to install (PATHs, or \"files\" in a "
                                     "package file)",
                                     CLI::ExitCodes::RequiredError);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error, out, err);
        return code == 0 ? kExitSuccess : kExitUsageError;
    }

    try {
        if (createCmd->parsed()) return RunCreate(create, context);
        if (listCmd->parsed()) return RunList(list, context);
        if (testCmd->parsed()) return RunTest(test, context);
        if (extractCmd->parsed()) return RunExtract(extract, context);
        if (packageCmd->parsed()) return RunPackage(package, context);
        if (infoCmd->parsed()) return RunInfo(info, context);
    } catch (...) {
        err << "zki: " << DisplayEntryName(CurrentExceptionMessage()) << '\n';
        return kExitDataError;
    }
    return kExitUsageError;
}

} // namespace zki
