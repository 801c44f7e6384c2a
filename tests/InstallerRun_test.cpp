// VXInstall's whole runs from packages built by zki, against the fake
// system of support/FakeInstallerCalls.h: files byte for byte, the list of
// installed files, the archive 1 file removed; a damaged or hostile payload
// installs nothing; elevation, cancel, logs, registration and uninstall,
// upgrades, protected folders and links.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "instcompress/ArchiveWriter.h"
#include "package/InstallTransaction.h"
#include "package/Manifest.h"
#include "package/PackageLayout.h"
#include "platform/CommandLine.h"
#include "platform/PathText.h"
#include "programs/installer/Installer.h"
#include "programs/installer/Registration.h"
#include "programs/zki/ZkiCommands.h"
#include "support/FakeInstallerCalls.h"
#include "support/PeImage.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

TEST_F(InstallerRun, InstallsEveryFileListsThemAndRemovesTheDataFile)
{
    MakePackage("$SCRATCH/target dir");
    std::string errors;
    ASSERT_EQ(Install(errors), 0) << errors;
    for (const char* name : {"readme.txt", "data/values.csv", "data/empty.txt"})
        EXPECT_EQ(Read(std::string("target dir/") + name), Read(std::string("payload/") + name)) << name;
    const char sep = static_cast<char>(fs::path::preferred_separator);
    EXPECT_EQ(ReadRecord("target dir", kInstalledListName),
              std::string("data") + sep + "empty.txt\ndata" + sep + "values.csv\nreadme.txt\n");
    EXPECT_FALSE(fs::exists(Root() / "ZKI1.tmp"));
    // Installing again replaces the files.
    CopyArchive1();
    Write("target dir/readme.txt", "changed");
    ASSERT_EQ(Install(errors), 0) << errors;
    EXPECT_EQ(Read("target dir/readme.txt"), "read me\n");
}

// Entries expanded on several threads land exactly as one after the other,
// and a damaged entry still leaves nothing behind.
TEST_F(InstallerRun, EveryJobCountInstallsTheSameFiles)
{
    for (const char* jobs : {"/J=1", "/J=2", "/J=4"}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(Root() / "target");
        MakePackage("$SCRATCH/target");
        std::string errors;
        ASSERT_EQ(Install(errors, {jobs}), 0) << errors;
        for (const char* name : {"readme.txt", "data/values.csv", "data/empty.txt"})
            EXPECT_EQ(Read(std::string("target/") + name), Read(std::string("payload/") + name)) << name;

        fs::remove_all(Root() / "target");
        MakePackage("$SCRATCH/target");
        std::string bytes = Read("pkg");
        bytes[bytes.size() - 200] = static_cast<char>(bytes[bytes.size() - 200] ^ 0x33);
        Write("pkg", bytes);
        EXPECT_EQ(Install(errors, {jobs}), 1);
        EXPECT_FALSE(fs::exists(Root() / "target")) << "nothing is written";
    }
}

// A package as a signer leaves it: the certificate table behind archive 2.
TEST_F(InstallerRun, InstallsASignedPackage)
{
    MakePackage("$SCRATCH/target");
    const std::string bytes = Read("pkg");
    std::vector<uint8_t> package(bytes.begin(), bytes.end());
    AppendSignature(package, (8 - package.size() % 8) % 8, CertificateEntry(300));
    Write("pkg", std::string(package.begin(), package.end()));
    std::string errors;
    ASSERT_EQ(Install(errors), 0) << errors;
    for (const char* name : {"readme.txt", "data/values.csv", "data/empty.txt"})
        EXPECT_EQ(Read(std::string("target/") + name), Read(std::string("payload/") + name)) << name;
}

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
        {"package cut short",
         [](InstallerRun& t) { fs::resize_file(t.Root() / "pkg", fs::file_size(t.Root() / "pkg") - 1); }, "cut short"},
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
        EXPECT_TRUE(fs::exists(Root() / "ZKI1.tmp"));
    }
}

// zki refuses a relative target, so that one comes in a manifest written
// here, as a package made elsewhere could carry it.
TEST_F(InstallerRun, RefusesATargetThatIsNotAbsolute)
{
    for (const char* target : {"relative/dir", "$UNSET_VARIABLE/x"}) {
        MakePackage("$UNSET_VARIABLE/x");
        TManifest manifest;
        manifest.Name = "Hello";
        manifest.Target = target;
        const std::string text = FormatManifest(manifest);
        TZKInstCompress settings;
        TMemoryStream archive1;
        TArchiveWriter writer(archive1, settings, "LH5");
        writer.Add(PrepareEntry(settings, kManifestEntryName, reinterpret_cast<const uint8_t*>(text.data()),
                                static_cast<int32_t>(text.size()), kMethodNON, 0));
        writer.Finish();
        Write("ZKI1.tmp", std::string(archive1.Bytes().begin(), archive1.Bytes().end()));
        std::string errors;
        EXPECT_EQ(Install(errors), 1) << target;
        EXPECT_FALSE(errors.empty());
    }
}

TEST_F(InstallerRun, RefusesHostileNamesInThePayload)
{
    MakePackage("$SCRATCH/target");
    // Rebuild the package with a payload whose second entry climbs out.
    TZKInstCompress settings;
    TMemoryStream payload;
    TArchiveWriter writer(payload, settings, "LH5");
    const std::string data = "x";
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
    EXPECT_FALSE(fs::exists(Root() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(Root() / "target"));
}

// The package's name, its target and its entry names reach what the user
// sees and the log escaped; the files and the list of installed files keep
// the names' own characters.
TEST_F(InstallerRun, ShowsTextFromThePackageEscaped)
{
    const std::string csi = "csi\xC2\x9B"
                            "2J.txt";
    Write("payload/" + csi, "c1\n");
    std::ostringstream sink;
    ASSERT_EQ(
        RunZki({"zki", "package", "-q", "-o", P("pkg"), "--launcher", P("launcher"), "--installer", P("installer"),
                "--name", "\x1B]0;owned\x07Hello", "--target", "$SCRATCH/target\x1B[2J", "-C", P("payload"), "."},
               sink, sink, {}),
        0)
        << sink.str();
    CopyArchive1();
    std::string errors;
    ASSERT_EQ(Install(errors, {"/LOG=" + P("install.log")}), 0) << errors;
    EXPECT_EQ(Read("target\x1B[2J/" + csi), "c1\n");
    EXPECT_NE(ReadRecord("target\x1B[2J", kInstalledListName).find(csi + "\n"), std::string::npos);
    const std::string log = Read("install.log");
    EXPECT_NE(log.find("installed csi\\x9B2J.txt\r\n"), std::string::npos) << log;
    EXPECT_NE(ui_.Began.find("\\e]0;owned\\x07Hello -> "), std::string::npos) << ui_.Began;
    EXPECT_NE(ui_.Began.find("target\\e[2J"), std::string::npos) << ui_.Began;
    EXPECT_NE(ui_.Message.find("\\e]0;owned\\x07Hello has been installed in "), std::string::npos) << ui_.Message;

    // A refused name: the failure on stderr, in the box and in the log.
    fs::remove(P("install.log"));
    CopyArchive1();  // the install removed it
    TZKInstCompress settings;
    TMemoryStream payload;
    TArchiveWriter writer(payload, settings, "LH5");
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
            EXPECT_EQ(SplitCommandLine(calls_.ElevatedStarts[0].second), (std::vector<std::string> {"/S"}));
        }
        EXPECT_EQ(fs::exists(Root() / "target" / "readme.txt"), c.InstallsHere);
    }
}

TEST_F(InstallerRun, CancelRemovesWhatThisRunWroteAndKeepsWhatWasThere)
{
    Write("target/readme.txt", "the user's older copy");
    Write("target/keep.txt", "not ours");
    MakePackage("$SCRATCH/target");
    cancelAfter_ = 2;  // during the second entry
    std::string errors;
    EXPECT_EQ(Install(errors), 1602) << errors;
    EXPECT_EQ(Read("target/readme.txt"), "the user's older copy");
    EXPECT_EQ(Read("target/keep.txt"), "not ours");
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(Root() / "target"))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string> {"keep.txt", "readme.txt"}));
    EXPECT_TRUE(ui_.Finished);
    EXPECT_FALSE(ui_.Succeeded);
    EXPECT_NE(ui_.Message.find("cancelled"), std::string::npos) << ui_.Message;
    EXPECT_TRUE(fs::exists(Root() / "ZKI1.tmp"));
}

TEST_F(InstallerRun, UsageErrorsShowABoxUnlessSilent)
{
    std::string errors;
    EXPECT_EQ(Run({"/SOURCE=a", "/DATA=b", "/BOGUS"}, errors), 2);
    EXPECT_NE(errors.find("[box] unknown argument \"/BOGUS\""), std::string::npos) << errors;
    errors.clear();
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
    for (const char* line : {"installed readme.txt", "values.csv", "exit code 0"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
    EXPECT_TRUE(silentUi_);
}

TEST_F(InstallerRun, RegistersForUninstallAndUninstallRemovesOnlyListedFilesInside)
{
    registerForUninstall_ = true;
    MakePackage("$SCRATCH/target", {"--privileges", "user"});
    std::string errors;
    ASSERT_EQ(Install(errors), 0) << errors;
    const fs::path target = Root() / "target";
    EXPECT_EQ(Read("target/uninstall.exe"), Read("installer"));
    EXPECT_TRUE(fs::exists(Root() / RecordFile("target", kPackageRecordName)));
    EXPECT_FALSE(fs::exists(target / kPackageRecordName)) << "the record is kept outside the target";
    ASSERT_EQ(calls_.Writes.size(), 1u);
    EXPECT_EQ(calls_.Writes[0].Hive, TRegistryHive::CurrentUser);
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
    EXPECT_GE(calls_.Value("EstimatedSize")->Number, 11u);  // the payload's 11 KiB and more

    // The user changes one installed file and adds one of their own; the
    // list grows hostile lines that point outside.
    Write("target/readme.txt", "edited since");
    Write("target/mine.txt", "the user's");
    Write("outside.txt", "never touched");
    Write("outside dir/file.txt", "never touched");
    fs::create_directory_symlink(Root() / "outside dir", target / "link");
    std::string list = ReadRecord("target", kInstalledListName);
    for (const std::string& hostile : {std::string("..\\outside.txt"), std::string("../outside.txt"), P("outside.txt"),
                                       std::string("C:\\outside.txt"), std::string("link/file.txt")})
        list += hostile + "\n";
    Write(RecordFile("target", kInstalledListName), list);
    const fs::path record = (Root() / RecordFile("target", kInstalledListName)).parent_path();

    std::string uninstallErrors;
    const TInstallerEnvironment environment = Environment(uninstallErrors);
    TInstallerEnvironment fromUninstaller = environment;
    fromUninstaller.ProgramPath = uninstaller;
    EXPECT_EQ(RunInstaller({"/UNINSTALL", "/S"}, fromUninstaller), 0) << err_;
    for (const char* gone : {"readme.txt", "data"}) EXPECT_FALSE(fs::exists(target / gone)) << gone;
    EXPECT_FALSE(fs::exists(record)) << "the record goes with the install";
    EXPECT_EQ(Read("target/mine.txt"), "the user's");
    EXPECT_EQ(Read("outside.txt"), "never touched");
    EXPECT_EQ(Read("outside dir/file.txt"), "never touched");
    ASSERT_EQ(calls_.Deletes.size(), 1u);
    EXPECT_EQ(calls_.Deletes[0].first, TRegistryHive::CurrentUser);
    EXPECT_EQ(calls_.Deletes[0].second, calls_.Writes[0].Key);
    // A copy in a new folder of its own, which only administrators can
    // change (the run is elevated), deletes the running uninstaller.
    ASSERT_EQ(calls_.DetachedStarts.size(), 1u);
    const fs::path copy = calls_.DetachedStarts[0].first;
    EXPECT_EQ(copy.parent_path().parent_path(), Root() / "windows-temp");
    ASSERT_FALSE(calls_.NewFolders.empty());
    EXPECT_EQ(calls_.NewFolders.back(), std::make_pair(copy.parent_path().string(), TFolderAccess::Protected));
    EXPECT_EQ(SplitCommandLine(calls_.DetachedStarts[0].second),
              (std::vector<std::string> {"/CLEANUP=" + uninstaller, "/AFTER=4242"}));
    EXPECT_TRUE(fs::exists(calls_.DetachedStarts[0].first));
    fs::remove(calls_.DetachedStarts[0].first);
}

// What the list of installed programs and package managers read of the
// entry: the links, the day of the install and the version's numbers; an
// upgrade writes them anew and takes away those the new version leaves out.
TEST_F(InstallerRun, TheUninstallEntryCarriesWhatListingsShow)
{
    registerForUninstall_ = true;
    const std::string key = std::string(kUninstallKeyRoot) + "Hello";
    const std::pair<TRegistryHive, std::string> entry {TRegistryHive::CurrentUser, key};
    std::string errors;
    MakePackage("$SCRATCH/target",
                {"--privileges", "user", "--version", "1.2.3", "--company", "Example Ltd", "--homepage",
                 "https://example.com/hello", "--support-url", "https://example.com/hello/help"});
    ASSERT_EQ(Install(errors), 0) << errors;
    const std::map<std::string, std::string> texts = {{"DisplayVersion", "1.2.3"},
                                                      {"Publisher", "Example Ltd"},
                                                      {"URLInfoAbout", "https://example.com/hello"},
                                                      {"HelpLink", "https://example.com/hello/help"},
                                                      {"InstallDate", "20260131"}};
    for (const auto& [name, text] : texts) {
        ASSERT_TRUE(calls_.Registry[entry].count(name)) << name;
        EXPECT_EQ(calls_.Registry[entry].at(name), text) << name;
    }
    EXPECT_EQ(calls_.Numbers[entry]["VersionMajor"], 1u);
    EXPECT_EQ(calls_.Numbers[entry]["VersionMinor"], 2u);

    // Version 3, a day later, without links or publisher.
    calls_.Today = "20260201";
    MakePackage("$SCRATCH/target", {"--privileges", "user", "--version", "3"});
    ASSERT_EQ(Install(errors), 0) << errors;
    EXPECT_EQ(calls_.Registry[entry].at("DisplayVersion"), "3");
    EXPECT_EQ(calls_.Registry[entry].at("InstallDate"), "20260201");
    for (const char* gone : {"Publisher", "URLInfoAbout", "HelpLink"})
        EXPECT_FALSE(calls_.Registry[entry].count(gone)) << gone << " of version 1 stayed";
    EXPECT_EQ(calls_.Numbers[entry]["VersionMajor"], 3u);
    EXPECT_EQ(calls_.Numbers[entry]["VersionMinor"], 0u);

    // Without a version, no numbers either, and those of version 3 go.
    MakePackage("$SCRATCH/target", {"--privileges", "user"});
    ASSERT_EQ(Install(errors), 0) << errors;
    EXPECT_FALSE(calls_.Registry[entry].count("DisplayVersion"));
    EXPECT_FALSE(calls_.Numbers[entry].count("VersionMajor"));
    EXPECT_FALSE(calls_.Numbers[entry].count("VersionMinor"));
}

TEST(Registration, MajorAndMinorAreTheVersionsFirstTwoNumbers)
{
    const struct {
        const char* Version;
        std::optional<std::pair<uint32_t, uint32_t>> Numbers;
    } cases[] = {
        {"1.2.3.4", std::pair {1u, 2u}},
        {"10.20", std::pair {10u, 20u}},
        {"7", std::pair {7u, 0u}},
        {"2.x", std::pair {2u, 0u}},       // a text after the first number
        {"3.1-beta", std::pair {3u, 1u}},  // a suffix after the second
        {"4294967295.0", std::pair {4294967295u, 0u}},
        {"4294967296.0", std::nullopt},  // wider than a DWORD
        {"1.4294967296", std::pair {1u, 0u}},
        {"", std::nullopt},
        {"v1.2", std::nullopt},
        {".5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MajorAndMinorOf(c.Version), c.Numbers) << c.Version;
}

TEST_F(InstallerRun, UninstallByDirectoryRemovesTheDirectoryOnceEmpty)
{
    MakePackage("$SCRATCH/target");
    std::string errors;
    ASSERT_EQ(Install(errors), 0) << errors;
    // Not silent: the user is asked first, and No removes nothing.
    answers_ = {false};
    EXPECT_EQ(Run({"--uninstall", P("target")}, errors), 1602) << errors;
    EXPECT_EQ(ui_.Began, "uninstall Hello -> " + P("target"));
    ASSERT_EQ(ui_.Asked.size(), 1u);
    EXPECT_EQ(ui_.Asked[0], "Remove Hello and all of its files from " + P("target") + "?");
    EXPECT_EQ(Read("target/readme.txt"), "read me\n");
    answers_ = {true};
    EXPECT_EQ(Run({"--uninstall", P("target")}, errors), 0) << errors;
    EXPECT_FALSE(fs::exists(Root() / "target"));
    EXPECT_TRUE(calls_.Deletes.empty());  // registered nothing, so removes nothing
    // Nothing left to uninstall: a clear failure.
    EXPECT_EQ(Run({"--uninstall", P("target"), "/S"}, errors), 1);
    EXPECT_NE(errors.find("no record of an install in " + P("target") + " (no installed-files.txt)"), std::string::npos)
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
    const std::vector<std::string> common = {"--id", "com.example.app", "--privileges", "user"};
    auto options = [&](const char* version) {
        std::vector<std::string> all = common;
        all.insert(all.end(), {"--version", version});
        return all;
    };
    std::string errors;
    MakePackage("$SCRATCH/app", options("1.0"), "v1");
    ASSERT_EQ(Install(errors), 0) << errors;
    Write("app/mine.txt", "the user's own");

    MakePackage("$SCRATCH/elsewhere", options("2.0"), "v2");
    ASSERT_EQ(Install(errors, {"/LOG=" + P("upgrade.log")}), 0) << errors;
    EXPECT_FALSE(fs::exists(Root() / "elsewhere")) << "the registered place wins over the manifest's target";
    EXPECT_EQ(Read("app/a.txt"), "a, version 2");
    EXPECT_EQ(Read("app/new.txt"), "only in version 2");
    EXPECT_EQ(Read("app/sub/s.txt"), "s, version 2");
    EXPECT_FALSE(fs::exists(Root() / "app" / "old.txt"));
    EXPECT_FALSE(fs::exists(Root() / "app" / "gone")) << "a folder the stale files leave empty goes";
    EXPECT_EQ(Read("app/mine.txt"), "the user's own");
    EXPECT_EQ(ReadRecord("app", kInstalledListName),
              "a.txt\nnew.txt\nsub" + std::string(1, kPathSeparator) + "s.txt\n");
    ASSERT_EQ(calls_.Registry.size(), 1u) << "one registration";
    EXPECT_EQ(calls_.Registry.begin()->first.second, std::string(kUninstallKeyRoot) + "com.example.app");
    EXPECT_EQ(calls_.Registry.begin()->second.at("DisplayVersion"), "2.0") << "as the publisher wrote it";
    const std::string log = Read("upgrade.log");
    EXPECT_NE(log.find("the package is installed in " + P("app") + ": installing there"), std::string::npos) << log;
    EXPECT_NE(log.find("upgrade of Hello from 1.0 to 2.0"), std::string::npos) << log;
    EXPECT_NE(log.find("removed " + P("app/old.txt") + " (not part of this version)"), std::string::npos) << log;
    for (const auto& entry : fs::recursive_directory_iterator(Root() / "app")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.find(".zki") == std::string::npos && name != kTransactionJournalName)
            << "left behind: " << entry.path();
    }

    // Back to version 1: allowed with /ALLOWDOWNGRADE, and said.
    MakePackage("$SCRATCH/app", options("1.0"), "v1");
    ASSERT_EQ(Install(errors, {"/ALLOWDOWNGRADE", "/LOG=" + P("downgrade.log")}), 0) << errors;
    EXPECT_NE(Read("downgrade.log").find("downgrade of Hello from 2.0 to 1.0"), std::string::npos);
    EXPECT_EQ(Read("app/old.txt"), "only in version 1");
    EXPECT_FALSE(fs::exists(Root() / "app" / "new.txt"));

    // The uninstaller leaves only what the user made, and says so.
    TInstallerEnvironment fromUninstaller = Environment(errors);
    fromUninstaller.ProgramPath = P("app/uninstall.exe");
    EXPECT_EQ(RunInstaller({"/UNINSTALL", "/S"}, fromUninstaller), 0) << err_;
    EXPECT_EQ(Read("app/mine.txt"), "the user's own");
    EXPECT_TRUE(calls_.Registry.empty());
    EXPECT_NE(ui_.Message.find("Files that were not installed stay in " + P("app")), std::string::npos) << ui_.Message;
    for (const char* gone : {"a.txt", "old.txt", "sub", "gone"})
        EXPECT_FALSE(fs::exists(Root() / "app" / gone)) << gone;
    if (!calls_.DetachedStarts.empty()) fs::remove(calls_.DetachedStarts.back().first);
}

// A folder that holds another package's install is not taken over: its
// files stay as they are.
TEST_F(InstallerRun, AnotherPackagesFolderIsRefused)
{
    Write("other/x.txt", "the other package's");
    MakePackage("$SCRATCH/shared", {"--id", "other.app"}, "other");
    std::string errors;
    ASSERT_EQ(Install(errors), 0) << errors;
    MakePackage("$SCRATCH/shared", {"--id", "this.app"});
    EXPECT_EQ(Install(errors, {"/S"}), 1);
    EXPECT_NE(
        errors.find(P("shared") + " holds another package, \"Hello\": choose another folder; nothing was changed"),
        std::string::npos)
        << errors;
    EXPECT_EQ(ReadRecord("shared", kInstalledListName), "x.txt\n");
    EXPECT_FALSE(fs::exists(Root() / "shared" / "readme.txt"));
}

// An install that stopped midway (its journal still there) is rolled back
// by the next run before that run installs.
TEST_F(InstallerRun, AStoppedInstallIsRolledBackByTheNextRun)
{
    MakePackage("$SCRATCH/target", {"--privileges", "admin"});
    Write("target/kept.txt", "version 1");
    Write("target/.kept.txt.0123456789ab.zkiold", "version 1");  // moved aside, then the run stopped
    fs::remove(Root() / "target" / "kept.txt");
    Write("target/kept.txt", "half-way");
    const std::string journal = RecordFile("target", kTransactionJournalName);
    Write(journal, "zki install journal 1\nstate planned\nR\tkept.txt\t.kept.txt.aaaaaaaaaaaa.zkitmp\t"
                   ".kept.txt.0123456789ab.zkiold\n");
    std::string errors;
    ASSERT_EQ(Install(errors, {"/LOG=" + P("install.log")}), 0) << errors;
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
        fs::remove_all(Root() / "store");
        fs::remove_all(Root() / "target");
        Write("target/theirs.txt", "made by someone else");
        calls_ = TFakeInstallerCalls();
        calls_.WritableByOthers = {P("target")};
        MakePackage("$SCRATCH/target", {"--privileges", c.Privileges});
        std::string errors;
        EXPECT_EQ(Install(errors, {"/S"}), c.Expected) << errors;
        EXPECT_EQ(fs::exists(Root() / "target" / "readme.txt"), c.Expected == 0);
        if (c.Expected == 0) continue;
        EXPECT_NE(errors.find(P("target") + " can be changed by users who are not administrators"), std::string::npos)
            << errors;
        EXPECT_NE(errors.find("nothing was changed"), std::string::npos) << errors;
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
    calls_.WritableByOthers = {Root().string()};
    std::string errors;
    EXPECT_EQ(Install(errors, {"/S"}), 1);
    EXPECT_NE(errors.find(P("ZKI1.tmp") + " is in a folder that users who are not administrators can change"),
              std::string::npos)
        << errors;
    EXPECT_FALSE(fs::exists(Root() / "target"));

    calls_.WritableByOthers.clear();
    EXPECT_EQ(Install(errors, {"/S"}), 0) << errors;
}

// A missing target is made new with the protected access list (its
// outermost missing folder, which the rest inherits from); when that
// folder later lost the list, the next install of the package protects it
// again, while another package's install there is still refused.
TEST_F(InstallerRun, AnAdminInstallMakesItsFolderProtected)
{
    MakePackage("$SCRATCH/new/app", {"--id", "this.app", "--privileges", "admin"});
    std::string errors;
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
    EXPECT_NE(std::find(calls_.NewFolders.begin(), calls_.NewFolders.end(),
                        std::make_pair(P("new"), TFolderAccess::Protected)),
              calls_.NewFolders.end());
    EXPECT_FALSE(fs::exists(Root() / "new" / "app" / kLocationRecordName));
    EXPECT_EQ(ReadRecord("new/app", kLocationRecordName),
              "target=" + P("new/app") + "\nprotected=yes\npath-created=no\n");

    calls_.WritableByOthers = {P("new/app")};
    CopyArchive1();
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
    EXPECT_EQ(calls_.Protected, std::vector<std::string> {P("new/app")});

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
    Write("elsewhere/values.csv", "not the installer's");
    const struct {
        const char* Name;
        const char* Link;  // relative to the scratch folder
        const char* PointsTo;
        const char* Message;
    } cases[] = {
        {"the target is a link", "target", "elsewhere", " is a link (a junction or a symbolic link)"},
        {"a folder of the payload is a link", "target/data", "elsewhere", "link"},
        {"a link that stays inside the target", "target/data", "target/inner", "is not followed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(Root() / "target");
        fs::remove_all(Root() / "store");
        fs::create_directories((Root() / c.Link).parent_path());
        fs::create_directories(Root() / c.PointsTo);
        fs::create_directory_symlink(Root() / c.PointsTo, Root() / c.Link);
        MakePackage("$SCRATCH/target");
        std::string errors;
        EXPECT_EQ(Install(errors, {"/S"}), 1) << errors;
        EXPECT_NE(errors.find(c.Message), std::string::npos) << errors;
        EXPECT_EQ(Read("elsewhere/values.csv"), "not the installer's");
        EXPECT_FALSE(fs::exists(Root() / "elsewhere" / "empty.txt"));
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
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;

    Write("elsewhere/keep.txt", "the link's target");
    Write("outside.txt", "never touched");
    fs::create_directory_symlink(Root() / "elsewhere", Root() / "target" / "sub");
    Write("target/mine.dll", "planted");
    Write(std::string("target/") + kTransactionJournalName,
          "zki install journal 1\nstate planned\nR\tsub/x.dll\tnothing.tmp\tmine.dll\n");
    Write("target/installed-files.txt", "..\\outside.txt\nmine.dll\n");
    Write("target/uninstall.ini", "zki installer manifest 1\nname=Other\n");

    CopyArchive1();
    ASSERT_EQ(Install(errors, {"/S", "/LOG=" + P("again.log")}), 0) << errors;
    EXPECT_EQ(Read("target/mine.dll"), "planted");
    EXPECT_FALSE(fs::exists(Root() / "elsewhere" / "x.dll"));
    EXPECT_EQ(Read("target/" + std::string(kTransactionJournalName)).substr(0, 21), "zki install journal 1")
        << "a file of someone else's, left alone";

    TInstallerEnvironment fromUninstaller = Environment(errors);
    fromUninstaller.ProgramPath = P("target/uninstall.exe");
    EXPECT_EQ(RunInstaller({"/UNINSTALL", "/S"}, fromUninstaller), 0) << err_;
    EXPECT_EQ(Read("outside.txt"), "never touched");
    EXPECT_EQ(Read("target/mine.dll"), "planted");
    EXPECT_EQ(Read("elsewhere/keep.txt"), "the link's target");
    EXPECT_FALSE(fs::exists(Root() / "target" / "readme.txt"));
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
    fs::create_symlink(Root() / "elsewhere" / "readme.txt", Root() / "target" / "readme.txt");
    fs::remove_all(Root() / "target" / "data");
    fs::create_directory_symlink(Root() / "elsewhere", Root() / "target" / "data");

    EXPECT_EQ(Run({"--uninstall", P("target"), "/S"}, errors), 0) << errors;
    EXPECT_FALSE(fs::is_symlink(Root() / "target" / "readme.txt")) << "the link goes";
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
        EXPECT_EQ(Read(copy.lexically_relative(Root()).string()), Read("installer"));
        ASSERT_FALSE(calls_.NewFolders.empty());
        EXPECT_EQ(calls_.NewFolders.back(), std::make_pair(copy.parent_path().string(), c.Access));
        fs::remove_all(copy.parent_path());
    }
}

}  // namespace
