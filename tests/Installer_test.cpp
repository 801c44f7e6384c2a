// VXInstall: its command line, the manifest, target-directory expansion, and
// whole installs from packages built by zki: files byte for byte, the list
// of installed files, the archive 1 file removed; a damaged or hostile
// payload installs nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "instcompress/ArchiveWriter.h"
#include "package/InstallTransaction.h"
#include "package/PackageLayout.h"
#include "platform/PathText.h"
#include "platform/CommandLine.h"
#include "programs/installer/Installer.h"
#include "support/PeImage.h"
#include "support/ScratchDirectory.h"
#include "programs/zki/ZkiCommands.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

// Both switches are matched without regard to case and in either order, and quotes around a switch
// are dropped, so spaces inside a path survive.
TEST(InstallerArguments, AcceptsTheSwitchesAsTheLauncherPassesThem)
{
    struct TCase {
        std::vector<std::string> Args;
        std::string Source;
        std::string Data;
    };
    // The third case passes both quoted switches in one argument, as a single command-line string;
    // the parser splits it into two values.
    const TCase cases[] = {
        {{"/SOURCE=C:\\My Setup\\pkg.exe", "/DATA=C:\\Temp\\ZKI1.tmp"}, "C:\\My Setup\\pkg.exe", "C:\\Temp\\ZKI1.tmp"},
        {{"/data=/tmp/ZKIab", "/source=/home/u/p q/pkg"}, "/home/u/p q/pkg", "/tmp/ZKIab"},
        {{"\"/SOURCE=C:\\My Setup\\pkg.exe\" \"/DATA=C:\\Temp\\ZKI1.tmp\""}, "C:\\My Setup\\pkg.exe",
         "C:\\Temp\\ZKI1.tmp"},
        {{"\"/SOURCE=/a b/pkg\"", "\"/DATA=/t/ZKI2\""}, "/a b/pkg", "/t/ZKI2"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        const TInstallerArguments parsed = ParseInstallerArguments(c.Args);
        EXPECT_EQ(parsed.Source, c.Source);
        EXPECT_EQ(parsed.Data, c.Data);
    }
}

// Each list lacks a switch, gives /SOURCE an empty value, repeats /SOURCE or adds a switch the
// parser does not know; every one throws EInstallerUsage rather than running with a guess.
TEST(InstallerArguments, RefusesIncompleteOrUnknownSwitches)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"/SOURCE=a"},
        {"/DATA=b"},
        {"/SOURCE=", "/DATA=b"},
        {"/SOURCE=a", "/DATA=b", "/SOURCE=c"},
        {"/SOURCE=a", "/DATA=b", "/QUIET"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_THROW(ParseInstallerArguments(args), EInstallerUsage);
    }
}

TEST(InstallerArguments, SilentTargetLogAndUninstallSwitches)
{
    // Target is empty when no /D= is given, so a case can tell "no target" from an empty one; Log
    // and Directory are empty when absent.
    struct TCase {
        std::vector<std::string> Args;
        TInstallerMode Mode;
        bool Silent;
        std::optional<std::string> Target;
        std::string Log;
        std::string Directory;
    };
    // In the third case "/D=D:\\x /S" is a single argument, so its "/S" belongs to the target,
    // while the earlier lower-case "/s" is what makes the run silent; "/log=" is also matched in
    // lower case.
    const TCase cases[] = {
        {{"/SOURCE=a", "/DATA=b", "/S"}, TInstallerMode::Install, true, {}, "", ""},
        // /D= takes the rest of the command line, as installers do.
        {{"/SOURCE=a", "/DATA=b", "/D=C:\\Program", "Files\\My App"}, TInstallerMode::Install, false,
         "C:\\Program Files\\My App", "", ""},
        {{"/SOURCE=a", "/DATA=b", "/log=C:\\t\\install.log", "/s", "/D=D:\\x /S"}, TInstallerMode::Install, true,
         "D:\\x /S", "C:\\t\\install.log", ""},
        {{"/UNINSTALL", "/S"}, TInstallerMode::Uninstall, true, {}, "", ""},
        {{"/SOURCE=a", "/DATA=b", "/rebootok", "/S"}, TInstallerMode::Install, true, {}, "", ""},
        {{"--uninstall", "/opt/my app"}, TInstallerMode::Uninstall, false, {}, "", "/opt/my app"},
        {{"/CLEANUP=C:\\App\\uninstall.exe", "/AFTER=12"}, TInstallerMode::RemoveUninstaller, false, {}, "", ""},
    };
    // One loop checks every field for every case, so a switch that sets an unrelated field by
    // mistake also fails here.
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        const TInstallerArguments parsed = ParseInstallerArguments(c.Args);
        EXPECT_EQ(parsed.Mode, c.Mode);
        EXPECT_EQ(parsed.Silent, c.Silent);
        EXPECT_EQ(parsed.Target, c.Target);
        EXPECT_EQ(parsed.LogFile, c.Log);
        EXPECT_EQ(parsed.Directory, c.Directory);
        // Only the case whose third argument is "/rebootok" expects RebootOk, which also shows the
        // switch is read in lower case.
        EXPECT_EQ(parsed.RebootOk, c.Args.size() > 2 && c.Args[2] == "/rebootok");
    }
    // Refused: /UNINSTALL mixed with /SOURCE, an empty /D=, /S twice, --uninstall without a
    // folder, an /AFTER that is no number, an empty /LOG= and /REBOOTOK twice.
    const std::vector<std::vector<std::string>> bad = {
        {"/UNINSTALL", "/SOURCE=a"}, {"/SOURCE=a", "/DATA=b", "/D="}, {"/SOURCE=a", "/DATA=b", "/S", "/S"},
        {"--uninstall"},             {"/CLEANUP=x", "/AFTER=abc"},     {"/SOURCE=a", "/DATA=b", "/LOG="},
        {"/SOURCE=a", "/DATA=b", "/REBOOTOK", "/REBOOTOK"},
    };
    // The first argument names the case in the failure message.
    for (const auto& args : bad) EXPECT_THROW(ParseInstallerArguments(args), EInstallerUsage) << args.front();
}

TEST(InstallerArguments, JobsSwitchTakesOneTo256)
{
    // Without the switch Jobs stays 0; the installer then picks its own count.
    EXPECT_EQ(ParseInstallerArguments({"/SOURCE=a", "/DATA=b"}).Jobs, 0) << "0 asks for the default";
    // The switch name is matched in either case: "/j=3" and "/J=256" both count, and 256 is the
    // largest value taken.
    EXPECT_EQ(ParseInstallerArguments({"/SOURCE=a", "/DATA=b", "/j=3"}).Jobs, 3);
    EXPECT_EQ(ParseInstallerArguments({"/SOURCE=a", "/DATA=b", "/J=256"}).Jobs, 256);
    // Refused: no digits, zero, one above the limit, a number far beyond any integer range, digits
    // followed by a letter, and a sign.
    for (const char* bad : {"/J=", "/J=0", "/J=257", "/J=99999999999", "/J=2x", "/J=-1"}) {
        EXPECT_THROW(ParseInstallerArguments({"/SOURCE=a", "/DATA=b", bad}), EInstallerUsage) << bad;
    }
    // A second /J is refused even when it repeats the same value.
    EXPECT_THROW(ParseInstallerArguments({"/SOURCE=a", "/DATA=b", "/J=2", "/J=2"}), EInstallerUsage);
}

TEST(InstallerTarget, ExpandsVariablesByEachSystemsRules)
{
    // Only these names are known to the lookup; "MISSING" and "NOPE" below are unknown on purpose.
    const std::map<std::string, std::string> env = {
        {"HOME", "/home/ann"}, {"APPS", "/opt/apps"}, {"ProgramFiles", "C:\\Program Files"}, {"X_1", "x"}};
    const TEnvironmentLookup lookup = [&](const std::string& name) -> std::optional<std::string> {
        const auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    // "${APPS}x" shows braces ending the name so a letter may follow; "$X_1.d" shows the name
    // taking '_' and a digit and ending at '.'.
    const std::pair<std::string, std::string> posix[] = {
        {"~", "/home/ann"},
        {"~/hello", "/home/ann/hello"},
        {"$APPS/hello", "/opt/apps/hello"},
        {"${APPS}x/$X_1.d", "/opt/appsx/x.d"},
        {"/a~b/\\$HOME", "/a~b/$HOME"},
        {"/plain/path", "/plain/path"},
    };
    for (const auto& [text, expanded] : posix) EXPECT_EQ(ExpandPosixTarget(text, lookup), expanded) << text;
    // Each bad text must throw ETargetPathError rather than expand to a partial path.
    for (const std::string bad : {"$MISSING/x", "${APPS", "/a/$", "~/${NOPE}"})
        EXPECT_THROW(ExpandPosixTarget(bad, lookup), ETargetPathError) << bad;

    // The Windows rules leave "~" and "$HOME" as text, and "%%" yields one percent sign.
    const std::pair<std::string, std::string> windows[] = {
        {"%ProgramFiles%\\Hello", "C:\\Program Files\\Hello"},
        {"C:\\100%%\\x", "C:\\100%\\x"},
        {"~\\$HOME", "~\\$HOME"},
    };
    for (const auto& [text, expanded] : windows) EXPECT_EQ(ExpandWindowsTarget(text, lookup), expanded) << text;
    // An unknown %NAME% and a '%' that is never closed are both errors.
    for (const std::string bad : {"%MISSING%\\x", "C:\\50%"})
        EXPECT_THROW(ExpandWindowsTarget(bad, lookup), ETargetPathError) << bad;
}

// FormatManifest and ParseManifest must round-trip every field, and IdOf falls back to Name when
// no Id was set.
TEST(InstallerManifest, ReadsWhatIsWrittenAndRefusesTheRest)
{
    TManifest written;
    written.Name = "Hello App";
    // The target holds a later '=' and spaces, so the reader must split each line at its first '='
    // only.
    written.Target = "%ProgramFiles%\\Hello = 1";
    written.Privileges = TPrivileges::Admin;
    written.DisplayVersion = "1.2.0.7";
    written.Publisher = "Example Ltd";
    const TManifest read = ParseManifest(FormatManifest(written));
    EXPECT_EQ(read.Name, written.Name);
    EXPECT_EQ(read.Target, written.Target);
    EXPECT_EQ(read.Privileges, TPrivileges::Admin);
    EXPECT_EQ(read.DisplayVersion, "1.2.0.7");
    EXPECT_EQ(read.Publisher, "Example Ltd");
    EXPECT_EQ(IdOf(read), "Hello App") << "without an Id, the name is the identity";
    // Setting Id changes the identity that IdOf reports after the round trip.
    TManifest identified = written;
    identified.Id = "com.example.hello";
    EXPECT_EQ(IdOf(ParseManifest(FormatManifest(identified))), "com.example.hello");
    // Keys match without regard to case ("version", "NAME"), and an unknown key such as Future is
    // skipped rather than refused.
    EXPECT_EQ(ParseManifest("version=1\nNAME=a\nFuture=ignored\n").Name, "a");
    // Version 1 knew no privileges: the target decides.
    EXPECT_EQ(ParseManifest("Version=1\nTarget=%ProgramFiles%\\a\n").Privileges, TPrivileges::Admin);
    // A version 1 target under LOCALAPPDATA needs no administrator.
    EXPECT_EQ(ParseManifest("Version=1\nTarget=%LOCALAPPDATA%\\a\n").Privileges, TPrivileges::User);
    // From version 2 on, an explicit Privileges line wins even over a target in the Windows
    // folder.
    EXPECT_EQ(ParseManifest("Version=2\nTarget=C:\\Windows\nPrivileges=User\n").Privileges, TPrivileges::User);
    // The manifest is one key per line, so a line break in Name or a '\r' in DisplayVersion is
    // refused when writing, not left for the reader to misparse.
    TManifest twoLines;
    twoLines.Name = "two\nlines";
    EXPECT_THROW(FormatManifest(twoLines), EInvalidManifest);
    TManifest badVersion;
    badVersion.Name = "a";
    badVersion.DisplayVersion = "1\r2";
    EXPECT_THROW(FormatManifest(badVersion), EInvalidManifest);
    // Refused on reading: no Version line, an unknown version 5 in a section, a Version that is no
    // number, a second section, a line without '=', and an unknown privilege name.
    for (const std::string bad : {"Name=a\n", "[Package]\nVersion=5\n", "Version=one\n", "Version=1\n[Other]\n",
                                  "Version=1\njust text\n", "Version=2\nPrivileges=root\n"})
        EXPECT_THROW(ParseManifest(bad), EInvalidManifest) << bad;
}

TEST(InstallerManifest, CarriesShortcutsPathAndRun)
{
    // Shortcuts are name, file and arguments; the file may use either slash, and arguments may
    // hold quotes.
    TManifest written;
    written.Name = "Hello";
    written.License = kLicenseEntryName;
    written.Shortcuts = {{"Hello", "bin\\hello.exe", "--greet \"you\""}, {"Read me", "readme.txt", ""}};
    written.DesktopShortcuts = {{"Hello", "bin/hello.exe", ""}};
    written.PathEntry = "bin";
    written.Run = "bin\\hello.exe";
    const TManifest read = ParseManifest(FormatManifest(written));
    EXPECT_EQ(read.License, written.License);
    EXPECT_EQ(read.Shortcuts, written.Shortcuts);
    EXPECT_EQ(read.DesktopShortcuts, written.DesktopShortcuts);
    EXPECT_EQ(read.PathEntry, "bin");
    EXPECT_EQ(read.Run, written.Run);

    // The argument text keeps its '=' and '|' after the first '|'.
    EXPECT_EQ(ParseShortcut("Tool=tool.exe|a=b|c"), (TShortcutSpec {"Tool", "tool.exe", "a=b|c"}));
    // ParseShortcut refuses a missing '=', an empty name or file, a name with '/', ':' or '?', a
    // name that is ".." or ends in '.', and a file that climbs out with "..", names a drive, or
    // starts at a root.
    for (const std::string bad : {"NoFile", "=x.exe", "A=", "A/B=x.exe", "A:B=x.exe", "A?=x.exe", "..=x.exe",
                                  "A.=x.exe", "A=..\\x.exe", "A=C:\\x.exe", "A=\\x.exe", "A=/x.exe", "A=bin/../../x"})
        EXPECT_THROW(ParseShortcut(bad), EInvalidManifest) << bad;
    // In a version 4 manifest Run may not climb out, and AddToPath may be neither absolute nor
    // empty.
    for (const std::string bad : {"Version=4\nRun=../x\n", "Version=4\nAddToPath=C:\\bin\n", "Version=4\nAddToPath=\n"})
        EXPECT_THROW(ParseManifest(bad), EInvalidManifest) << bad;
}

TEST(InstallerManifest, TargetsUnderTheSystemsFoldersNeedAdmin)
{
    // Admin for an empty target, for the ProgramFiles variables in any case including the x86 one,
    // for SystemRoot, and for literal Program Files or windows\system32 paths on any drive with
    // either slash; a name that only begins like those gives User.
    const std::pair<std::string, TPrivileges> cases[] = {
        {"", TPrivileges::Admin},  // the installer's default, under %ProgramFiles%
        {"%ProgramFiles%\\Hello", TPrivileges::Admin},
        {"%programfiles(x86)%\\Hello", TPrivileges::Admin},
        {"%SystemRoot%\\Fonts", TPrivileges::Admin},
        {"C:\\Program Files\\Hello", TPrivileges::Admin},
        {"d:/windows/system32", TPrivileges::Admin},
        {"%ProgramFilesData%\\Hello", TPrivileges::User},
        {"C:\\Program Files Extra\\Hello", TPrivileges::User},
        {"%LOCALAPPDATA%\\Programs\\Hello", TPrivileges::User},
        {"~/hello", TPrivileges::User},
    };
    for (const auto& [target, expected] : cases) EXPECT_EQ(DefaultPrivileges(target), expected) << target;
}

// Records what the installer asks of the system; scripted answers.
class TFakeInstallerCalls : public TInstallerCalls {
public:
    // IsElevated answers with this; tests set it false to make an admin package start itself
    // again.
    bool Elevated = true;
    // RunElevated returns this for every call, whatever program it is asked to run.
    TProcessRun ElevatedRun {true, {}, 0};
    // Both StartDetached and StartAsUser answer with this.
    bool StartSucceeds = true;

    // Every RunElevated call in order, so a test can count restarts and read their parameters.
    std::vector<std::pair<std::string, std::string>> ElevatedStarts;  // program, parameters
    // Every StartDetached call in order; the uninstaller's removing copy shows up here.
    std::vector<std::pair<std::string, std::string>> DetachedStarts;
    struct TWrite {
        TRegistryHive Hive;
        std::string Key;
        std::vector<TRegistryValue> Values;
    };
    // Every WriteRegistryValues call in order, number values included.
    std::vector<TWrite> Writes;
    // Every DeleteRegistryKey call, including those for a key that was never written.
    std::vector<std::pair<TRegistryHive, std::string>> Deletes;

    bool IsElevated() override { return Elevated; }
    TProcessRun RunElevated(const std::string& program, const std::string& parameters) override
    {
        ElevatedStarts.emplace_back(program, parameters);
        return ElevatedRun;
    }
    bool StartDetached(const std::string& program, const std::string& parameters) override
    {
        DetachedStarts.emplace_back(program, parameters);
        return StartSucceeds;
    }
    uint32_t ProcessId() override { return 4242; }
    void WaitForProcessEnd(uint32_t, uint32_t) override {}
    // Records the call, then mirrors only the text values into Registry, so ReadRegistryText never
    // sees a number and a later write of the same name replaces the earlier text.
    void WriteRegistryValues(TRegistryHive hive, const std::string& key,
                             const std::vector<TRegistryValue>& values) override
    {
        Writes.push_back({hive, key, values});
        for (const TRegistryValue& value : values) {
            if (!value.IsNumber) Registry[{hive, key}][value.Name] = value.Text;
        }
    }
    std::optional<std::string> ReadRegistryText(TRegistryHive hive, const std::string& key,
                                                const std::string& name) override
    {
        // Nothing comes back unless an earlier write stored that name under that key.
        const auto values = Registry.find({hive, key});
        if (values == Registry.end() || !values->second.count(name)) return std::nullopt;
        return values->second.at(name);
    }
    // Records the call even when the key is missing, and reports whether the map held the key.
    bool DeleteRegistryKey(TRegistryHive hive, const std::string& key) override
    {
        Deletes.emplace_back(hive, key);
        return Registry.erase({hive, key}) > 0;
    }
    // What the writes left: the texts under each key, as a registry keeps them.
    std::map<std::pair<TRegistryHive, std::string>, std::map<std::string, std::string>> Registry;
    // Always reports success; no test checks what it was given.
    bool RemoveAtRestart(const std::string&) override { return true; }
    // Folders: made for real, with the access asked for recorded; those the
    // test names as writable by others answer so.
    std::vector<std::pair<std::string, TFolderAccess>> NewFolders;
    std::vector<std::string> Protected;
    std::set<std::string> WritableByOthers;
    // Makes only the last folder of the path for real; fs::create_directory returns false with no
    // error code when the folder already exists, hence "it exists" as the reason.
    bool CreateNewFolder(const std::string& path, TFolderAccess access, std::string& reason) override
    {
        std::error_code error;
        if (!fs::create_directory(path, error)) {
            reason = error ? error.message() : "it exists";
            return false;
        }
        // Only a folder that was actually made is recorded, together with the access the installer
        // asked for.
        NewFolders.emplace_back(path, access);
        return true;
    }
    // Protecting a folder also clears its writable-by-others mark, so a later IsWritableByOthers
    // on that path answers false.
    void ProtectFolder(const std::string& path) override
    {
        Protected.push_back(path);
        WritableByOthers.erase(path);
    }
    bool IsWritableByOthers(const std::string& path) override { return WritableByOthers.count(path) > 0; }
    // Reports false when either the key or the value is missing, and keeps no record of the call.
    bool DeleteRegistryValue(TRegistryHive hive, const std::string& key, const std::string& name) override
    {
        const auto values = Registry.find({hive, key});
        return values != Registry.end() && values->second.erase(name) > 0;
    }
    int EnvironmentAnnouncements = 0;
    // The count of announcements, so a test can see that a PATH change was broadcast.
    void AnnounceEnvironmentChange() override { ++EnvironmentAnnouncements; }
    // The shell folders: directories of the scratch tree the test names.
    std::string ProgramsFolder, DesktopFolder;
    // One entry per lookup, true when the installer asked for the all-users folder.
    std::vector<bool> ShellFolderAllUsers;  // what each lookup asked
    // Programs gives ProgramsFolder; every other folder gives DesktopFolder.
    std::string ShellFolderPath(TShellFolder folder, bool allUsers) override
    {
        ShellFolderAllUsers.push_back(allUsers);
        return folder == TShellFolder::Programs ? ProgramsFolder : DesktopFolder;
    }
    // A shortcut is a small text file naming its target and arguments.
    std::vector<TShortcut> Shortcuts;
    // Compared with the link file's name only, not its whole path.
    std::string FailingShortcut;  // a link file name whose making fails
    // Throws before recording, so a failed shortcut is neither in Shortcuts nor on disk; a made
    // one is a file holding "target|arguments", which the tests read back.
    void CreateShortcut(const TShortcut& shortcut) override
    {
        if (!FailingShortcut.empty() && fs::path(shortcut.LinkFile).filename() == FailingShortcut)
            throw EShortcutError(shortcut.LinkFile + ": access denied");
        Shortcuts.push_back(shortcut);
        std::ofstream(shortcut.LinkFile, std::ios::binary) << shortcut.Target << "|" << shortcut.Arguments;
    }
    std::vector<std::string> UserStarts;  // program, as started with the user's rights
    // Records only the program; the other two arguments are ignored.
    bool StartAsUser(const std::string& program, const std::string&, const std::string&) override
    {
        UserStarts.push_back(program);
        return StartSucceeds;
    }
    // UserLanguage returns this; empty means the user has no language to offer.
    std::string Language;
    std::string UserLanguage() override { return Language; }

    // Looks only at the last write, so it answers for the uninstall key only when that write came
    // last; null when nothing was written or the name is absent.
    const TRegistryValue* Value(const std::string& name) const
    {
        if (Writes.empty()) return nullptr;
        for (const TRegistryValue& v : Writes.back().Values) {
            if (v.Name == name) return &v;
        }
        return nullptr;
    }
};

// What the fake user saw; it outlives the run's user interface.
struct TUiRecord {
    // "install NAME -> TARGET" or "uninstall NAME -> TARGET", as Begin built it.
    std::string Began;
    std::vector<std::string> Asked;  // the questions, in order
    std::vector<bool> Answers;       // the user's answers, in order; then No (Cancel)
    // Counts Progress calls; CancelRequested compares this count with cancelAfter_.
    int Reports = 0;
    bool Finished = false;
    bool Succeeded = false;
    std::string Message;
    // The pages: what they were asked to show, and the user's doing there.
    std::optional<TPagesRequest> Pages;
    std::optional<std::string> ChosenFolder;  // typed in place of the proposed one
    bool CancelPages = false;
    // Copied from the last Finish call, so a test can read the offered run label and note.
    TFinishOffer Offer;                       // what the last page offered
    bool LeaveRunChecked = false;
    const TInstallerStrings* Strings = nullptr;  // the texts the run used
};

// A user who presses Cancel once the install has shown a given number of
// progress reports.
class TFakeUi : public TInstallUi {
public:
    // A negative cancelAfter never cancels.
    TFakeUi(TUiRecord& record, int cancelAfter, bool silent)
        : record_(record), cancelAfter_(cancelAfter), silent_(silent)
    {
    }
    void Begin(const std::string& name, const std::string& target, TUiAction action) override
    {
        record_.Began = std::string(action == TUiAction::Install ? "install " : "uninstall ") + name + " -> " + target;
    }
    // Silent, nobody answers: as the real silent interface does. Else the
    // scripted answers.
    bool Ask(const std::string& text, TQuestion question) override
    {
        record_.Asked.push_back(text);
        // Silent: a Yes/No question gets Yes and any other kind false. Otherwise the n-th question
        // gets the n-th scripted answer and anything past the list gets false; with Answers
        // {false}, the first question reads Answers[0] and gets No.
        if (silent_) return question == TQuestion::YesNo;
        return record_.Asked.size() <= record_.Answers.size() && record_.Answers[record_.Asked.size() - 1];
    }
    void Progress(int64_t, int64_t, const std::string&) override { ++record_.Reports; }
    // With cancelAfter_ 2 this turns true once the second progress report has been counted, and
    // stays true from then on.
    bool CancelRequested() override { return cancelAfter_ >= 0 && record_.Reports >= cancelAfter_; }
    // Records the request first. Silent runs take the proposed target, CancelPages returns nothing
    // (the user left the pages), and otherwise a chosen folder replaces the proposed one.
    std::optional<std::string> ChoosePages(const TPagesRequest& request) override
    {
        record_.Pages = request;
        if (silent_) return request.Target;
        if (record_.CancelPages) return std::nullopt;
        return record_.ChosenFolder.value_or(request.Target);
    }
    // Returns whether to start the offered program: only after success, with a non-empty run
    // label, and when the test left the box checked.
    bool Finish(bool succeeded, const std::string& message, const TFinishOffer& offer) override
    {
        record_.Offer = offer;
        record_.Finished = true;
        record_.Succeeded = succeeded;
        record_.Message = message;
        return succeeded && !offer.RunLabel.empty() && record_.LeaveRunChecked;
    }

private:
    // The record lives in the fixture, so it can still be read after the run has released this
    // interface.
    TUiRecord& record_;
    int cancelAfter_;
    bool silent_;
};

// A package made by zki around a stand-in launcher image, and the archive 1
// file the launcher would hand the installer.
class InstallerRun : public ::testing::Test, public TScratchDirectory {
public:
    // All files of a test live in a fresh scratch folder with this prefix; P() and Root() name
    // paths inside it.
    InstallerRun() : TScratchDirectory("zki-installer-") {}
    // Each test starts with a launcher image, an installer program of 3000 bytes, a three-file
    // payload with one empty file, and the two temporary folders.
    void SetUp() override
    {
        // With sections, so that --version can brand it.
        const std::vector<uint8_t> image = SyntheticSectionedImage(SyntheticCodeAndData());
        Write("launcher", std::string(image.begin(), image.end()));
        Write("installer", std::string(3000, 'I'));
        Write("payload/readme.txt", "read me\n");
        std::string values;
        // i * 7919 % 1000 steps by 919, which shares no factor with 1000, so every value 0..999
        // appears exactly three times: 3 × (10 + 180 + 2700 digits + 1000 commas) = 11670 bytes,
        // which the size checks below rely on.
        for (int i = 0; i < 3000; ++i) values += std::to_string(i * 7919 % 1000) + ",";
        Write("payload/data/values.csv", values);
        Write("payload/data/empty.txt", "");
        // The uninstaller makes its removing copy under one of these, so they must exist before
        // any uninstall.
        for (const char* folder : {"windows-temp", "user-temp"}) fs::create_directories(Root() / folder);
    }

    // A file of the install's record for target, both relative to the
    // scratch folder: in the machine's store, or else the user's.
    std::string RecordFile(const std::string& target, const std::string& name) const
    {
        // The machine store's folder is used unless it is missing and the user store's folder
        // exists; when neither exists the machine path is returned, so a test can write a record
        // there.
        std::string folder = RecordFor(P("store/machine"), NormalPath(P(target))).Folder;
        if (!fs::exists(folder)) {
            const std::string user = RecordFor(P("store/user"), NormalPath(P(target))).Folder;
            if (fs::exists(user)) folder = user;
        }
        // Relative to the scratch folder, so Read and Write accept it.
        return (fs::path(folder).lexically_relative(Root()) / name).string();
    }
    std::string ReadRecord(const std::string& target, const std::string& name) const
    {
        return Read(RecordFile(target, name));
    }

    // Builds the package with zki itself, then hands archive 1 on as the launcher would; options
    // go before the payload arguments.
    void MakePackage(const std::string& target, const std::vector<std::string>& options = {},
                     const std::string& payload = "payload")
    {
        std::ostringstream sink;
        std::vector<std::string> args = {"zki", "package", "-q", "-o", P("pkg"), "--launcher", P("launcher"),
                                         "--installer", P("installer"), "--name", "Hello", "--target", target};
        args.insert(args.end(), options.begin(), options.end());
        // The empty string marks where the payload folder goes, so the arguments end "-C <payload>
        // .".
        for (const char* rest : {"-C", "", "."}) args.push_back(*rest ? std::string(rest) : P(payload));
        ASSERT_EQ(RunZki(args, sink, sink, {}), 0) << sink.str();
        // Each build needs a fresh ZKI1.tmp, because a successful install deletes it.
        CopyArchive1();
    }
    // What the launcher does: archive 1 into its own file.
    void CopyArchive1()
    {
        // Takes archive 1 at the offset and size that the package layout records, and writes those
        // bytes alone to ZKI1.tmp.
        TFileStream package(P("pkg"), TFileMode::OpenReadShared);
        const TPackageLayout layout = ReadPackageLayout(package);
        const std::string bytes = Read("pkg");
        Write("ZKI1.tmp", bytes.substr(static_cast<size_t>(layout.Archive1Offset),
                                       static_cast<size_t>(layout.Archive1Size)));
    }
    // The environment of one run: the fake system, the fake user, errors
    // collected; the installer program is the scratch file "installer".
    TInstallerEnvironment Environment(std::string& errors)
    {
        TInstallerEnvironment environment;
        // Only SCRATCH is known, so "$SCRATCH/..." targets land in the scratch folder and any
        // other variable stays unknown.
        environment.Lookup = [&](const std::string& name) -> std::optional<std::string> {
            if (name == "SCRATCH") return Root().string();
            return std::nullopt;
        };
        environment.Calls = &calls_;
        environment.ProgramPath = P("installer");
        environment.MachineStore = P("store/machine");
        environment.UserStore = P("store/user");
        environment.ElevatedTemp = P("windows-temp");
        environment.UserTemp = P("user-temp");
        environment.RegisterForUninstall = registerForUninstall_;
        // Each run starts a fresh record and copies the fixture's scripted choices, so a test sets
        // answers_, chosenFolder_ and the like before calling Install; the strings pointer is kept
        // for the language test.
        environment.MakeUi = [this](bool silent, const std::string&, const TInstallerStrings& strings) {
            silentUi_ = silent;
            ui_ = TUiRecord();
            ui_.Answers = answers_;
            ui_.ChosenFolder = chosenFolder_;
            ui_.CancelPages = cancelPages_;
            ui_.LeaveRunChecked = leaveRunChecked_;
            ui_.Strings = &strings;
            return std::unique_ptr<TInstallUi>(std::make_unique<TFakeUi>(ui_, cancelAfter_, silent));
        };
        // Message boxes are marked "[box]", so a test can tell a box from text on the error
        // stream.
        environment.ShowError = [&](const std::string& message) { errors += "[box] " + message + "\n"; };
        environment.Err = [this](const std::string& text) { err_ += text; };
        // err_ is cleared here, so it holds only the run this environment serves; tests that call
        // RunInstaller directly read err_ afterwards.
        err_.clear();
        return environment;
    }
    // Appends to errors and never clears it, so text from earlier runs of the same test stays in
    // it.
    int Run(const std::vector<std::string>& args, std::string& errors)
    {
        const TInstallerEnvironment environment = Environment(errors);
        const int code = RunInstaller(args, environment);
        errors += err_;
        return code;
    }
    // /SOURCE and /DATA come first, as the launcher passes them; extra switches follow.
    int Install(std::string& errors, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = {"/SOURCE=" + P("pkg"), "/DATA=" + P("ZKI1.tmp")};
        args.insert(args.end(), extra.begin(), extra.end());
        return Run(args, errors);
    }

    // calls_ and its Registry outlive single runs, which lets a later run or an uninstall see what
    // an earlier install wrote.
    TFakeInstallerCalls calls_;
    bool registerForUninstall_ = false;
    // -1 never cancels; a test sets a count of progress reports.
    int cancelAfter_ = -1;
    std::vector<bool> answers_;  // what the user answers, in order
    std::optional<std::string> chosenFolder_;
    bool cancelPages_ = false;
    bool leaveRunChecked_ = false;
    TUiRecord ui_;
    bool silentUi_ = false;
    std::string err_;
};

// One install into a target with a space in its path, then a second install over the first.
TEST_F(InstallerRun, InstallsEveryFileListsThemAndRemovesTheDataFile)
{
    MakePackage("$SCRATCH/target dir");
    std::string errors;
    ASSERT_EQ(Install(errors), 0) << errors;
    for (const char* name : {"readme.txt", "data/values.csv", "data/empty.txt"})
        EXPECT_EQ(Read(std::string("target dir/") + name), Read(std::string("payload/") + name)) << name;
    // The list of installed files uses the platform's separator and holds the files in this order,
    // one per line.
    const char sep = static_cast<char>(fs::path::preferred_separator);
    EXPECT_EQ(ReadRecord("target dir", kInstalledListName),
              std::string("data") + sep + "empty.txt\ndata" + sep + "values.csv\nreadme.txt\n");
    // A successful run deletes the archive 1 file it was given.
    EXPECT_FALSE(fs::exists(Root() / "ZKI1.tmp"));
    // Installing again replaces the files.
    CopyArchive1();
    // The second install must overwrite a changed file, not keep it.
    Write("target dir/readme.txt", "changed");
    ASSERT_EQ(Install(errors), 0) << errors;
    EXPECT_EQ(Read("target dir/readme.txt"), "read me\n");
}

// Entries expanded on several threads land exactly as one after the other,
// and a damaged entry still leaves nothing behind.
TEST_F(InstallerRun, EveryJobCountInstallsTheSameFiles)
{
    // Each job count must give the same files, and a damaged package must leave no target at any
    // count.
    for (const char* jobs : {"/J=1", "/J=2", "/J=4"}) {
        SCOPED_TRACE(jobs);
        // The target is cleared first, so the next check sees only what this job count wrote.
        fs::remove_all(Root() / "target");
        MakePackage("$SCRATCH/target");
        std::string errors;
        ASSERT_EQ(Install(errors, {jobs}), 0) << errors;
        for (const char* name : {"readme.txt", "data/values.csv", "data/empty.txt"})
            EXPECT_EQ(Read(std::string("target/") + name), Read(std::string("payload/") + name)) << name;

        fs::remove_all(Root() / "target");
        MakePackage("$SCRATCH/target");
        std::string bytes = Read("pkg");
        // XOR with 0x33 changes the byte whatever its value; 200 bytes before the end falls in the
        // payload, so the install must fail with exit code 1.
        bytes[bytes.size() - 200] = static_cast<char>(bytes[bytes.size() - 200] ^ 0x33);
        Write("pkg", bytes);
        EXPECT_EQ(Install(errors, {jobs}), 1);
        EXPECT_FALSE(fs::exists(Root() / "target")) << "nothing is written";
    }
}

// A package as a signer leaves it: the certificate table behind archive 2.
TEST_F(InstallerRun, InstallsASignedPackage)
{
    // Signing appends after archive 2, so the reader must accept bytes there that a signature
    // accounts for.
    MakePackage("$SCRATCH/target");
    const std::string bytes = Read("pkg");
    std::vector<uint8_t> package(bytes.begin(), bytes.end());
    // The padding count takes the size to a multiple of 8: a size of 12345 leaves 1, giving 7, and
    // the outer % 8 turns a size already aligned into 0 rather than 8.
    AppendSignature(package, (8 - package.size() % 8) % 8, CertificateEntry(300));
    Write("pkg", std::string(package.begin(), package.end()));
    std::string errors;
    ASSERT_EQ(Install(errors), 0) << errors;
    for (const char* name : {"readme.txt", "data/values.csv", "data/empty.txt"})
        EXPECT_EQ(Read(std::string("target/") + name), Read(std::string("payload/") + name)) << name;
}

// Each case spoils a fresh package in one way; the run must fail with exit code 1, name the cause,
// write no target and keep ZKI1.tmp so that a retry can use it.
TEST_F(InstallerRun, FailuresInstallNothingAndKeepTheDataFile)
{
    struct TCase {
        const char* What;
        std::function<void(InstallerRun&)> Spoil;
        const char* Message;
    };
    const TCase cases[] = {
        {"damaged payload",
         [](InstallerRun& t) {
             std::string bytes = t.Read("pkg");
             bytes[bytes.size() - 200] = static_cast<char>(bytes[bytes.size() - 200] ^ 0x33);
             t.Write("pkg", bytes);
         },
         "nothing was installed"},
        {"package cut short", [](InstallerRun& t) { fs::resize_file(t.Root() / "pkg", fs::file_size(t.Root() / "pkg") - 1); },
         "cut short"},
        {"bytes behind archive 2", [](InstallerRun& t) { t.Write("pkg", t.Read("pkg") + std::string(16, '\0')); },
         "16 bytes behind archive 2 that no signature claims"},
        {"no manifest", [](InstallerRun& t) { t.Write("ZKI1.tmp", ""); }, "no entry Installer\\manifest.ini"},
        {"missing package", [](InstallerRun& t) { fs::remove(t.Root() / "pkg"); }, "Cannot open file"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove_all(Root() / "target");
        MakePackage("$SCRATCH/target");
        c.Spoil(*this);
        std::string errors;
        EXPECT_EQ(Install(errors), 1);
        EXPECT_NE(errors.find(c.Message), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(Root() / "target")) << "nothing is written";
        EXPECT_TRUE(fs::directory_iterator(Root()) != fs::directory_iterator());
        // A failed run leaves the data file in place.
        EXPECT_TRUE(fs::exists(Root() / "ZKI1.tmp"));
    }
}

// A relative target and one whose variable the lookup does not know both fail with exit code 1 and
// an error message.
TEST_F(InstallerRun, RefusesATargetThatIsNotAbsolute)
{
    for (const char* target : {"relative/dir", "$UNSET_VARIABLE/x"}) {
        MakePackage(target);
        std::string errors;
        EXPECT_EQ(Install(errors), 1) << target;
        EXPECT_FALSE(errors.empty());
    }
}

TEST_F(InstallerRun, RefusesHostileNamesInThePayload)
{
    // The package from this build supplies archive 1 and the launcher is read back; only the
    // payload is replaced.
    MakePackage("$SCRATCH/target");
    // Rebuild the package with a payload whose second entry climbs out.
    TZKInstCompress settings;
    TMemoryStream payload;
    TArchiveWriter writer(payload, settings, "LH5");
    const std::string data = "x";
    // Two one-byte entries stored with kMethodNON; the second climbs out of the target with "..".
    for (const char* name : {"fine.txt", "..\\escaped.txt"}) {
        writer.Add(PrepareEntry(settings, name, reinterpret_cast<const uint8_t*>(data.data()), 1, kMethodNON, 0));
    }
    writer.Finish();
    const std::string launcher = Read("launcher");
    const std::string archive1 = Read("ZKI1.tmp");
    const std::vector<uint8_t> package =
        AssemblePackage(std::vector<uint8_t>(launcher.begin(), launcher.end()),
                        std::vector<uint8_t>(archive1.begin(), archive1.end()), payload.Bytes());
    Write("pkg", std::string(package.begin(), package.end()));
    std::string errors;
    EXPECT_EQ(Install(errors), 1);
    EXPECT_NE(errors.find("refused entry name \"..\\escaped.txt\""), std::string::npos) << errors;
    // Although fine.txt comes first, the target folder is not made at all.
    EXPECT_FALSE(fs::exists(Root() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(Root() / "target"));
}

// The package's name, its target and its entry names reach what the user
// sees and the log escaped; the files and the list of installed files keep
// the names' own characters.
TEST_F(InstallerRun, ShowsTextFromThePackageEscaped)
{
    // The file name holds the two-byte UTF-8 form of a C1 control character.
    const std::string csi = "csi\xC2\x9B" "2J.txt";
    Write("payload/" + csi, "c1\n");
    std::ostringstream sink;
    // The package name carries a terminal title sequence ending in BEL, and the target carries an
    // ESC sequence.
    ASSERT_EQ(RunZki({"zki", "package", "-q", "-o", P("pkg"), "--launcher", P("launcher"), "--installer",
                      P("installer"), "--name", "\x1B]0;owned\x07Hello", "--target", "$SCRATCH/target\x1B[2J", "-C",
                      P("payload"), "."},
                     sink, sink, {}),
              0)
        << sink.str();
    CopyArchive1();
    std::string errors;
    ASSERT_EQ(Install(errors, {"/LOG=" + P("install.log")}), 0) << errors;
    // On disk and in the list of installed files the raw bytes stay.
    EXPECT_EQ(Read("target\x1B[2J/" + csi), "c1\n");
    EXPECT_NE(ReadRecord("target\x1B[2J", kInstalledListName).find(csi + "\n"), std::string::npos);
    const std::string log = Read("install.log");
    // The log shows the control byte as \x9B and ends each line with "\r\n".
    EXPECT_NE(log.find("installed csi\\x9B2J.txt\r\n"), std::string::npos) << log;
    // ESC is shown as \e and BEL as \x07 in what the user sees.
    EXPECT_NE(ui_.Began.find("\\e]0;owned\\x07Hello -> "), std::string::npos) << ui_.Began;
    EXPECT_NE(ui_.Began.find("target\\e[2J"), std::string::npos) << ui_.Began;
    EXPECT_NE(ui_.Message.find("\\e]0;owned\\x07Hello has been installed in "), std::string::npos) << ui_.Message;

    // A refused name: the failure on stderr, in the box and in the log.
    fs::remove(P("install.log"));
    CopyArchive1();  // the install removed it
    TZKInstCompress settings;
    TMemoryStream payload;
    TArchiveWriter writer(payload, settings, "LH5");
    // An entry name that begins with ESC is refused; its message is escaped both on the error
    // stream and in the last page's message.
    writer.Add(PrepareEntry(settings, "\x1B[2Jwipe.txt", reinterpret_cast<const uint8_t*>("x"), 1, kMethodNON, 0));
    writer.Finish();
    const std::string launcher = Read("launcher"), archive1 = Read("ZKI1.tmp");
    const std::vector<uint8_t> package =
        AssemblePackage(std::vector<uint8_t>(launcher.begin(), launcher.end()),
                        std::vector<uint8_t>(archive1.begin(), archive1.end()), payload.Bytes());
    Write("pkg", std::string(package.begin(), package.end()));
    errors.clear();
    EXPECT_EQ(Install(errors, {"/LOG=" + P("install.log")}), 1);
    EXPECT_NE(errors.find("refused entry name \"\\e[2Jwipe.txt\""), std::string::npos) << errors;
    EXPECT_NE(ui_.Message.find("refused entry name \"\\e[2Jwipe.txt\""), std::string::npos) << ui_.Message;

    // None of the shown texts, from the good run or the refused one, may hold a raw ESC, BEL or
    // the C1 bytes.
    for (const std::string& shown : {log, Read("install.log"), errors, ui_.Began, ui_.Message}) {
        EXPECT_EQ(shown.find('\x1B'), std::string::npos) << shown;
        EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
        EXPECT_EQ(shown.find("\xC2\x9B"), std::string::npos) << shown;
    }
}

TEST_F(InstallerRun, ElevationFollowsThePackagesPrivilegesAndTheToken)
{
    struct TCase {
        const char* Name;
        const char* Privileges;
        bool Elevated;
        TProcessRun Child;
        int Expected;
        bool StartsAgain;
        bool InstallsHere;
    };
    // A user package never restarts. An admin package restarts only when the token is not
    // elevated, and then returns what the child run gives: its exit code 0 or 3, 1223 when the
    // prompt is declined, and 1 when the start fails otherwise.
    const TCase cases[] = {
        {"user package", "user", false, {}, 0, false, true},
        {"admin package, already elevated", "admin", true, {}, 0, false, true},
        {"admin package, elevated run succeeds", "admin", false, {true, {}, 0}, 0, true, false},
        {"admin package, elevated run fails", "admin", false, {true, {}, 3}, 3, true, false},
        {"user declines the prompt", "admin", false, {false, {kErrorCancelled, "cancelled"}, 0}, 1223, true, false},
        {"elevated start impossible", "admin", false, {false, {2, "not found"}, 0}, 1, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(Root() / "target");
        // A fresh set of calls per case, so ElevatedStarts counts only this case's restart.
        calls_ = TFakeInstallerCalls();
        calls_.Elevated = c.Elevated;
        calls_.ElevatedRun = c.Child;
        MakePackage("$SCRATCH/target", {"--privileges", c.Privileges});
        std::string errors;
        EXPECT_EQ(Install(errors, {"/S"}), c.Expected) << errors;
        ASSERT_EQ(calls_.ElevatedStarts.size(), c.StartsAgain ? 1u : 0u);
        if (c.StartsAgain) {
            // The package file itself, which the publisher signed, with the
            // arguments the package was started with.
            EXPECT_EQ(calls_.ElevatedStarts[0].first, P("pkg"));
            // Only the user's own switches are passed on; /SOURCE and /DATA are not.
            EXPECT_EQ(SplitCommandLine(calls_.ElevatedStarts[0].second), (std::vector<std::string> {"/S"}));
        }
        // Files appear here only when this run installs itself rather than leaving it to the
        // elevated child.
        EXPECT_EQ(fs::exists(Root() / "target" / "readme.txt"), c.InstallsHere);
    }
}

TEST_F(InstallerRun, CancelRemovesWhatThisRunWroteAndKeepsWhatWasThere)
{
    // Two files existed before the install: one the payload also holds, one it does not.
    Write("target/readme.txt", "the user's older copy");
    Write("target/keep.txt", "not ours");
    MakePackage("$SCRATCH/target");
    cancelAfter_ = 2;  // during the second entry
    std::string errors;
    // A cancelled install exits with 1602.
    EXPECT_EQ(Install(errors), 1602) << errors;
    EXPECT_EQ(Read("target/readme.txt"), "the user's older copy");
    EXPECT_EQ(Read("target/keep.txt"), "not ours");
    // Only the two files that were there before may remain: no data folder and no file this run
    // wrote.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(Root() / "target"))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string> {"keep.txt", "readme.txt"}));
    EXPECT_TRUE(ui_.Finished);
    EXPECT_FALSE(ui_.Succeeded);
    EXPECT_NE(ui_.Message.find("cancelled"), std::string::npos) << ui_.Message;
    // The data file stays after a cancel, as after any failure.
    EXPECT_TRUE(fs::exists(Root() / "ZKI1.tmp"));
}

TEST_F(InstallerRun, UsageErrorsShowABoxUnlessSilent)
{
    std::string errors;
    // A usage error exits with 2 and shows a box naming the argument.
    EXPECT_EQ(Run({"/SOURCE=a", "/DATA=b", "/BOGUS"}, errors), 2);
    EXPECT_NE(errors.find("[box] unknown argument \"/BOGUS\""), std::string::npos) << errors;
    errors.clear();
    // With /S no box is shown, yet the message still reaches the error stream.
    EXPECT_EQ(Run({"/SOURCE=a", "/DATA=b", "/BOGUS", "/S"}, errors), 2);
    EXPECT_EQ(errors.find("[box]"), std::string::npos) << errors;
    EXPECT_NE(errors.find("unknown argument"), std::string::npos) << errors;
}

TEST_F(InstallerRun, LogNamesEveryFileAndTheExitCode)
{
    MakePackage("$SCRATCH/target");
    std::string errors;
    ASSERT_EQ(Install(errors, {"/S", "/LOG=" + P("install.log")}), 0) << errors;
    const std::string log = Read("install.log");
    // The log names each installed file and the exit code.
    for (const char* line : {"installed readme.txt", "values.csv", "exit code 0"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
    // /S must have made the user interface silent.
    EXPECT_TRUE(silentUi_);
}

TEST_F(InstallerRun, RegistersForUninstallAndUninstallRemovesOnlyListedFilesInside)
{
    // Registration is on, so the install writes the uninstall key and copies the installer program
    // in as uninstall.exe.
    registerForUninstall_ = true;
    MakePackage("$SCRATCH/target", {"--privileges", "user"});
    std::string errors;
    ASSERT_EQ(Install(errors), 0) << errors;
    const fs::path target = Root() / "target";
    EXPECT_EQ(Read("target/uninstall.exe"), Read("installer"));
    EXPECT_TRUE(fs::exists(Root() / RecordFile("target", kPackageRecordName)));
    EXPECT_FALSE(fs::exists(target / kPackageRecordName)) << "the record is kept outside the target";
    // One write for the whole registration, under CurrentUser because the package is a user
    // package.
    ASSERT_EQ(calls_.Writes.size(), 1u);
    EXPECT_EQ(calls_.Writes[0].Hive, TRegistryHive::CurrentUser);
    // Without an --id the key ends with the package's name.
    EXPECT_EQ(calls_.Writes[0].Key, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Hello");
    const std::string uninstaller = (target / "uninstall.exe").string();
    const std::pair<const char*, std::string> texts[] = {
        {"DisplayName", "Hello"},
        {"InstallLocation", target.string()},
        {"UninstallString", "\"" + uninstaller + "\" /UNINSTALL"},
        {"QuietUninstallString", "\"" + uninstaller + "\" /UNINSTALL /S"},
    };
    for (const auto& [name, text] : texts) {
        const TRegistryValue* value = calls_.Value(name);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_EQ(value->Text, text) << name;
    }
    for (const char* flag : {"NoModify", "NoRepair"}) {
        ASSERT_NE(calls_.Value(flag), nullptr) << flag;
        EXPECT_TRUE(calls_.Value(flag)->IsNumber);
        EXPECT_EQ(calls_.Value(flag)->Number, 1u);
    }
    ASSERT_NE(calls_.Value("EstimatedSize"), nullptr);
    // The payload is 11678 bytes, about 11.4 KiB, so the estimate is at least 11.
    EXPECT_GE(calls_.Value("EstimatedSize")->Number, 11u);  // the payload's 11 KiB and more

    // The user changes one installed file and adds one of their own; the
    // list grows hostile lines that point outside.
    Write("target/readme.txt", "edited since");
    Write("target/mine.txt", "the user's");
    Write("outside.txt", "never touched");
    Write("outside dir/file.txt", "never touched");
    fs::create_directory_symlink(Root() / "outside dir", target / "link");
    std::string list = ReadRecord("target", kInstalledListName);
    // Added lines climb out with both separators, name an absolute path in the scratch folder or
    // on a drive, or pass through the link; the uninstall must touch none of them.
    for (const std::string& hostile : {std::string("..\\outside.txt"), std::string("../outside.txt"),
                                      P("outside.txt"), std::string("C:\\outside.txt"), std::string("link/file.txt")})
        list += hostile + "\n";
    Write(RecordFile("target", kInstalledListName), list);
    const fs::path record = (Root() / RecordFile("target", kInstalledListName)).parent_path();

    std::string uninstallErrors;
    // The same calls_ as the install, so the uninstall finds the registry values the install
    // wrote.
    const TInstallerEnvironment environment = Environment(uninstallErrors);
    TInstallerEnvironment fromUninstaller = environment;
    // Run as the installed uninstaller, the program finds its install from its own path.
    fromUninstaller.ProgramPath = uninstaller;
    EXPECT_EQ(RunInstaller({"/UNINSTALL", "/S"}, fromUninstaller), 0) << err_;
    // Both data files were listed, so their emptied folder goes too; mine.txt was never listed and
    // stays.
    for (const char* gone : {"readme.txt", "data"}) EXPECT_FALSE(fs::exists(target / gone)) << gone;
    EXPECT_FALSE(fs::exists(record)) << "the record goes with the install";
    EXPECT_EQ(Read("target/mine.txt"), "the user's");
    EXPECT_EQ(Read("outside.txt"), "never touched");
    EXPECT_EQ(Read("outside dir/file.txt"), "never touched");
    // Exactly one key is deleted: the one the install wrote.
    ASSERT_EQ(calls_.Deletes.size(), 1u);
    EXPECT_EQ(calls_.Deletes[0].first, TRegistryHive::CurrentUser);
    EXPECT_EQ(calls_.Deletes[0].second, calls_.Writes[0].Key);
    // A copy in a new folder of its own, which only administrators can
    // change (the run is elevated), deletes the running uninstaller.
    ASSERT_EQ(calls_.DetachedStarts.size(), 1u);
    const fs::path copy = calls_.DetachedStarts[0].first;
    // calls_.Elevated is still true by default, so the copy goes under the elevated temporary
    // folder.
    EXPECT_EQ(copy.parent_path().parent_path(), Root() / "windows-temp");
    ASSERT_FALSE(calls_.NewFolders.empty());
    EXPECT_EQ(calls_.NewFolders.back(), std::make_pair(copy.parent_path().string(), TFolderAccess::Protected));
    // /CLEANUP names the uninstaller to delete and /AFTER carries the fake's process id 4242.
    EXPECT_EQ(SplitCommandLine(calls_.DetachedStarts[0].second),
              (std::vector<std::string> {"/CLEANUP=" + uninstaller, "/AFTER=4242"}));
    EXPECT_TRUE(fs::exists(calls_.DetachedStarts[0].first));
    // The fake never runs the copy, so the test deletes it.
    fs::remove(calls_.DetachedStarts[0].first);
}

TEST_F(InstallerRun, UninstallByDirectoryRemovesTheDirectoryOnceEmpty)
{
    MakePackage("$SCRATCH/target");
    std::string errors;
    ASSERT_EQ(Install(errors), 0) << errors;
    // Not silent: the user is asked first, and No removes nothing.
    answers_ = {false};
    // Answering No exits with 1602 and leaves the files.
    EXPECT_EQ(Run({"--uninstall", P("target")}, errors), 1602) << errors;
    EXPECT_EQ(ui_.Began, "uninstall Hello -> " + P("target"));
    ASSERT_EQ(ui_.Asked.size(), 1u);
    // The question names the package and the folder given on the command line.
    EXPECT_EQ(ui_.Asked[0], "Remove Hello and all of its files from " + P("target") + "?");
    EXPECT_EQ(Read("target/readme.txt"), "read me\n");
    answers_ = {true};
    EXPECT_EQ(Run({"--uninstall", P("target")}, errors), 0) << errors;
    EXPECT_FALSE(fs::exists(Root() / "target"));
    // This install registered nothing, so the uninstall deletes no key.
    EXPECT_TRUE(calls_.Deletes.empty());  // registered nothing, so removes nothing
    // Nothing left to uninstall: a clear failure.
    EXPECT_EQ(Run({"--uninstall", P("target"), "/S"}, errors), 1);
    EXPECT_NE(errors.find("no record of an install in " + P("target") + " (no installed-files.txt)"),
              std::string::npos)
        << errors;
}

// Version 2 over version 1 of one package (the same --id): it goes where
// version 1 is registered, whatever its manifest's target says; version 1's
// files that version 2 does not hold go; the registration is written anew,
// never twice; the log says what happened. A downgrade is allowed and said.
TEST_F(InstallerRun, AnUpgradeReplacesTheEarlierVersionWhereItIs)
{
    registerForUninstall_ = true;
    Write("v1/a.txt", "a, version 1");
    Write("v1/old.txt", "only in version 1");
    Write("v1/sub/s.txt", "s, version 1");
    Write("v1/gone/g.txt", "a folder only version 1 has");
    Write("v2/a.txt", "a, version 2");
    Write("v2/new.txt", "only in version 2");
    Write("v2/sub/s.txt", "s, version 2");
    // The same id makes the second package an upgrade of the first.
    const std::vector<std::string> common = {"--id", "com.example.app", "--privileges", "user"};
    // Adds --version to the shared options, so the two builds differ only in version and payload.
    auto options = [&](const char* version) {
        std::vector<std::string> all = common;
        all.insert(all.end(), {"--version", version});
        return all;
    };
    std::string errors;
    MakePackage("$SCRATCH/app", options("1.0"), "v1");
    ASSERT_EQ(Install(errors), 0) << errors;
    // A file the user added must survive upgrade, downgrade and uninstall.
    Write("app/mine.txt", "the user's own");

    // The second build names another target, which the registered location must override.
    MakePackage("$SCRATCH/elsewhere", options("2.0"), "v2");
    ASSERT_EQ(Install(errors, {"/LOG=" + P("upgrade.log")}), 0) << errors;
    EXPECT_FALSE(fs::exists(Root() / "elsewhere")) << "the registered place wins over the manifest's target";
    EXPECT_EQ(Read("app/a.txt"), "a, version 2");
    EXPECT_EQ(Read("app/new.txt"), "only in version 2");
    EXPECT_EQ(Read("app/sub/s.txt"), "s, version 2");
    EXPECT_FALSE(fs::exists(Root() / "app" / "old.txt"));
    EXPECT_FALSE(fs::exists(Root() / "app" / "gone")) << "a folder the stale files leave empty goes";
    EXPECT_EQ(Read("app/mine.txt"), "the user's own");
    // The list holds version 2's files only, with the platform's separator.
    EXPECT_EQ(ReadRecord("app", kInstalledListName), "a.txt\nnew.txt\nsub" + std::string(1, kPathSeparator) + "s.txt\n");
    // The registration is rewritten under the id, not added a second time.
    ASSERT_EQ(calls_.Registry.size(), 1u) << "one registration";
    EXPECT_EQ(calls_.Registry.begin()->first.second, std::string(kUninstallKeyRoot) + "com.example.app");
    EXPECT_EQ(calls_.Registry.begin()->second.at("DisplayVersion"), "2.0.0.0");
    const std::string log = Read("upgrade.log");
    EXPECT_NE(log.find("the package is installed in " + P("app") + ": installing there"), std::string::npos) << log;
    EXPECT_NE(log.find("upgrade of Hello from 1.0.0.0 to 2.0.0.0"), std::string::npos) << log;
    EXPECT_NE(log.find("removed " + P("app/old.txt") + " (not part of this version)"), std::string::npos) << log;
    // No temporary file with ".zki" in its name and no journal may remain in the target.
    for (const auto& entry : fs::recursive_directory_iterator(Root() / "app")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.find(".zki") == std::string::npos && name != kTransactionJournalName)
            << "left behind: " << entry.path();
    }

    // Back to version 1: allowed, and said.
    MakePackage("$SCRATCH/app", options("1.0"), "v1");
    ASSERT_EQ(Install(errors, {"/LOG=" + P("downgrade.log")}), 0) << errors;
    // Going back to the older version is allowed, and the log calls it a downgrade.
    EXPECT_NE(Read("downgrade.log").find("downgrade of Hello from 2.0.0.0 to 1.0.0.0"), std::string::npos);
    // The downgrade brings old.txt back and removes new.txt.
    EXPECT_EQ(Read("app/old.txt"), "only in version 1");
    EXPECT_FALSE(fs::exists(Root() / "app" / "new.txt"));

    // The uninstaller leaves only what the user made, and says so.
    TInstallerEnvironment fromUninstaller = Environment(errors);
    fromUninstaller.ProgramPath = P("app/uninstall.exe");
    EXPECT_EQ(RunInstaller({"/UNINSTALL", "/S"}, fromUninstaller), 0) << err_;
    EXPECT_EQ(Read("app/mine.txt"), "the user's own");
    // Uninstalling removes the only registration.
    EXPECT_TRUE(calls_.Registry.empty());
    EXPECT_NE(ui_.Message.find("Files that were not installed stay in " + P("app")), std::string::npos)
        << ui_.Message;
    for (const char* gone : {"a.txt", "old.txt", "sub", "gone"}) EXPECT_FALSE(fs::exists(Root() / "app" / gone)) << gone;
    // The copy, when one was made, is deleted by the test because the fake never runs it.
    if (!calls_.DetachedStarts.empty()) fs::remove(calls_.DetachedStarts.back().first);
}

// A folder that holds another package's install is not taken over: its
// files stay as they are.
TEST_F(InstallerRun, AnotherPackagesFolderIsRefused)
{
    Write("other/x.txt", "the other package's");
    // The first package has another id and installs x.txt into the shared folder.
    MakePackage("$SCRATCH/shared", {"--id", "other.app"}, "other");
    std::string errors;
    ASSERT_EQ(Install(errors), 0) << errors;
    MakePackage("$SCRATCH/shared", {"--id", "this.app"});
    // A different id in the same folder fails with exit code 1.
    EXPECT_EQ(Install(errors, {"/S"}), 1);
    EXPECT_NE(errors.find(P("shared") + " holds another package, \"Hello\": choose another folder; nothing was changed"),
              std::string::npos) << errors;
    // The other package's list of installed files is unchanged.
    EXPECT_EQ(ReadRecord("shared", kInstalledListName), "x.txt\n");
    EXPECT_FALSE(fs::exists(Root() / "shared" / "readme.txt"));
}

// An install that stopped midway (its journal still there) is rolled back
// by the next run before that run installs.
TEST_F(InstallerRun, AStoppedInstallIsRolledBackByTheNextRun)
{
    MakePackage("$SCRATCH/target", {"--privileges", "admin"});
    // Reproduces a run that moved kept.txt aside as a .zkiold copy, then stopped after writing a
    // half-done kept.txt.
    Write("target/kept.txt", "version 1");
    Write("target/.kept.txt.0123456789ab.zkiold", "version 1");  // moved aside, then the run stopped
    fs::remove(Root() / "target" / "kept.txt");
    Write("target/kept.txt", "half-way");
    // The journal belongs in the install's record, not in the target.
    const std::string journal = RecordFile("target", kTransactionJournalName);
    // A journal in the "planned" state with one R line naming kept.txt, a temporary name and the
    // moved-aside name.
    Write(journal, "zki install journal 1\nstate planned\nR\tkept.txt\t.kept.txt.aaaaaaaaaaaa.zkitmp\t"
                       ".kept.txt.0123456789ab.zkiold\n");
    std::string errors;
    ASSERT_EQ(Install(errors, {"/LOG=" + P("install.log")}), 0) << errors;
    // The rollback restores version 1 from the moved-aside copy; the payload does not hold
    // kept.txt, so the install leaves it as restored.
    EXPECT_EQ(Read("target/kept.txt"), "version 1");
    EXPECT_FALSE(fs::exists(Root() / journal));
    EXPECT_FALSE(fs::exists(Root() / "target" / ".kept.txt.0123456789ab.zkiold"));
    EXPECT_NE(Read("install.log").find("an install that had stopped in " + P("target") + " was rolled back"),
              std::string::npos);
}

// An install with administrator rights goes only into a folder that only
// administrators can change: one that others can change is refused before
// anything changes, unless the installer protected it itself for an
// earlier install of this package; a user package may go anywhere.
TEST_F(InstallerRun, AnAdminInstallRefusesAFolderOthersCanChange)
{
    const struct {
        const char* Name;
        const char* Privileges;
        int Expected;
    } cases[] = {
        {"admin package", "admin", 1},
        {"user package", "user", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The store and the target are cleared each case, so no earlier record lets the folder
        // through.
        fs::remove_all(Root() / "store");
        fs::remove_all(Root() / "target");
        Write("target/theirs.txt", "made by someone else");
        calls_ = TFakeInstallerCalls();
        // The target is marked as changeable by others before the package is built.
        calls_.WritableByOthers = {P("target")};
        MakePackage("$SCRATCH/target", {"--privileges", c.Privileges});
        std::string errors;
        EXPECT_EQ(Install(errors, {"/S"}), c.Expected) << errors;
        EXPECT_EQ(fs::exists(Root() / "target" / "readme.txt"), c.Expected == 0);
        // A user package installs regardless; only the admin case has more to check.
        if (c.Expected == 0) continue;
        EXPECT_NE(errors.find(P("target") + " can be changed by users who are not administrators"), std::string::npos)
            << errors;
        EXPECT_NE(errors.find("nothing was changed"), std::string::npos) << errors;
        // The refusal comes before any record is made and before any protection is set.
        EXPECT_FALSE(fs::exists(Root() / "store")) << "no record made";
        EXPECT_TRUE(calls_.Protected.empty());
    }
}

// With an administrator's rights the installer reads its data only from a
// folder that others cannot change (the launcher's run folder): a file
// there could have been swapped after the launcher wrote it.
TEST_F(InstallerRun, AnElevatedRunReadsNoDataOthersCanChange)
{
    MakePackage("$SCRATCH/target", {"--privileges", "admin"});
    // The scratch folder, which holds ZKI1.tmp, is marked as changeable by others.
    calls_.WritableByOthers = {Root().string()};
    std::string errors;
    EXPECT_EQ(Install(errors, {"/S"}), 1);
    EXPECT_NE(errors.find(P("ZKI1.tmp") + " is in a folder that users who are not administrators can change"),
              std::string::npos)
        << errors;
    // The run stops before writing a target.
    EXPECT_FALSE(fs::exists(Root() / "target"));

    // With the mark cleared the same ZKI1.tmp installs, because the failed run kept it.
    calls_.WritableByOthers.clear();
    EXPECT_EQ(Install(errors, {"/S"}), 0) << errors;
}

// A missing target is made new with the protected access list (its
// outermost missing folder, which the rest inherits from); when that
// folder later lost the list, the next install of the package protects it
// again, while another package's install there is still refused.
TEST_F(InstallerRun, AnAdminInstallMakesItsFolderProtected)
{
    // Neither new nor new/app exists, so the installer must make them.
    MakePackage("$SCRATCH/new/app", {"--id", "this.app", "--privileges", "admin"});
    std::string errors;
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
    EXPECT_NE(std::find(calls_.NewFolders.begin(), calls_.NewFolders.end(),
                        std::make_pair(P("new"), TFolderAccess::Protected)),
              calls_.NewFolders.end());
    // The location record lives in the store, not in the target, and notes that the installer
    // protected the folder.
    EXPECT_FALSE(fs::exists(Root() / "new" / "app" / kLocationRecordName));
    EXPECT_EQ(ReadRecord("new/app", kLocationRecordName), "target=" + P("new/app") + "\nprotected=yes\n");

    // The folder loses its protection; the same id's next install protects it again and continues.
    calls_.WritableByOthers = {P("new/app")};
    CopyArchive1();
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
    // Only the target is protected again, once.
    EXPECT_EQ(calls_.Protected, std::vector<std::string> {P("new/app")});

    // Another id meets the same unprotected folder and is refused.
    calls_.WritableByOthers = {P("new/app")};
    MakePackage("$SCRATCH/new/app", {"--id", "another.app", "--privileges", "admin"});
    EXPECT_EQ(Install(errors, {"/S"}), 1);
    EXPECT_NE(errors.find("can be changed by users who are not administrators"), std::string::npos) << errors;
}

// Links in the target are never followed: a target that is a link, or a
// link where the payload goes, is refused and what it points to stays as
// it was.
TEST_F(InstallerRun, LinksInTheTargetAreRefused)
{
    // A file the installer must not change, reachable through each link below.
    Write("elsewhere/values.csv", "not the installer's");
    const struct {
        const char* Name;
        const char* Link;    // relative to the scratch folder
        const char* PointsTo;
        const char* Message;
    } cases[] = {
        {"the target is a link", "target", "elsewhere", " is a link (a junction or a symbolic link)"},
        {"a folder of the payload is a link", "target/data", "elsewhere", "link"},
        {"a link that stays inside the target", "target/data", "target/inner", "is not followed"},
    };
    // Each case replaces the target or a payload folder with a directory link; the install must
    // fail and leave what the link reaches unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(Root() / "target");
        fs::remove_all(Root() / "store");
        // The link's parent must exist before it can be made; for the first case that is the
        // scratch folder itself.
        fs::create_directories((Root() / c.Link).parent_path());
        fs::create_directories(Root() / c.PointsTo);
        fs::create_directory_symlink(Root() / c.PointsTo, Root() / c.Link);
        MakePackage("$SCRATCH/target");
        std::string errors;
        EXPECT_EQ(Install(errors, {"/S"}), 1) << errors;
        EXPECT_NE(errors.find(c.Message), std::string::npos) << errors;
        EXPECT_EQ(Read("elsewhere/values.csv"), "not the installer's");
        EXPECT_FALSE(fs::exists(Root() / "elsewhere" / "empty.txt"));
        // The link is removed, so the next case starts without it.
        fs::remove(Root() / c.Link);
    }
}

// Whoever can write the target cannot steer the installer: a journal, a
// list of installed files and a package record planted there are not
// read. (The journal, if taken, would move the planted file through the
// link to wherever it points; the list would delete a file outside.)
TEST_F(InstallerRun, RecordFilesPlantedInTheTargetAreIgnored)
{
    registerForUninstall_ = true;
    MakePackage("$SCRATCH/target", {"--privileges", "user"});
    std::string errors;
    // A first install makes the genuine record in the store.
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;

    Write("elsewhere/keep.txt", "the link's target");
    Write("outside.txt", "never touched");
    // A link in the target pointing outside, for the planted journal to steer through.
    fs::create_directory_symlink(Root() / "elsewhere", Root() / "target" / "sub");
    Write("target/mine.dll", "planted");
    // The planted journal would move mine.dll to sub/x.dll, through the link.
    Write(std::string("target/") + kTransactionJournalName,
          "zki install journal 1\nstate planned\nR\tsub/x.dll\tnothing.tmp\tmine.dll\n");
    // A planted list naming a file outside the target and the planted dll.
    Write("target/installed-files.txt", "..\\outside.txt\nmine.dll\n");
    Write("target/uninstall.ini", "zki installer manifest 1\nname=Other\n");

    CopyArchive1();
    ASSERT_EQ(Install(errors, {"/S", "/LOG=" + P("again.log")}), 0) << errors;
    EXPECT_EQ(Read("target/mine.dll"), "planted");
    EXPECT_FALSE(fs::exists(Root() / "elsewhere" / "x.dll"));
    // The planted journal is still there: "zki install journal 1" is its first 21 characters,
    // which the run neither read nor removed.
    EXPECT_EQ(Read("target/" + std::string(kTransactionJournalName)).substr(0, 21), "zki install journal 1")
        << "a file of someone else's, left alone";

    TInstallerEnvironment fromUninstaller = Environment(errors);
    fromUninstaller.ProgramPath = P("target/uninstall.exe");
    // The uninstall goes by the record in the store, not by the planted list.
    EXPECT_EQ(RunInstaller({"/UNINSTALL", "/S"}, fromUninstaller), 0) << err_;
    EXPECT_EQ(Read("outside.txt"), "never touched");
    EXPECT_EQ(Read("target/mine.dll"), "planted");
    EXPECT_EQ(Read("elsewhere/keep.txt"), "the link's target");
    EXPECT_FALSE(fs::exists(Root() / "target" / "readme.txt"));
    // The copy's whole folder is removed when the uninstall made one.
    if (!calls_.DetachedStarts.empty()) fs::remove_all(fs::path(calls_.DetachedStarts.back().first).parent_path());
}

// The uninstaller removes a link that stands where an installed file was
// as a link, never what it points to, and keeps a file it would reach only
// through a link.
TEST_F(InstallerRun, UninstallRemovesLinksAsLinks)
{
    MakePackage("$SCRATCH/target", {"--privileges", "user"});
    std::string errors;
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
    Write("elsewhere/readme.txt", "not the installer's");
    Write("elsewhere/values.csv", "not the installer's");
    Write("elsewhere/empty.txt", "not the installer's");
    fs::remove(Root() / "target" / "readme.txt");
    // readme.txt becomes a link to a file outside, and the data folder a link to the outside
    // folder.
    fs::create_symlink(Root() / "elsewhere" / "readme.txt", Root() / "target" / "readme.txt");
    fs::remove_all(Root() / "target" / "data");
    fs::create_directory_symlink(Root() / "elsewhere", Root() / "target" / "data");

    // Uninstall by folder, silent, after the files were replaced by links.
    EXPECT_EQ(Run({"--uninstall", P("target"), "/S"}, errors), 0) << errors;
    EXPECT_FALSE(fs::is_symlink(Root() / "target" / "readme.txt")) << "the link goes";
    // The values.csv and empty.txt reachable only through the data link stay.
    for (const char* name : {"readme.txt", "values.csv", "empty.txt"})
        EXPECT_EQ(Read(std::string("elsewhere/") + name), "not the installer's") << name;
}

// The copy that removes the running uninstaller runs from a new folder of
// its own: one that only administrators can change when the uninstall is
// elevated, the user's temporary folder otherwise; never a shared name.
TEST_F(InstallerRun, TheUninstallersCopyRunsFromAFolderOfItsOwn)
{
    registerForUninstall_ = true;
    const struct {
        bool Elevated;
        const char* Parent;
        TFolderAccess Access;
    } cases[] = {{true, "windows-temp", TFolderAccess::Protected}, {false, "user-temp", TFolderAccess::Inherited}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Parent);
        // Reset per case, so DetachedStarts and NewFolders hold only this case's uninstall.
        calls_ = TFakeInstallerCalls();
        calls_.Elevated = c.Elevated;
        MakePackage("$SCRATCH/target", {"--privileges", "user"});
        std::string errors;
        ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
        TInstallerEnvironment fromUninstaller = Environment(errors);
        fromUninstaller.ProgramPath = P("target/uninstall.exe");
        ASSERT_EQ(RunInstaller({"/UNINSTALL", "/S"}, fromUninstaller), 0) << err_;
        ASSERT_EQ(calls_.DetachedStarts.size(), 1u);
        const fs::path copy = calls_.DetachedStarts[0].first;
        EXPECT_EQ(copy.parent_path().parent_path(), Root() / c.Parent);
        // The copy has the installer program's bytes.
        EXPECT_EQ(Read(copy.lexically_relative(Root()).string()), Read("installer"));
        ASSERT_FALSE(calls_.NewFolders.empty());
        EXPECT_EQ(calls_.NewFolders.back(), std::make_pair(copy.parent_path().string(), c.Access));
        // The copy's folder is removed so the next case starts clean.
        fs::remove_all(copy.parent_path());
    }
}

} // namespace

// A package with a licence, shortcuts, a PATH entry and a program to run:
// the pages show the licence and propose the target, the user picks another
// folder, the shortcuts land in the package's Start menu folder and on the
// desktop pointing at the installed files, PATH gains the entry once (also
// after an upgrade), the last page offers the program, which starts with the
// user's rights; the uninstaller takes the shortcuts and exactly that PATH
// entry away again.
class InstallerActions : public InstallerRun {
public:
    // Adds the licence file and the two shell folders the fake hands out.
    void SetUp() override
    {
        InstallerRun::SetUp();
        Write("license.txt", "Terms: be kind.\n");
        calls_.ProgramsFolder = P("start menu");
        calls_.DesktopFolder = P("desktop");
        fs::create_directories(Root() / "start menu");
        fs::create_directories(Root() / "desktop");
    }
    void MakeActionPackage(const std::vector<std::string>& more = {})
    {
        // One Start menu shortcut with quoted arguments, one without, one desktop shortcut, the
        // data folder for PATH, and readme.txt to run; the target is proposed.
        std::vector<std::string> options = {"--id", "hello", "--privileges", "user", "--license", P("license.txt"),
                                            "--shortcut", "Hello=data/values.csv|--sum \"all\"", "--shortcut",
                                            "Read me=readme.txt", "--desktop-shortcut", "Hello=readme.txt",
                                            "--add-to-path", "data", "--run", "readme.txt"};
        options.insert(options.end(), more.begin(), more.end());
        MakePackage("$SCRATCH/proposed", options);
    }
    // std::map::operator[] inserts an empty value when the key or name is missing, so calling this
    // adds the Environment key to Registry and returns "" for no Path.
    std::string UserPath() { return calls_.Registry[{TRegistryHive::CurrentUser, "Environment"}]["Path"]; }
};

TEST_F(InstallerActions, PagesShortcutsPathAndRun)
{
    // Other entries of every kind: plain, with a variable, an empty one and a quoted one; they
    // must stay byte for byte.
    const std::string otherEntries = "C:\\Tools;%USERPROFILE%\\bin;;\"C:\\with space\"";
    calls_.Registry[{TRegistryHive::CurrentUser, "Environment"}]["Path"] = otherEntries;
    registerForUninstall_ = true;
    MakeActionPackage();
    // The user replaces the proposed folder on the pages, and leaves the run box checked.
    chosenFolder_ = P("chosen");
    leaveRunChecked_ = true;
    std::string errors;
    ASSERT_EQ(Install(errors, {"/LOG=" + P("install.log")}), 0) << errors;

    ASSERT_TRUE(ui_.Pages);
    EXPECT_EQ(ui_.Pages->LicenseText, "Terms: be kind.\n");
    EXPECT_EQ(ui_.Pages->Target, P("proposed"));
    EXPECT_FALSE(ui_.Pages->Upgrade);
    // The payload is 11678 bytes, so at least 11000 are needed.
    EXPECT_GE(ui_.Pages->NeededBytes, 11000);
    EXPECT_EQ(Read("chosen/readme.txt"), "read me\n");
    EXPECT_FALSE(fs::exists(Root() / "proposed"));

    const fs::path target = Root() / "chosen";
    // Each link file holds "target|arguments", as the fake writes it.
    const std::pair<const char*, std::string> links[] = {
        {"start menu/Hello/Hello.lnk", (target / "data" / "values.csv").string() + "|--sum \"all\""},
        {"start menu/Hello/Read me.lnk", (target / "readme.txt").string() + "|"},
        {"desktop/Hello.lnk", (target / "readme.txt").string() + "|"},
    };
    for (const auto& [link, pointsAt] : links) EXPECT_EQ(Read(link), pointsAt) << link;
    // Every shortcut starts in the folder of the file it points at.
    for (const TShortcut& shortcut : calls_.Shortcuts)
        EXPECT_EQ(shortcut.WorkingDirectory, fs::path(shortcut.Target).parent_path().string()) << shortcut.LinkFile;
    EXPECT_EQ(calls_.ShellFolderAllUsers, std::vector<bool>(calls_.ShellFolderAllUsers.size(), false))
        << "a user package makes the user's shortcuts";
    // The entry is appended after the others with one ';'.
    EXPECT_EQ(UserPath(), otherEntries + ";" + (target / "data").string());
    EXPECT_GE(calls_.EnvironmentAnnouncements, 1);

    // The '&' marks the Alt+ key of the run box.
    EXPECT_EQ(ui_.Offer.RunLabel, "&Run Hello");
    EXPECT_EQ(ui_.Offer.Note, "Shortcuts are in the Start menu under Hello.");
    EXPECT_EQ(calls_.UserStarts, (std::vector<std::string> {(target / "readme.txt").string()}));
    const std::string log = Read("install.log");
    for (const std::string& line : {"shortcut " + P("start menu/Hello/Hello.lnk"), "added " + (target / "data").string()})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    // Again (the same id): an upgrade where it is; the PATH holds the entry once.
    CopyArchive1();
    ASSERT_EQ(Install(errors), 0) << errors;
    // The second run is offered the chosen folder, not the proposed one, as an upgrade.
    EXPECT_TRUE(ui_.Pages->Upgrade);
    EXPECT_EQ(ui_.Pages->Target, target.string());
    // The PATH entry is not added a second time.
    EXPECT_EQ(UserPath(), otherEntries + ";" + (target / "data").string());

    std::string uninstallErrors;
    TInstallerEnvironment fromUninstaller = Environment(uninstallErrors);
    fromUninstaller.ProgramPath = (target / "uninstall.exe").string();
    EXPECT_EQ(RunInstaller({"/UNINSTALL", "/S"}, fromUninstaller), 0) << err_;
    // The uninstall takes all three links and the package's Start menu folder, but keeps the
    // desktop folder.
    for (const auto& [link, pointsAt] : links) EXPECT_FALSE(fs::exists(Root() / link)) << link;
    EXPECT_FALSE(fs::exists(Root() / "start menu" / "Hello"));
    EXPECT_TRUE(fs::exists(Root() / "desktop"));
    EXPECT_EQ(UserPath(), otherEntries) << "the other entries stay byte for byte";
}

// The folder page keeps the folder only for an update of the same package:
// another package installed in the proposed folder leaves the choice open
// (and the install there is refused as before).
TEST_F(InstallerActions, OnlyAnUpdateKeepsTheFolder)
{
    // Another package installs into the proposed folder first.
    MakePackage("$SCRATCH/proposed", {"--id", "other"});
    std::string errors;
    ASSERT_EQ(Install(errors), 0) << errors;
    MakeActionPackage();
    chosenFolder_ = P("elsewhere");
    ASSERT_EQ(Install(errors), 0) << errors;
    ASSERT_TRUE(ui_.Pages);
    // The proposed folder is still offered, but not as an upgrade.
    EXPECT_EQ(ui_.Pages->Target, P("proposed"));
    EXPECT_FALSE(ui_.Pages->Upgrade) << "the folder holds another package";
    EXPECT_EQ(Read("elsewhere/readme.txt"), "read me\n");
    chosenFolder_.reset();
    fs::remove_all(Root() / "elsewhere");
    // Without a chosen folder the install goes to the proposed one and is refused.
    MakeActionPackage();
    ASSERT_EQ(Install(errors), 1);
    EXPECT_NE(errors.find("holds another package"), std::string::npos) << errors;

    // The other package's own update is marked as an upgrade.
    MakePackage("$SCRATCH/proposed", {"--id", "other"});
    ASSERT_EQ(Install(errors), 0) << errors;
    EXPECT_TRUE(ui_.Pages->Upgrade) << "an update of the package that is there";
}

TEST_F(InstallerActions, SilentInstallsTakeTheDefaultsAndStartNothing)
{
    MakeActionPackage();
    leaveRunChecked_ = true;
    std::string errors;
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
    EXPECT_EQ(Read("proposed/readme.txt"), "read me\n");
    // Silent runs offer nothing to run, so nothing starts though the box would stay checked.
    EXPECT_TRUE(ui_.Offer.RunLabel.empty());
    EXPECT_TRUE(calls_.UserStarts.empty());
    EXPECT_TRUE(fs::exists(Root() / "start menu" / "Hello" / "Hello.lnk"));
    // PATH was empty, so it holds only the new entry.
    EXPECT_EQ(UserPath(), (Root() / "proposed" / "data").string());
}

TEST_F(InstallerActions, CancelOnThePagesInstallsNothing)
{
    MakeActionPackage();
    cancelPages_ = true;
    std::string errors;
    // Leaving the pages exits with 1602 before any file, shortcut or registry value is made.
    EXPECT_EQ(Install(errors), 1602) << errors;
    EXPECT_FALSE(fs::exists(Root() / "proposed"));
    EXPECT_TRUE(calls_.Shortcuts.empty());
    EXPECT_TRUE(calls_.Registry.empty());
}

// A shortcut that cannot be made undoes the whole install: the files, the
// shortcuts made before it, the PATH entry.
TEST_F(InstallerActions, AShortcutThatFailsTakesTheInstallBack)
{
    registerForUninstall_ = true;
    MakeActionPackage();
    // The second Start menu shortcut fails, after the first was made.
    calls_.FailingShortcut = "Read me.lnk";
    std::string errors;
    EXPECT_EQ(Install(errors, {"/S"}), 1) << errors;
    EXPECT_NE(errors.find("Read me.lnk: access denied"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(Root() / "proposed" / "readme.txt"));
    EXPECT_FALSE(fs::exists(Root() / "start menu" / "Hello"));
    // PATH is back to empty.
    EXPECT_EQ(UserPath(), "");
    // If anything was written last it is the restored Environment value, never the list of
    // installed programs.
    EXPECT_TRUE(calls_.Writes.empty() || calls_.Writes.back().Key == "Environment")
        << "no entry in the list of installed programs";
    EXPECT_EQ(calls_.Registry.count({TRegistryHive::CurrentUser,
                                     "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\hello"}), 0u);
}

// An upgrade whose new version names fewer shortcuts and another PATH entry
// takes the old ones away.
TEST_F(InstallerActions, AnUpgradeRemovesWhatTheNewVersionNoLongerNames)
{
    MakeActionPackage();
    std::string errors;
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
    // The new version names one shortcut, no desktop shortcut and the target itself for PATH.
    MakePackage("$SCRATCH/proposed", {"--id", "hello", "--privileges", "user", "--shortcut", "Hello=readme.txt",
                                      "--add-to-path", "."});
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
    EXPECT_TRUE(fs::exists(Root() / "start menu" / "Hello" / "Hello.lnk"));
    EXPECT_FALSE(fs::exists(Root() / "start menu" / "Hello" / "Read me.lnk"));
    EXPECT_FALSE(fs::exists(Root() / "desktop" / "Hello.lnk"));
    // The old data entry is gone, and the new one alone remains.
    EXPECT_EQ(UserPath(), (Root() / "proposed").string());
}

TEST_F(InstallerActions, TextsComeInTheUsersLanguageOrTheOneAsked)
{
    MakeActionPackage();
    std::string errors;
    const struct {
        std::string UserLanguage;
        std::vector<std::string> Switches;
        std::string Expected;
    } cases[] = {
        {"", {}, "en"},
        {"fr", {}, "fr"},
        {"pt", {}, "en"},
        {"fr", {"/LANG=de"}, "de"},
        {"", {"/LANG=ZH"}, "zh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.UserLanguage + " " + (c.Switches.empty() ? "" : c.Switches[0]));
        calls_.Language = c.UserLanguage;
        // The target is cleared and ZKI1.tmp copied again each case.
        fs::remove_all(Root() / "proposed");
        CopyArchive1();
        std::vector<std::string> switches = c.Switches;
        switches.push_back("/S");
        ASSERT_EQ(Install(errors, switches), 0) << errors;
        // Pointer comparison: the run must have used exactly the table FindInstallerStrings
        // returns for the code.
        EXPECT_EQ(ui_.Strings, FindInstallerStrings(c.Expected));
    }
    CopyArchive1();
    // An unknown /LANG= code is a usage error with exit code 2, and the message names the switch.
    EXPECT_EQ(Install(errors, {"/LANG=xx", "/S"}), 2);
    EXPECT_NE(errors.find("/LANG="), std::string::npos) << errors;
}
