// VXInstall: its command line, the manifest, target-directory expansion, and
// whole installs from packages built by zki: files byte for byte, the list
// of installed files, the archive 1 file removed; a damaged or hostile
// payload installs nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "instcompress/ArchiveWriter.h"
#include "package/PackageLayout.h"
#include "tools/installer/Installer.h"
#include "support/PeImage.h"
#include "support/ScratchDirectory.h"
#include "tools/zki/ZkiCommands.h"

namespace fs = std::filesystem;

namespace {

TEST(InstallerArguments, AcceptsTheSwitchesAsTheLauncherPassesThem)
{
    struct TCase {
        std::vector<std::string> Args;
        std::string Source;
        std::string Data;
    };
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

TEST(InstallerTarget, ExpandsVariablesByEachSystemsRules)
{
    const std::map<std::string, std::string> env = {
        {"HOME", "/home/ann"}, {"APPS", "/opt/apps"}, {"ProgramFiles", "C:\\Program Files"}, {"X_1", "x"}};
    const TEnvironmentLookup lookup = [&](const std::string& name) -> std::optional<std::string> {
        const auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    const std::pair<std::string, std::string> posix[] = {
        {"~", "/home/ann"},
        {"~/hello", "/home/ann/hello"},
        {"$APPS/hello", "/opt/apps/hello"},
        {"${APPS}x/$X_1.d", "/opt/appsx/x.d"},
        {"/a~b/\\$HOME", "/a~b/$HOME"},
        {"/plain/path", "/plain/path"},
    };
    for (const auto& [text, expanded] : posix) EXPECT_EQ(ExpandPosixTarget(text, lookup), expanded) << text;
    for (const std::string bad : {"$MISSING/x", "${APPS", "/a/$", "~/${NOPE}"})
        EXPECT_THROW(ExpandPosixTarget(bad, lookup), ETargetPathError) << bad;

    const std::pair<std::string, std::string> windows[] = {
        {"%ProgramFiles%\\Hello", "C:\\Program Files\\Hello"},
        {"C:\\100%%\\x", "C:\\100%\\x"},
        {"~\\$HOME", "~\\$HOME"},
    };
    for (const auto& [text, expanded] : windows) EXPECT_EQ(ExpandWindowsTarget(text, lookup), expanded) << text;
    for (const std::string bad : {"%MISSING%\\x", "C:\\50%"})
        EXPECT_THROW(ExpandWindowsTarget(bad, lookup), ETargetPathError) << bad;
}

TEST(InstallerManifest, ReadsWhatIsWrittenAndRefusesTheRest)
{
    const TManifest written {"Hello App", "%ProgramFiles%\\Hello = 1", TPrivileges::Admin, "1.2.0.7", "Example Ltd"};
    const TManifest read = ParseManifest(FormatManifest(written));
    EXPECT_EQ(read.Name, written.Name);
    EXPECT_EQ(read.Target, written.Target);
    EXPECT_EQ(read.Privileges, TPrivileges::Admin);
    EXPECT_EQ(read.DisplayVersion, "1.2.0.7");
    EXPECT_EQ(read.Publisher, "Example Ltd");
    EXPECT_EQ(ParseManifest("version=1\nNAME=a\nFuture=ignored\n").Name, "a");
    // Version 1 knew no privileges: the target decides.
    EXPECT_EQ(ParseManifest("Version=1\nTarget=%ProgramFiles%\\a\n").Privileges, TPrivileges::Admin);
    EXPECT_EQ(ParseManifest("Version=1\nTarget=%LOCALAPPDATA%\\a\n").Privileges, TPrivileges::User);
    EXPECT_EQ(ParseManifest("Version=2\nTarget=C:\\Windows\nPrivileges=User\n").Privileges, TPrivileges::User);
    EXPECT_THROW(FormatManifest({"two\nlines", ""}), EInvalidManifest);
    EXPECT_THROW(FormatManifest({"a", "", TPrivileges::User, "1\r2", ""}), EInvalidManifest);
    for (const std::string bad : {"Name=a\n", "[Package]\nVersion=3\n", "Version=one\n", "Version=1\n[Other]\n",
                                  "Version=1\njust text\n", "Version=2\nPrivileges=root\n"})
        EXPECT_THROW(ParseManifest(bad), EInvalidManifest) << bad;
}

TEST(InstallerManifest, TargetsUnderTheSystemsFoldersNeedAdmin)
{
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

// A package made by zki around a stand-in launcher image, and the archive 1
// file the launcher would hand the installer.
class InstallerRun : public ::testing::Test, public TScratchDirectory {
public:
    InstallerRun() : TScratchDirectory("zki-installer-") {}
    void SetUp() override
    {
        const std::vector<uint8_t> image = SyntheticPeImage();
        Write("launcher", std::string(image.begin(), image.end()));
        Write("installer", std::string(3000, 'I'));
        Write("payload/readme.txt", "read me\n");
        std::string values;
        for (int i = 0; i < 3000; ++i) values += std::to_string(i * 7919 % 1000) + ",";
        Write("payload/data/values.csv", values);
        Write("payload/data/empty.txt", "");
    }

    void MakePackage(const std::string& target)
    {
        std::ostringstream sink;
        ASSERT_EQ(RunZki({"zki", "package", "-q", "-o", P("pkg"), "--launcher", P("launcher"), "--installer",
                          P("installer"), "--name", "Hello", "--target", target, "-C", P("payload"), "."},
                         sink, sink, {}),
                  0)
            << sink.str();
        CopyArchive1();
    }
    // What the launcher does: archive 1 into its own file.
    void CopyArchive1()
    {
        TFileStream package(P("pkg"), TFileMode::OpenReadShared);
        const TPackageLayout layout = ReadPackageLayout(package);
        const std::string bytes = Read("pkg");
        Write("ZKI1.tmp", bytes.substr(static_cast<size_t>(layout.Archive1Offset),
                                       static_cast<size_t>(layout.Archive1Size)));
    }
    int Install(std::string& errors)
    {
        const TEnvironmentLookup lookup = [&](const std::string& name) -> std::optional<std::string> {
            if (name == "SCRATCH") return Root().string();
            return std::nullopt;
        };
        std::ostringstream out;
        return RunInstaller({"/SOURCE=" + P("pkg"), "/DATA=" + P("ZKI1.tmp")}, lookup, out,
                            [&](const std::string& message) { errors += message + "\n"; });
    }
};

TEST_F(InstallerRun, InstallsEveryFileListsThemAndRemovesTheDataFile)
{
    MakePackage("$SCRATCH/target dir");
    std::string errors;
    ASSERT_EQ(Install(errors), 0) << errors;
    for (const char* name : {"readme.txt", "data/values.csv", "data/empty.txt"})
        EXPECT_EQ(Read(std::string("target dir/") + name), Read(std::string("payload/") + name)) << name;
    const char sep = static_cast<char>(fs::path::preferred_separator);
    EXPECT_EQ(Read("target dir/installed-files.txt"),
              std::string("data") + sep + "empty.txt\ndata" + sep + "values.csv\nreadme.txt\n");
    EXPECT_FALSE(fs::exists(Root() / "ZKI1.tmp"));
    // Installing again replaces the files.
    CopyArchive1();
    Write("target dir/readme.txt", "changed");
    ASSERT_EQ(Install(errors), 0) << errors;
    EXPECT_EQ(Read("target dir/readme.txt"), "read me\n");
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
         "damaged"},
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
        EXPECT_TRUE(fs::exists(Root() / "ZKI1.tmp"));
    }
}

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

} // namespace
