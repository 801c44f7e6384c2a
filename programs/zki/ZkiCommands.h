// The commands of zki, each a function of its parsed options that writes to
// the context's streams and returns the exit code: 0 success, 1 a data or
// file error, 2 a usage error. Errors name the file, the entry and the
// component's message. ZkiCli.cpp parses the command line into these.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "instcompress/ArchiveFormat.h"
#include "instcompress/lzma/SolidLzma.h"
#include "package/Manifest.h"
#include "platform/Exception.h"
#include "programs/zki/CreateArchive.h"

namespace zki {

constexpr int kExitSuccess = 0;
constexpr int kExitDataError = 1;
constexpr int kExitUsageError = 2;

// Wrong use of the program: reported and answered with exit code 2.
class EUsageError : public Exception {
public:
    using Exception::Exception;
};

// What the entry point found in its surroundings.
struct TZkiEnvironment {
    std::optional<std::string> SourceDateEpoch;  // the variable's text when set
    bool StderrIsTerminal = false;
    std::string ProgramPath;  // the running program's full path; empty when unknown
};

struct TZkiContext {
    std::ostream& Out;
    std::ostream& Err;
    TZkiEnvironment Env;
};

struct TCreateCommand {
    std::string Method = "lh5";
    int32_t Level = 0;  // 0: the method's default (LevelFor)
    int32_t Key = 0;
    std::string Directory;
    int Jobs = 1;
    bool Quiet = false;
    std::string Archive;
    std::vector<std::string> Paths;
};

// Which archives of a package zki list shows. Of a plain archive, Both and
// Payload show the archive; Installer is refused.
enum class TListScope { Both, Installer, Payload };

struct TListCommand {
    bool Verbose = false;
    TListScope Scope = TListScope::Both;  // --installer: archive 1; --payload: archive 2
    std::string File;
};

struct TTestCommand {
    int32_t Key = 0;
    int Jobs = 0;  // 0: DefaultExpandJobs
    bool Quiet = false;
    std::string File;
};

struct TExtractCommand {
    int32_t Key = 0;
    int Jobs = 0;  // 0: DefaultExpandJobs
    std::string Directory;
    bool Quiet = false;
    std::string File;
    std::vector<std::string> Names;
};

struct TPackageCommand {
    std::string Output;
    std::string Launcher;      // empty: the default stub (DefaultStubs.h)
    std::string Installer;     // empty: the default stub
    bool Native = false;       // default stubs for this system rather than Windows
    std::string Arch = "x86";  // "x86" or "x64": the Windows flavour of the package
    bool Verbose = false;      // say which launcher and installer were taken
    std::optional<std::string> Name;
    std::optional<std::string> Id;  // the identity across versions (default: the name)
    std::string Target;
    std::optional<std::string> Privileges;      // "user", "admin" or "choose"; default from the target
    std::string UserTarget;                     // choose: the target of a current-user install
    std::optional<std::string> DefaultScope;    // choose: "user" (default) or "all"
    std::optional<std::string> Icon;            // an .ico file for the package's icon
    std::optional<std::string> Version;         // version information: 1 to 4 numbers
    std::optional<std::string> Product;         // ProductName
    std::optional<std::string> Company;         // CompanyName, and the publisher the installer registers
    std::optional<std::string> Description;     // FileDescription, and the listings' description
    std::optional<std::string> Copyright;       // LegalCopyright
    std::optional<std::string> HomePage;        // the listings' home page, an http(s) URL
    std::optional<std::string> SupportUrl;      // the listings' support link, an http(s) URL
    std::optional<std::string> LicenseName;     // the licence's short name for listings ("MIT")
    std::optional<std::string> WingetId;        // the identifier in winget's repository ("Example.Hello")
    std::optional<std::string> License;         // a UTF-8 text file the installer shows before installing
    std::vector<TLocalText> Licenses;           // the package file's "license" by language (then no License)
    std::vector<std::string> Shortcuts;         // "NAME=FILE[|ARGS]": Start menu shortcuts
    std::vector<std::string> DesktopShortcuts;  // "NAME=FILE[|ARGS]": desktop shortcuts
    std::optional<std::string> AddToPath;       // a directory of the payload for PATH
    std::optional<std::string> Run;             // a file of the payload the last page offers to start
    // The package file's [[components]] (Entries: payload paths as written,
    // made entry names by zki package) and [[tasks]].
    std::vector<TComponentSpec> Components;
    std::vector<TTaskSpec> Tasks;
    // The package file's items besides files, as the manifest carries them;
    // their files are payload paths as written, a prerequisite's made the
    // entry name of archive 2 by zki package.
    std::vector<TRegistrySpec> Registry;
    std::vector<TAssociationSpec> Associations;
    std::vector<TProtocolSpec> Protocols;
    std::vector<TPrerequisiteSpec> Prerequisites;
    std::vector<TActionSpec> Actions;
    std::vector<TEnvironmentSpec> Environment;
    std::optional<std::string> MinWindows;    // the oldest Windows the package installs on, "10.0"
    std::optional<std::string> MaxWindows;    // the newest
    std::optional<std::string> SideImage;     // PNG or BMP at the left of the welcome and finish pages
    std::optional<std::string> HeaderImage;   // PNG or BMP in the top strip of the other pages
    bool Welcome = false;                     // a welcome page before the others
    std::optional<std::string> SignCommand;   // a shell command that signs {file} in place
    std::string Method = "lzma";              // solid LZMA blocks by default
    int64_t SolidBlock = kDefaultSolidBlock;  // --solid-block
    uint32_t Dictionary = 0;                  // --dictionary; 0: the level's
    int32_t Level = 0;                        // 0: the method's default (LevelFor)
    std::string Directory;
    int Jobs = 1;
    bool Quiet = false;
    std::vector<std::string> Paths;
    // How the user named each option given, by its long name: "license" →
    // "--license", or "\"license\" in zki.toml" when the package file gave it.
    std::map<std::string, std::string> Named;

    // What messages call the option of longName: as the user named it, else
    // "--" + longName.
    std::string OptionName(const std::string& longName) const
    {
        const auto named = Named.find(longName);
        return named != Named.end() ? named->second : "--" + longName;
    }
};

struct TInfoCommand {
    bool Test = false;
    std::string File;
};

// zki winget and zki choco: the files a package manager reads, for a built package.
struct TStoreCommand {
    std::string Url;     // where users download the package: https:// only
    std::string Output;  // the folder the files go into
    std::string File;    // the package
};

int RunCreate(const TCreateCommand& command, TZkiContext& context);
int RunList(const TListCommand& command, TZkiContext& context);
int RunTest(const TTestCommand& command, TZkiContext& context);
int RunExtract(const TExtractCommand& command, TZkiContext& context);
int RunPackage(const TPackageCommand& command, TZkiContext& context);

// What --sign-command puts the quoted path of the file to sign for.
constexpr char kSignCommandFile[] = "{file}";

// Raises EUsageError when a sign command has no kSignCommandFile.
void CheckSignCommand(const std::string& command);
int RunInfo(const TInfoCommand& command, TZkiContext& context);
int RunWinget(const TStoreCommand& command, TZkiContext& context);
int RunChoco(const TStoreCommand& command, TZkiContext& context);

// The method number of "lh5", "lzh", "non" (any letter case). "rle" is
// refused with the component's own message; so is any other text. Raises
// EUsageError.
uint8_t MethodFromOption(const std::string& text);

// SOURCE_DATE_EPOCH as seconds, or nothing when unset. Raises EUsageError
// when it is set to anything but a non-negative decimal number.
std::optional<int64_t> SourceDateEpochOf(const TZkiEnvironment& env);

// zki's entry: parses args (args[0] is the program name) and runs the
// command. Never throws; every failure becomes a message and an exit code.
int RunZki(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TZkiEnvironment& env);

}  // namespace zki
