// zki package and zki info: the package layout written around a launcher
// image, the installer archive with its manifest, the refusals of unfit
// launcher images, and reading packages back (list, test, extract, info),
// signed ones too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "instcompress/ArchiveFormat.h"
#include "instcompress/lzma/SolidLzma.h"
#include "package/ArchiveOperations.h"
#include "package/ArchiveStreams.h"
#include "package/Manifest.h"
#include "package/PackageLayout.h"
#include "package/PeResources.h"
#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "programs/zki/ZkiCommands.h"
#include "programs/zki/ZkiConfig.h"
#include "support/IconImages.h"
#include "support/ImageFiles.h"
#include "support/PackageEntries.h"
#include "support/PeImage.h"
#include "support/ScratchDirectory.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

// A stand-in launcher image: code-like bytes, a data section with the
// 12-byte marker, and resources last, holding an application manifest that
// runs it as the invoker (what a user package's launcher says).
std::string LauncherImage(const std::string& markerValue = "XXXX", int markers = 1, bool pe32Plus = false)
{
    // 100 zero bytes come first, then each marker: "ZKI_SIZE", the 4 value bytes and 300 0xCC
    // bytes; markers = 2 repeats it, and a value other than "XXXX" gives an image that already
    // carries a payload.
    std::string data(100, '\0');
    for (int i = 0; i < markers; ++i) data += "ZKI_SIZE" + markerValue + std::string(300, '\xCC');
    const std::string manifest =
        "<assembly><requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/></assembly>";
    std::vector<TSyntheticSection> sections = {
        {".text", std::vector<uint8_t>(500, 0x90), kSyntheticCode},
        {".data", std::vector<uint8_t>(data.begin(), data.end()), kSyntheticData},
    };
    THandResource resource;
    resource.Type = kResourceTypeManifest;
    resource.Name = 1;
    resource.Language = kLanguageEnglishUs;
    resource.Data.assign(manifest.begin(), manifest.end());
    // The resource section is built with the RVA that SyntheticSectionRva gives for index 2, the
    // position it takes after .text and .data.
    sections.push_back(
        {".rsrc", HandBuiltResourceSection({resource}, SyntheticSectionRva(sections, 2)), kSyntheticReadOnly});
    // pe32Plus selects the PE32+ headers that the x64 tests need; by default the image is PE32.
    const std::vector<uint8_t> image = SyntheticSectionedImage(sections, 2, pe32Plus);
    return std::string(image.begin(), image.end());
}

// Scratch-directory fixture with the "zki-package-" prefix: every test starts with a launcher
// image, an installer and a two-file payload written into it.
class PackageCommands : public ::testing::Test, public TScratchDirectory {
protected:
    PackageCommands() : TScratchDirectory("zki-package-") {}
    void SetUp() override
    {
        Write("launcher", LauncherImage());
        std::string program;
        // 2000 short pieces cycling through 37 numbers give an installer with plenty of repetition
        // for the archive's compression to work on.
        for (int i = 0; i < 2000; ++i) program += "installer code " + std::to_string(i % 37) + ";";
        Write("installer", program);
        Write("payload/readme.txt", "read me\n");
        Write("payload/data/values.txt", std::string(5000, 'v'));
    }

    // Runs zki with an empty environment and returns its exit code with stdout followed by stderr,
    // so a message is found whichever stream it went to.
    std::pair<int, std::string> Run(std::vector<std::string> args) const
    {
        args.insert(args.begin(), "zki");
        std::ostringstream out, err;
        const int code = RunZki(args, out, err, {});
        return {code, out.str() + err.str()};
    }
    int Package(const std::string& output, const std::string& launcher = "launcher",
                const std::vector<std::string>& options = {}) const
    {
        std::vector<std::string> args {"package",   "-q",          "-o",           P(output),    "--launcher",
                                       P(launcher), "--installer", P("installer"), "--name",     "Demo App",
                                       "--target",  "$HOME/demo",  "-C",           P("payload"), "."};
        // The extra options go before the last three arguments ("-C", the payload folder and "."),
        // so "." stays the final file argument.
        args.insert(args.end() - 3, options.begin(), options.end());
        return Run(args).first;
    }
};

TEST_F(PackageCommands, WritesTheLayoutAroundTheLauncherImage)
{
    ASSERT_EQ(Package("pkg"), 0);
    const std::string image = LauncherImage();
    const std::string package = Read("pkg");
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(package.data());
    // The image is unchanged except for P in the marker's value bytes.
    const size_t marker = image.find("ZKI_SIZE");
    // The 4 bytes after "ZKI_SIZE" now hold P, the payload offset, little-endian: it equals the
    // launcher image's size, since the archives begin right after the image.
    EXPECT_EQ(GetLE32(bytes + marker + 8), image.size());
    EXPECT_EQ(package.substr(0, marker + 8), image.substr(0, marker + 8));
    // Everything after the 4 value bytes, up to the end of the image, is copied unchanged.
    EXPECT_EQ(package.substr(marker + 12, image.size() - marker - 12), image.substr(marker + 12));
    // N1 and N2 frame the two archives, which end at the end of the file.
    const uint32_t n1 = GetLE32(bytes + image.size());
    const uint32_t n2 = GetLE32(bytes + image.size() + 4 + n1);
    // Layout: image, N1 (4 bytes), archive 1 (N1 bytes), N2 (4 bytes), archive 2 (N2 bytes); so an
    // image of S bytes gives a file of S + 8 + N1 + N2 bytes with nothing after it.
    EXPECT_EQ(image.size() + 8 + n1 + n2, package.size());

    TFileStream file(P("pkg"), TFileMode::OpenReadShared);
    const TPackageLayout layout = ReadPackageLayout(file);
    EXPECT_EQ(layout.PayloadOffset, static_cast<int32_t>(image.size()));
    // The window limits every read to archive 1's bytes, as ReadPackageLayout located them.
    TStreamWindow archive1(file, layout.Archive1Offset, layout.Archive1Size);
    TZKInstCompress component;
    const TArchiveScan scan1 = ScanArchive(component, archive1);
    ASSERT_EQ(scan1.Entries.size(), 2u);
    // Archive 1 holds exactly two entries, the installer first and the manifest second, under
    // fixed names, both compressed with LH5.
    EXPECT_EQ(scan1.CompressID, "LH5");
    EXPECT_EQ(scan1.Entries[0].Name, "Installer\\VXInstall.exe");
    EXPECT_EQ(scan1.Entries[0].Header.Method, kMethodLH5);
    EXPECT_EQ(scan1.Entries[0].Header.Attributes, 0x20);
    EXPECT_EQ(scan1.Entries[1].Name, kManifestEntryName);

    // The manifest carries the name and the target text unexpanded.
    TMemoryStream text;
    // ScanArchive read the window to its end, so it is rewound before WalkArchive reads it again.
    archive1.SetPosition(0);
    component.WalkArchive(archive1,
                          [&](const TEntryHeader& h, const std::string& name, TStream& s, const std::string& id) {
                              // Only the manifest entry is expanded, through ExpandAndVerify, into
                              // text; the installer entry is passed over.
                              if (name == kManifestEntryName) ExpandAndVerify(component, text, h, s, id);
                          });
    const TManifest manifest = ParseManifest(std::string(text.Bytes().begin(), text.Bytes().end()));
    EXPECT_EQ(manifest.Name, "Demo App");
    EXPECT_EQ(manifest.Target, "$HOME/demo");
}

TEST_F(PackageCommands, ReadsBackThroughListTestExtractAndInfo)
{
    ASSERT_EQ(Package("pkg"), 0);
    auto r = Run({"list", P("pkg")});
    EXPECT_EQ(r.first, 0) << r.second;
    EXPECT_NE(r.second.find("archive 1"), std::string::npos);
    EXPECT_NE(r.second.find("Installer\\VXInstall.exe"), std::string::npos);
    EXPECT_NE(r.second.find("data\\values.txt"), std::string::npos);
    r = Run({"test", P("pkg")});
    EXPECT_EQ(r.first, 0) << r.second;
    // Four entries: the two of archive 1 (installer and manifest) and the two payload files; the
    // data folder itself is no entry.
    EXPECT_NE(r.second.find("4 entries OK"), std::string::npos) << r.second;
    r = Run({"info", "--test", P("pkg")});
    EXPECT_EQ(r.first, 0) << r.second;
    // info prints the payload offset P, which must equal the launcher image's size.
    EXPECT_NE(r.second.find("payload offset P   " + std::to_string(LauncherImage().size())), std::string::npos)
        << r.second;
    EXPECT_NE(r.second.find("\n  target             \"$HOME/demo\"\n"), std::string::npos) << r.second;
    r = Run({"extract", "-q", "-C", P("out"), P("pkg")});
    EXPECT_EQ(r.first, 0) << r.second;
    EXPECT_EQ(Read("out/readme.txt"), "read me\n");
    EXPECT_EQ(Read("out/data/values.txt"), std::string(5000, 'v'));
    EXPECT_FALSE(fs::exists(Root() / "out" / "Installer")) << "extract takes the payload only";
}

// Each job reads the package's archives through a window of its own.
TEST_F(PackageCommands, ReadsBackWithEveryJobCount)
{
    // Six more files of 3000 to 3005 bytes, each of one letter, bring the payload to 23023 bytes
    // in eight files.
    for (int i = 0; i < 6; ++i) Write("payload/more/m" + std::to_string(i) + ".txt", std::string(3000 + i, 'a' + i));
    // One solid block, and blocks of a few files each (the payload's 23 KB
    // in blocks of at most 8 KiB, about equal).
    ASSERT_EQ(Package("pkg"), 0);
    // The second package cuts the payload into solid blocks of at most 8192 bytes and compresses
    // them with two jobs; its listing must show four Block lines.
    ASSERT_EQ(Package("blocks", "launcher", {"--solid-block", "8192", "-j", "2"}), 0);
    const auto listing = Run({"list", P("blocks")});
    std::istringstream lines(listing.second);
    int blocks = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string method;
        int64_t size = 0, stored = 0;
        // A line counts only when its first three fields read as a word and two numbers and the
        // word is "Block"; headings and file lines fail that test.
        if (fields >> method >> size >> stored && method == "Block") ++blocks;
    }
    EXPECT_EQ(blocks, 4) << listing.second;
    // Ten entries: the eight payload files and the two of archive 1; both packages must read back
    // alike with 1, 2 and 4 jobs.
    for (const std::string package : {"pkg", "blocks"}) {
        for (const char* jobs : {"1", "2", "4"}) {
            SCOPED_TRACE(package + " -j " + jobs);
            auto r = Run({"test", "-j", jobs, P(package)});
            EXPECT_EQ(r.first, 0) << r.second;
            EXPECT_NE(r.second.find("10 entries OK"), std::string::npos) << r.second;
            // Each package and job count extracts into its own folder, so no run finds another
            // run's files in place.
            const std::string out = "out-" + package + jobs;
            r = Run({"extract", "-q", "-j", jobs, "-C", P(out), P(package)});
            EXPECT_EQ(r.first, 0) << r.second;
            EXPECT_EQ(Read(out + "/data/values.txt"), std::string(5000, 'v'));
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(Read(out + "/more/m" + std::to_string(i) + ".txt"), std::string(3000 + i, 'a' + i));
        }
    }
}

TEST_F(PackageCommands, DefaultNameIsTheOutputStem)
{
    // Without --name the name is the output file's stem, "Setup Tool" from "Setup Tool.exe";
    // without --target info reports none.
    ASSERT_EQ(Run({"package", "-q", "-o", P("Setup Tool.exe"), "--launcher", P("launcher"), "--installer",
                   P("installer"), "-C", P("payload"), "readme.txt"})
                  .first,
              0);
    const auto r = Run({"info", P("Setup Tool.exe")});
    EXPECT_NE(r.second.find("\n  name               \"Setup Tool\"\n"), std::string::npos) << r.second;
    EXPECT_NE(r.second.find("\n  target             none (the installer's default)\n"), std::string::npos) << r.second;
}

// Mistakes in the command are found before any work, each message naming
// the option as the user wrote it (on the command line, or the key of the
// package file) and the path as given, made lexically normal: no output, not
// even its folder, is made.
TEST_F(PackageCommands, MistakesAreNamedBeforeAnyWork)
{
    const std::string file = P("mistake.toml");
    struct TCase {
        std::vector<std::string> Options;  // after -o new/out.exe; -C payload . follow unless given
        std::string PackageFile;           // "" for none
        int Code;
        std::string Message;
    };
    // Exit code 2 where the text of an option is refused, 1 where a named file or folder is
    // missing or of the wrong kind; paths appear as given but lexically normal, so
    // "payload/../LICENSE.txt" prints as LICENSE.txt.
    const TCase cases[] = {
        {{"--target", "Program Files\\App"},
         "",
         2,
         "zki: --target \"Program Files\\App\": a relative path; the installer needs a full one, such as "
         "%ProgramFiles%\\App\n"},
        {{"--target", "App"}, "", 2, "such as %ProgramFiles%\\App\n"},
        {{"--privileges", "choose", "--user-target", "App"}, "", 2, "such as %LOCALAPPDATA%\\Programs\\App\n"},
        // The current user's target and the default scope are for a package that lets the install choose.
        {{"--user-target", "%LOCALAPPDATA%\\App"},
         "",
         2,
         "zki: --user-target is for packages whose install chooses its scope (privileges \"choose\"), not admin "
         "ones\n"},
        {{"--config", file},
         "privileges = 'admin'\ndefault-scope = 'all'\n",
         2,
         "zki: \"default-scope\" in " + file + " is for packages whose install chooses its scope"},
        {{"--native", "--target", "apps/x"}, "", 2, "such as ~/apps/x\n"},
        {{"--license", P("payload")}, "", 1, "zki: --license " + P("payload") + ": a folder, not a file\n"},
        {{"--license", P("payload/../LICENSE.txt")}, "", 1, "zki: --license " + P("LICENSE.txt") + ": no such file\n"},
        {{"--icon", P("app.ico")}, "", 1, "zki: --icon " + P("app.ico") + ": no such file\n"},
        {{"--launcher", P("payload/data")}, "", 1, "zki: --launcher " + P("payload/data") + ": a folder, not a file\n"},
        {{"--installer", P("nothing")}, "", 1, "zki: --installer " + P("nothing") + ": no such file\n"},
        {{"-C", P("nothing"), "."}, "", 1, "zki: -C " + P("nothing") + ": no such folder\n"},
        {{"--directory=" + P("installer"), "."}, "", 1, "zki: --directory " + P("installer") + ": not a folder\n"},
        {{"-o", P("payload")}, "", 1, "zki: -o " + P("payload") + ": a folder; name the package file to write"},
        {{"--output", P("payload/")}, "", 1, "zki: --output " + P("payload/") + ": a folder"},
        // The same, from a package file: its key and the file.
        {{"--config", file},
         "target = 'Program Files\\App'\n",
         2,
         "zki: \"target\" in " + file + ": \"Program Files\\App\": a relative path"},
        {{"--config", file},
         "license = 'payload'\n",
         1,
         "zki: \"license\" in " + file + ": " + P("payload") + ": a folder"},
        {{"--config", file, "."},
         "directory = 'missing/../nothing'\n",
         1,
         "zki: \"directory\" in " + file + ": " + P("nothing") + ": no such folder\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Options) + " " + c.PackageFile);
        // mistake.toml is rewritten only for cases that carry a package file; the others never
        // pass --config, so an old copy is not read.
        if (!c.PackageFile.empty()) Write("mistake.toml", c.PackageFile);
        // The case's options, and those of the working command it does not give.
        std::vector<std::string> args {"package", "-q"};
        // For each option of the working command, its default is added unless the case gives it
        // under any of its names; "-o --output" covers both spellings, and the first name, -o, is
        // the one added.
        for (const auto& [names, value] : {std::pair {"-o --output", P("new/out.exe")},
                                           {"--launcher", P("launcher")},
                                           {"--installer", P("installer")}}) {
            const std::string given = " " + std::string(names) + " ";
            // Padding with spaces makes the match whole-word: "--output" is found as " --output "
            // in " -o --output ", while "--directory=..." matches none of these names.
            if (std::none_of(c.Options.begin(), c.Options.end(), [&](const std::string& option) {
                    return given.find(" " + option + " ") != std::string::npos;
                }))
                args.insert(args.end(), {std::string(names).substr(0, std::string(names).find(' ')), value});
        }
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        // A case ending in "." brings its own -C or --directory and its file list; every other
        // case gets "-C payload .".
        if (c.Options.back() != ".") args.insert(args.end(), {"-C", P("payload"), "."});
        std::ostringstream out, err;
        args.insert(args.begin(), "zki");
        const int code = RunZki(args, out, err, {});
        EXPECT_EQ(code, c.Code);
        EXPECT_NE(err.str().find(c.Message), std::string::npos) << err.str();
        // new/ is the output's folder, so its absence shows that no folder is made while the
        // command still holds a mistake.
        EXPECT_FALSE(fs::exists(Root() / "new")) << "the checks come before any work";
    }
}

// The targets the installer can place are all taken.
TEST_F(PackageCommands, TakesEveryTargetTheInstallerCanPlace)
{
    // Every accepted form: an empty target (the installer's default), Windows variables, ~ and
    // $HOME or ${HOME}, drive letters with either slash, a UNC path and an absolute POSIX path.
    for (const char* target : {"", "%ProgramFiles%\\App", "%LOCALAPPDATA%", "~", "~/App", "$HOME/app", "${HOME}/app",
                               "C:\\App", "d:/app", "\\\\server\\share\\App", "/opt/app"}) {
        SCOPED_TRACE(target);
        const auto r = Run({"package", "-q", "-o", P("t.exe"), "--launcher", P("launcher"), "--installer",
                            P("installer"), "--target", target, "-C", P("payload"), "."});
        EXPECT_EQ(r.first, 0) << r.second;
    }
}

// The output's missing folders are made; a failure to write names the
// output the user asked for, never the temporary file beside it.
TEST_F(PackageCommands, MakesTheOutputsFoldersAndNamesTheOutputOnFailure)
{
    // Both dist and dist/deeper are missing and are made before the package is written.
    ASSERT_EQ(Package("dist/deeper/setup.exe"), 0);
    EXPECT_EQ(Run({"test", P("dist/deeper/setup.exe")}).first, 0);

    // A name the system takes, whose temporary name (dot, random part and
    // suffix added) is too long.
    const std::string longName = std::string(240, 'n') + ".exe";
    const struct {
        std::string Output;
        std::string Message;
    } cases[] = {
        {P("readme/setup.exe"), "zki: " + P("readme/setup.exe") + ": cannot make the folder " + P("readme") + ": "},
        {P("dist/" + longName), "zki: " + P("dist/" + longName) + ": Cannot create file \"" + P("dist/" + longName)},
    };
    // A file named readme stands where the first case needs a folder, so making readme/ fails.
    Write("readme", "a file where a folder would go");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Output);
        const auto r = Run({"package", "-q", "-o", c.Output, "--launcher", P("launcher"), "--installer", P("installer"),
                            "-C", P("payload"), "."});
        EXPECT_EQ(r.first, 1);
        EXPECT_NE(r.second.find(c.Message), std::string::npos) << r.second;
        // Neither message may show the temporary file's name, which carries ".zkitmp".
        EXPECT_EQ(r.second.find(".zkitmp"), std::string::npos) << r.second;
    }
    // dist holds only deeper/, made by the first package: the long-name failure left no temporary
    // file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Root() / "dist"), fs::directory_iterator()), 1)
        << "only deeper/: no file stays behind";
}

// Paths print lexically normal, relative ones staying relative.
TEST_F(PackageCommands, PathsPrintNormal)
{
    // Without -q the first line printed starts with the output path made lexically normal,
    // payload/../dist/./setup.exe becoming dist/setup.exe, followed by the name taken from its
    // stem.
    const auto r = Run({"package", "-o", P("payload/../dist/./setup.exe"), "--launcher", P("launcher"), "--installer",
                        P("installer"), "-C", P("payload"), "."});
    ASSERT_EQ(r.first, 0) << r.second;
    // rfind from position 0 returns 0 only when the output begins with that text.
    EXPECT_EQ(r.second.rfind(P("dist/setup.exe") + ": package \"setup\"", 0), 0u) << r.second;
}

// The manifest's name and target come from the package: zki info shows them
// escaped, as it shows entry names.
TEST_F(PackageCommands, InfoShowsManifestTextEscaped)
{
    // The name and the target carry escape and control bytes; info must print them escaped, never
    // raw.
    ASSERT_EQ(
        Run({"package", "-q", "-o", P("pkg"), "--launcher", P("launcher"), "--installer", P("installer"), "--name",
             "\x1B]0;owned\x07"
             "Demo",
             "--target", "/opt/\x1B[2Jdemo\xC2\x9B", "-C", P("payload"), "."})
            .first,
        0);
    const auto r = Run({"info", P("pkg")});
    EXPECT_EQ(r.first, 0) << r.second;
    // ESC prints as \e and BEL as \x07, as entry names are shown.
    EXPECT_NE(r.second.find("\n  name               \"\\e]0;owned\\x07Demo\"\n"), std::string::npos) << r.second;
    // The two bytes C2 9B print as the single escape \x9B.
    EXPECT_NE(r.second.find("\n  target             \"/opt/\\e[2Jdemo\\x9B\"\n"), std::string::npos) << r.second;
    EXPECT_EQ(r.second.find('\x1B'), std::string::npos);
    EXPECT_EQ(r.second.find('\x07'), std::string::npos);
    EXPECT_EQ(r.second.find("\xC2\x9B"), std::string::npos);
}

// Without --launcher and --installer, zki package takes the stubs installed
// beside the running zki (the Windows ones, or this system's with --native)
// and says which with -v; one named on the command line still wins.
TEST_F(PackageCommands, DefaultStubsComeFromZkisInstallTree)
{
    // The expected folders are bin joined with each stub path and made lexically normal, as zki
    // prints them with -v.
    const fs::path bin = Root() / "prefix" / "bin";
    const std::string windows = TextFromPath((bin / kWindowsStubsFromBin).lexically_normal());
    const std::string windows64 = TextFromPath((bin / kWindows64StubsFromBin).lexically_normal());
    const std::string native = TextFromPath((bin / kNativeStubsFromBin).lexically_normal());
    const std::string image = LauncherImage();
    Write("prefix/bin/" + std::string(kWindowsStubsFromBin) + "/launcher.exe", image);
    Write("prefix/bin/" + std::string(kWindowsStubsFromBin) + "/VXInstall.exe", "windows installer");
    Write("prefix/bin/" + std::string(kWindows64StubsFromBin) + "/launcher.exe", LauncherImage("XXXX", 1, true));
    Write("prefix/bin/" + std::string(kWindows64StubsFromBin) + "/VXInstall.exe", "x64 installer");
    Write("prefix/bin/" + std::string(kNativeStubsFromBin) + "/launcher", image);
    Write("prefix/bin/" + std::string(kNativeStubsFromBin) + "/VXInstall", "native installer");
    TZkiEnvironment env;
    // ProgramPath puts zki in prefix/bin, so its default stubs are looked up in the folders
    // written above.
    env.ProgramPath = TextFromPath(bin / "zki");
    struct TCase {
        std::vector<std::string> Options;
        std::string Launcher;  // the -v lines
        std::string Installer;
        std::string Packaged;  // the installer's bytes in archive 1
    };
    // No option picks the x86 Windows stubs, --arch x64 the x64 ones, --native this system's
    // (names without .exe); an explicit --installer replaces only the installer, and the launcher
    // stays the default.
    const TCase cases[] = {
        {{},
         windows + "/launcher.exe (default, x86 Windows)",
         windows + "/VXInstall.exe (default, x86 Windows)",
         "windows installer"},
        {{"--arch", "x64"},
         windows64 + "/launcher.exe (default, x64 Windows)",
         windows64 + "/VXInstall.exe (default, x64 Windows)",
         "x64 installer"},
        {{"--native"},
         native + "/launcher (default, native)",
         native + "/VXInstall (default, native)",
         "native installer"},
        {{"--installer", P("installer")},
         windows + "/launcher.exe (default, x86 Windows)",
         P("installer"),
         Read("installer")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Options));
        std::vector<std::string> args = {"zki", "package", "-v", "-o", P("pkg.exe"), "-C", P("payload"), "."};
        // The case's options go right after "zki package".
        args.insert(args.begin() + 2, c.Options.begin(), c.Options.end());
        std::ostringstream out, err;
        ASSERT_EQ(RunZki(args, out, err, env), 0) << err.str();
        EXPECT_NE(out.str().find("launcher:  " + c.Launcher + "\n"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("installer: " + c.Installer + "\n"), std::string::npos) << out.str();
        // The installer's bytes in archive 1 show which installer file was really packaged, beyond
        // what -v printed.
        const std::vector<uint8_t> installer = Archive1Entry(P("pkg.exe"), kInstallerEntryName);
        EXPECT_EQ(std::string(installer.begin(), installer.end()), c.Packaged);
    }

    // A stub that is not there: exit 1, every place named, no package.
    fs::remove(Root() / "pkg.exe");
    // With the native installer gone, a --native run fails with exit code 1 and names the place it
    // looked in.
    fs::remove(PathFromText(native + "/VXInstall"));
    std::ostringstream out, err;
    EXPECT_EQ(RunZki({"zki", "package", "--native", "-o", P("pkg.exe"), "-C", P("payload"), "."}, out, err, env), 1);
    EXPECT_NE(
        err.str().find("no native installer found (looked for " + native + "/VXInstall); name one with --installer"),
        std::string::npos)
        << err.str();
    EXPECT_FALSE(fs::exists(Root() / "pkg.exe"));
}

TEST_F(PackageCommands, RefusesUnfitLauncherImages)
{
    ASSERT_EQ(Package("first"), 0);
    // "MZ" and filler bytes: an image without any "ZKI_SIZE" marker.
    Write("nomarker", "MZ" + std::string(1000, 'A'));
    Write("twice", LauncherImage("XXXX", 2));
    Write("valued", LauncherImage("\x10\x20\0\0"));
    std::string image = LauncherImage();
    // The security directory's offset and size fields are set to 0x10 and 0x20, which the message
    // reports as 32 bytes at offset 16: a launcher that looks signed is refused.
    const size_t security = PeSecurityDirectoryField(false);
    image[security] = '\x10';      // a table at offset 0x10...
    image[security + 4] = '\x20';  // ...of 0x20 bytes
    Write("signed", image);
    image = LauncherImage();
    // A changed byte at kPeHeaderOffset + 1 makes the header fail its "PE\0\0" signature check.
    image[kPeHeaderOffset + 1] = 'X';
    Write("notpe", image);
    const std::pair<std::string, std::string> cases[] = {
        {"nomarker", "holds no payload marker"},
        {"twice", "more than once"},
        {"valued", "already carries a payload"},
        {"first", "already carries a payload"},  // packaging a package
        {"signed", "is signed (its security directory names 32 bytes at offset 16): package the unsigned launcher, "
                   "then sign the package"},
        {"notpe", "PE header is malformed: no \"PE\\0\\0\" signature"},
        {"missing", "--launcher " + P("missing") + ": no such file"},
    };
    for (const auto& [launcher, message] : cases) {
        SCOPED_TRACE(launcher);
        const auto r = Run({"package", "-o", P("out.exe"), "--launcher", P(launcher), "--installer", P("installer"),
                            "-C", P("payload"), "."});
        EXPECT_EQ(r.first, 1);
        EXPECT_NE(r.second.find(message), std::string::npos) << r.second;
        EXPECT_NE(r.second.find(launcher), std::string::npos) << "names the file: " << r.second;
        EXPECT_FALSE(fs::exists(Root() / "out.exe"));
    }
    // A name holding a line break is refused as a usage error, exit code 2.
    const auto r = Run({"package", "-o", P("out.exe"), "--launcher", P("launcher"), "--installer", P("installer"),
                        "--name", "two\nlines", "-C", P("payload"), "."});
    EXPECT_EQ(r.first, 2) << r.second;
}

// A package is of one Windows flavour: a launcher or installer image of the
// other width is refused, naming the file and the option that fits it.
TEST_F(PackageCommands, ImagesOfTheOtherFlavourAreRefused)
{
    Write("launcher64", LauncherImage("XXXX", 1, true));
    const std::vector<uint8_t> headers64 = SyntheticPeHeaders(true);
    // An installer image needs only PE headers for its width to be checked; 200 filler bytes
    // follow them.
    Write("installer64", std::string(headers64.begin(), headers64.end()) + std::string(200, '\xCC'));
    const std::vector<uint8_t> headers86 = SyntheticPeHeaders(false);
    Write("installer86", std::string(headers86.begin(), headers86.end()) + std::string(200, '\xCC'));
    const struct {
        std::vector<std::string> Options;
        std::string File;  // the file named
        std::string Message;
    } cases[] = {
        {{"--launcher", P("launcher64"), "--installer", P("installer")},
         "launcher64",
         "an image for x64 (PE32+), but the package is for x86 (--arch x64 makes an x64 package)"},
        {{"--arch", "x64", "--launcher", P("launcher"), "--installer", P("installer")},
         "launcher",
         "an image for x86 (PE32), but the package is for x64 (--arch x86 makes one)"},
        {{"--arch", "x64", "--launcher", P("launcher64"), "--installer", P("installer86")},
         "installer86",
         "an image for x86 (PE32), but the package is for x64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        std::vector<std::string> args = {"package", "-o", P("out.exe"), "-C", P("payload"), "."};
        // The case's options go right after "package", before -o.
        args.insert(args.begin() + 1, c.Options.begin(), c.Options.end());
        const auto r = Run(args);
        EXPECT_EQ(r.first, 1);
        EXPECT_NE(r.second.find(P(c.File) + ": " + c.Message), std::string::npos) << r.second;
        EXPECT_FALSE(fs::exists(Root() / "out.exe"));
    }
    // The x64 pair makes an x64 package, which info says.
    ASSERT_EQ(Run({"package", "--arch", "X64", "-o", P("out.exe"), "--launcher", P("launcher64"), "--installer",
                   P("installer64"), "-C", P("payload"), "."})
                  .first,
              0);
    auto r = Run({"info", P("out.exe")});
    EXPECT_NE(r.second.find("\n  launcher           x64 (PE32+)\n"), std::string::npos) << r.second;
    // --arch together with --native is a usage error, exit code 2.
    r = Run({"package", "--arch", "x64", "--native", "-o", P("native.exe"), "-C", P("payload"), "."});
    EXPECT_EQ(r.first, 2) << "--arch is for Windows packages: " << r.second;
}

TEST_F(PackageCommands, DamagedPayloadFailsTestAndInfo)
{
    // Solid LZMA (the default): a byte inside the block's stream changes.
    ASSERT_EQ(Package("solid"), 0);
    std::string solid = Read("solid");
    // XOR with 0x5A flips bits in a byte 20 from the end, inside archive 2's solid block; list
    // reads no data and still succeeds, while test fails naming archive 2.
    solid[solid.size() - 20] = static_cast<char>(solid[solid.size() - 20] ^ 0x5A);
    Write("bad-solid", solid);
    for (const char* command : {"test", "list"}) {
        const auto r = Run({command, P("bad-solid")});
        if (std::string(command) == "list") {
            EXPECT_EQ(r.first, 0) << "listing reads no data: " << r.second;
            continue;
        }
        EXPECT_EQ(r.first, 1) << r.second;
        EXPECT_NE(r.second.find("(archive 2): "), std::string::npos) << r.second;
    }

    // With -m lh5 each payload file is compressed on its own, so damage stays within a single
    // entry, here readme.txt.
    ASSERT_EQ(Run({"package", "-q", "-m", "lh5", "-o", P("pkg"), "--launcher", P("launcher"), "--installer",
                   P("installer"), "-C", P("payload"), "."})
                  .first,
              0);
    std::string bytes = Read("pkg");
    // The last entry is readme.txt, stored: its last byte changes.
    bytes.back() = static_cast<char>(bytes.back() ^ 0x5A);
    Write("bad", bytes);
    for (const std::vector<std::string>& args :
         {std::vector<std::string> {"test", P("bad")}, std::vector<std::string> {"info", "--test", P("bad")}}) {
        const auto r = Run(args);
        EXPECT_EQ(r.first, 1) << r.second;
        EXPECT_NE(r.second.find("(archive 2): readme.txt: Bad checksum"), std::string::npos) << r.second;
    }
    // Cut short: the layout no longer fits the file.
    Write("cut", bytes.substr(0, bytes.size() - 3));
    const auto r = Run({"list", P("cut")});
    EXPECT_EQ(r.first, 1);
    EXPECT_NE(r.second.find("cut short"), std::string::npos) << r.second;
}

// What a signer does to a package (tests/support/PeImage.h): every reader
// takes the signed package as it took the unsigned one, and info shows the
// signature. Other bytes behind archive 2 are refused.
TEST_F(PackageCommands, SignedPackagesReadBack)
{
    ASSERT_EQ(Package("pkg"), 0);
    const std::string unsignedBytes = Read("pkg");
    std::vector<uint8_t> bytes(unsignedBytes.begin(), unsignedBytes.end());
    // The certificate starts at an 8-byte boundary: (8 - size % 8) % 8 pads a 1003-byte package
    // with 5 bytes and an aligned one with none.
    AppendSignature(bytes, (8 - bytes.size() % 8) % 8, CertificateEntry(1000));
    Write("signed", std::string(bytes.begin(), bytes.end()));
    // The same number of zero bytes appended with no security directory naming them: every reader
    // refuses the bytes after archive 2.
    Write("trailing", unsignedBytes + std::string(CertificateEntry(1000).size(), '\0'));

    auto r = Run({"info", P("pkg")});
    EXPECT_NE(r.second.find("\n  signature: none\n"), std::string::npos) << r.second;
    r = Run({"info", "--test", P("signed")});
    EXPECT_EQ(r.first, 0) << r.second;
    EXPECT_NE(r.second.find("\n  signature: Authenticode, 1000 bytes (not verified here)\n"), std::string::npos)
        << r.second;
    EXPECT_NE(r.second.find("4 entries OK"), std::string::npos) << r.second;
    r = Run({"list", P("signed")});
    EXPECT_EQ(r.first, 0) << r.second;
    EXPECT_NE(r.second.find("data\\values.txt"), std::string::npos) << r.second;
    r = Run({"test", P("signed")});
    EXPECT_EQ(r.first, 0) << r.second;
    r = Run({"extract", "-q", "-C", P("out"), P("signed")});
    EXPECT_EQ(r.first, 0) << r.second;
    EXPECT_EQ(Read("out/data/values.txt"), std::string(5000, 'v'));

    for (const char* command : {"info", "list", "test"}) {
        SCOPED_TRACE(command);
        r = Run({command, P("trailing")});
        EXPECT_EQ(r.first, 1) << r.second;
        EXPECT_NE(r.second.find("1000 bytes behind archive 2 that no signature claims"), std::string::npos) << r.second;
    }
}

TEST_F(PackageCommands, SameInputsGiveTheSamePackage)
{
    TZkiEnvironment env;
    // A fixed SourceDateEpoch; the second build moves readme.txt's modification time 3 hours ahead
    // and uses three jobs, so neither file times nor the job count may change the bytes.
    env.SourceDateEpoch = "1234567890";
    std::vector<std::string> args = {
        "zki",         "package",      "-q",     "-o",   P("a.exe"), "--launcher", P("launcher"),
        "--installer", P("installer"), "--name", "Same", "-C",       P("payload"), "."};
    std::ostringstream sink;
    ASSERT_EQ(RunZki(args, sink, sink, env), 0) << sink.str();
    fs::last_write_time(Root() / "payload" / "readme.txt", fs::file_time_type::clock::now() + std::chrono::hours(3));
    args[4] = P("b.exe");
    // -j 3 goes before the final ".".
    args.insert(args.end() - 1, {"-j", "3"});
    ASSERT_EQ(RunZki(args, sink, sink, env), 0) << sink.str();
    // EXPECT_TRUE on == compares the two whole files without printing their bytes when they
    // differ.
    EXPECT_TRUE(Read("a.exe") == Read("b.exe"));
}

}  // namespace

namespace {

// A sign command: a shell script that records the file it is given and
// marks it: "SIGNED" appended to the stand-in installer, written over the
// start of the package's code section (the bytes a signer appends must be a
// certificate table, which SignedPackagesReadBack covers).
class PackageSignCommand : public PackageCommands {
protected:
    void SetUp() override
    {
        PackageCommands::SetUp();
        // The script appends its first argument to signed.txt beside itself; a file starting with
        // "MZ" gets "SIGNED" written over offset 1024 without truncating, and any other file gets
        // "SIGNED" appended.
        Write("sign.sh", "#!/bin/sh\n"
                         "printf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/signed.txt\"\n"
                         "if [ \"$(head -c 2 \"$1\")\" = MZ ]; then\n"
                         "  printf 'SIGNED' | dd of=\"$1\" bs=1 seek=1024 conv=notrunc 2>/dev/null\n"
                         "else\n"
                         "  printf 'SIGNED' >> \"$1\"\n"
                         "fi\n");
        // Writes a line to each stream and exits with 7, so a failure message can be checked for
        // both outputs and the exit code.
        Write("fail.sh", "#!/bin/sh\necho \"to stdout\"\necho \"to stderr: no key\" >&2\nexit 7\n");
    }
    std::pair<int, std::string> PackageSigned(const std::string& command)
    {
        return Run({"package", "-o", P("out/setup.exe"), "--launcher", P("launcher"), "--installer", P("installer"),
                    "--sign-command", command, "-C", P("payload"), "."});
    }
    // The files of out/, but the package.
    std::vector<std::string> OtherFilesOfOut() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Root() / "out"))
            if (entry.path().filename() != "setup.exe") names.push_back(entry.path().filename().string());
        return names;
    }
};

// The installer is signed in a copy before it goes into archive 1, then the
// finished package, in that order, each under a temporary name beside the
// output; only the signed bytes reach the output, and no copy stays.
TEST_F(PackageSignCommand, SignsTheInstallerThenThePackage)
{
    fs::create_directories(Root() / "out");
    // {file} in the command is replaced by the path of the file to sign.
    const auto r = PackageSigned("sh " + P("sign.sh") + " {file}");
    ASSERT_EQ(r.first, 0) << r.second;
    std::istringstream lines(Read("signed.txt"));
    std::vector<std::string> files;
    for (std::string line; std::getline(lines, line);) files.push_back(line);
    // Exactly two calls: the installer's copy first, then the package.
    ASSERT_EQ(files.size(), 2u) << Read("signed.txt");
    // Both signed files sit in out/, beside the output, rather than in a temporary folder
    // elsewhere.
    EXPECT_EQ(fs::path(files[0]).parent_path(), Root() / "out");
    EXPECT_NE(fs::path(files[0]).filename().string().find("installer"), std::string::npos) << files[0];
    EXPECT_EQ(fs::path(files[1]).parent_path(), Root() / "out");
    EXPECT_NE(fs::path(files[1]).filename().string().find("setup.exe"), std::string::npos) << files[1];
    EXPECT_EQ(OtherFilesOfOut(), std::vector<std::string> {}) << "no temporary file stays";

    const std::vector<uint8_t> installer = Archive1Entry(P("out/setup.exe"), kInstallerEntryName);
    // The installer text does not start with "MZ", so the signed copy in archive 1 is its bytes
    // followed by "SIGNED".
    EXPECT_EQ(std::string(installer.begin(), installer.end()), Read("installer") + "SIGNED");
    // The package begins with the launcher image, so its signing wrote "SIGNED" at offset 1024,
    // and the package must still pass test.
    EXPECT_EQ(Read("out/setup.exe").substr(1024, 6), "SIGNED");
    EXPECT_EQ(Run({"test", P("out/setup.exe")}).first, 0);
}

// A failing command fails the build naming its exit code and showing what
// it wrote; nothing is written, not even a temporary file.
TEST_F(PackageSignCommand, AFailingCommandWritesNoPackage)
{
    fs::create_directories(Root() / "out");
    // This signer succeeds on the installer's copy, leaving it as it is, and fails only when the
    // path contains setup.exe, that is on the package.
    Write("sign-package-only.sh",
          "#!/bin/sh\ncase \"$1\" in *setup.exe*) echo \"no timestamp server\"; exit 5;; esac\n");
    const struct {
        const char* Name;
        std::string Command;
        std::string Message;
    } cases[] = {
        {"exit 7", "sh " + P("fail.sh") + " {file}",
         "--sign-command failed with exit code 7 on the installer program (" + P("installer") + "): sh " +
             P("fail.sh") + " '"},
        {"its output, both streams, as written", "sh " + P("fail.sh") + " {file}", "to stdout\nto stderr: no key\n"},
        {"on the package", "sh " + P("sign-package-only.sh") + " {file}",
         "failed with exit code 5 on the package: sh " + P("sign-package-only.sh") + " '"},
        {"a command that is not there", P("no-such-signer") + " {file}", "failed with exit code 127"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto r = PackageSigned(c.Command);
        EXPECT_EQ(r.first, 1) << r.second;
        EXPECT_NE(r.second.find(c.Message), std::string::npos) << r.second;
        EXPECT_FALSE(fs::exists(Root() / "out" / "setup.exe"));
        EXPECT_EQ(OtherFilesOfOut(), std::vector<std::string> {});
    }
}

// A path with a space and a quote reaches the command as one word.
TEST_F(PackageSignCommand, TheFileIsOneWordOfTheCommand)
{
    // A folder name with a quote and a space, and an output name with a space: "SIGNED" at offset
    // 1024 shows that the path reached sign.sh whole as $1.
    fs::create_directories(Root() / "it's out");
    const auto r = Run({"package", "-q", "-o", P("it's out/my setup.exe"), "--launcher", P("launcher"), "--installer",
                        P("installer"), "--sign-command", "sh " + P("sign.sh") + " {file}", "-C", P("payload"), "."});
    ASSERT_EQ(r.first, 0) << r.second;
    EXPECT_EQ(Read("it's out/my setup.exe").substr(1024, 6), "SIGNED");
}

// Without {file} the command could sign nothing: a usage error before any
// work, on the command line and in a package file.
TEST_F(PackageSignCommand, ACommandWithoutTheFileIsRefused)
{
    // "signtool sign file" holds no {file} placeholder, so it is refused with exit code 2 and no
    // package.
    auto r = Run({"package", "-o", P("setup.exe"), "--launcher", P("launcher"), "--installer", P("installer"),
                  "--sign-command", "signtool sign file", "-C", P("payload"), "."});
    EXPECT_EQ(r.first, 2) << r.second;
    EXPECT_NE(r.second.find("--sign-command: the command has no {file}"), std::string::npos) << r.second;
    Write("zki.toml", "output = \"setup.exe\"\nsign-command = \"signtool sign\"\nfiles = [\"payload\"]\n");
    r = Run({"package", "--config", P("zki.toml"), "--launcher", P("launcher"), "--installer", P("installer")});
    EXPECT_EQ(r.first, 2) << r.second;
    EXPECT_NE(r.second.find(P("zki.toml") + ":2: \"sign-command\" must be a command holding {file}"), std::string::npos)
        << r.second;
    EXPECT_FALSE(fs::exists(Root() / "setup.exe"));
}

// zki list of a solid LZMA payload: each file shows its own size and its
// block, each block a line of its own whose stored size is its records and
// stream; together the blocks hold all of the archive's data.
class PackageListing : public PackageCommands {
protected:
    // The payload's files and their sizes: 23 KB in blocks of at most 8 KiB.
    std::map<std::string, int64_t> MakePayload()
    {
        // Sizes are keyed by the names the listing shows, with backslashes; readme.txt is "read
        // me\n", 8 bytes.
        std::map<std::string, int64_t> sizes = {{"readme.txt", 8}, {"data\\values.txt", 5000}};
        for (int i = 0; i < 6; ++i) {
            // Files of 3000, 3007 and so on to 3035 bytes, each of one letter.
            Write("payload/more/m" + std::to_string(i) + ".txt", std::string(3000 + 7 * i, 'a' + i));
            sizes["more\\m" + std::to_string(i) + ".txt"] = 3000 + 7 * i;
        }
        // An empty file, which the listing shows outside the blocks.
        Write("payload/empty.txt", "");
        sizes["empty.txt"] = 0;
        return sizes;
    }

    // The entries of archive 2 as the component reads them.
    TArchiveScan ScanPayload(const std::string& package) const
    {
        TFileStream file(P(package), TFileMode::OpenReadShared);
        const TPackageLayout layout = ReadPackageLayout(file);
        TStreamWindow archive2(file, layout.Archive2Offset, layout.Archive2Size);
        // Archive 2 of these packages is solid LZMA, so it is scanned with the solid reader.
        TZKInstCompress component = SolidLzmaReader();
        return ScanArchive(component, archive2);
    }
};

TEST_F(PackageListing, SolidFilesShowTheirSizeAndBlockAndBlocksTheirStoredSize)
{
    const std::map<std::string, int64_t> sizes = MakePayload();
    ASSERT_EQ(Package("blocks", "launcher", {"--solid-block", "8192"}), 0);
    const auto r = Run({"list", "--payload", P("blocks")});
    ASSERT_EQ(r.first, 0) << r.second;

    // Keyed by block number: the files' total size, the block's stored size, the file count found
    // from file lines and the count each Block line states.
    std::map<int, int64_t> filesSizeOfBlock, storedOfBlock, filesOfBlock, listedFilesOfBlock;
    std::istringstream lines(r.second);
    int64_t totalStored = -1;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string method, word;
        int64_t size = 0;
        // Only lines starting with a word and a number are parsed; headings and other text are
        // skipped.
        if (!(fields >> method >> size)) continue;
        if (method == "LZMA") {
            // "LZMA  SIZE  block N  CHECKSUM DATE TIME KEY NAME"
            int block = 0;
            ASSERT_TRUE(fields >> word >> block && word == "block") << line;
            // The name is everything after the line's last double space.
            const std::string name = line.substr(line.rfind("  ") + 2);
            ASSERT_EQ(sizes.count(name), 1u) << line;
            EXPECT_EQ(size, sizes.at(name)) << line;
            filesSizeOfBlock[block] += size;
            ++filesOfBlock[block];
        } else if (method == "Block") {
            // "Block  SIZE  STORED  RATIO  block N, K files"
            int64_t stored = 0;
            std::string ratio, number;
            int files = 0;
            // In "block N, K files" the number reads as "N," and stoi stops at the comma.
            ASSERT_TRUE(fields >> stored >> ratio >> word >> number >> files) << line;
            const int block = std::stoi(number);
            EXPECT_EQ(storedOfBlock.count(block), 0u) << "block " << block << " listed twice";
            // Each Block line comes after its files' lines, and its size is the sum of their
            // sizes.
            EXPECT_EQ(size, filesSizeOfBlock[block]) << line;
            EXPECT_EQ(files, filesOfBlock[block]) << line;
            storedOfBlock[block] = stored;
            listedFilesOfBlock[block] = files;
        } else if (method == "Total") {
            fields >> totalStored;
        }
    }
    // At least two blocks: the payload does not fit in one 8192-byte block.
    EXPECT_GE(storedOfBlock.size(), 2u) << r.second;
    EXPECT_EQ(filesOfBlock, listedFilesOfBlock) << "every file's block has a line of its own:\n" << r.second;

    int64_t archiveData = 0;
    // The compressed sizes of archive 2's entries add up to all of its data; the blocks' stored
    // sizes and the Total line must both equal that sum.
    for (const TEntryInfo& entry : ScanPayload("blocks").Entries) archiveData += entry.Header.CompressedSize;
    int64_t blocksStored = 0;
    for (const auto& [block, stored] : storedOfBlock) blocksStored += stored;
    EXPECT_EQ(blocksStored, archiveData) << r.second;
    EXPECT_EQ(totalStored, archiveData) << r.second;
    // Nine entries: readme, values, the six more files and the empty file.
    EXPECT_NE(r.second.find("9 entries, " + std::to_string(storedOfBlock.size()) + " solid blocks\n"),
              std::string::npos)
        << r.second;
    // The empty file is stored outside the blocks, as before.
    EXPECT_NE(r.second.find("  NON             0          0    -    "), std::string::npos) << r.second;

    const auto verbose = Run({"list", "-v", "--payload", P("blocks")});
    // -v adds details for each block: its file count, its LZMA stream and the dictionary.
    EXPECT_NE(verbose.second.find(", 1 file; LZMA stream of "), std::string::npos) << verbose.second;
    EXPECT_NE(verbose.second.find(", dictionary "), std::string::npos) << verbose.second;
}

// A file whose record does not read cannot be charged to a block: the
// listing says so for that file and fails, naming it.
TEST_F(PackageListing, AFileWhoseRecordDoesNotReadIsReported)
{
    MakePayload();
    ASSERT_EQ(Package("blocks", "launcher", {"--solid-block", "8192"}), 0);
    const TArchiveScan scan = ScanPayload("blocks");
    // The first entry whose stored size is 9 is the one to damage.
    const auto member = std::find_if(scan.Entries.begin(), scan.Entries.end(),
                                     [](const TEntryInfo& entry) { return entry.Header.CompressedSize == 9; });
    ASSERT_NE(member, scan.Entries.end());
    std::string bytes = Read("blocks");
    TFileStream file(P("blocks"), TFileMode::OpenReadShared);
    const int64_t archive2 = ReadPackageLayout(file).Archive2Offset;
    // Archive 2's offset plus the entry's DataOffset gives the file offset of its record's first
    // byte, which becomes 7.
    bytes[static_cast<size_t>(archive2 + member->DataOffset)] = 7;  // a record kind no writer uses
    Write("bad-record", bytes);
    const auto r = Run({"list", P("bad-record")});
    EXPECT_EQ(r.first, 1) << r.second;
    // The damaged file lists with "block ?" in place of its block number.
    EXPECT_NE(r.second.find("    block ?         "), std::string::npos) << r.second;
    EXPECT_NE(r.second.find("(archive 2): " + member->Name + ": a solid block file's record does not read"),
              std::string::npos)
        << r.second;
}

// Plain zki list shows both archives of a package; --installer and
// --payload one each, and say how to see the other.
TEST_F(PackageListing, EachArchiveOfAPackageCanBeListedAlone)
{
    ASSERT_EQ(Package("pkg"), 0);
    // A plain archive, not a package, for the cases where --installer has no archive 1 to list.
    ASSERT_EQ(Run({"create", "-q", P("plain.zki"), "-C", P("payload"), "readme.txt"}).first, 0);
    struct TCase {
        std::vector<std::string> Args;
        int Exit;
        std::vector<std::string> Shown, NotShown;
    };
    // Listing both archives shows no "zki list --" hint; listing one adds a line naming the option
    // that shows the other.
    const std::vector<TCase> cases = {
        {{"list", P("pkg")},
         0,
         {"(archive 1, the installer, ", "Installer\\VXInstall.exe", "(archive 2, the payload, ", "data\\values.txt"},
         {"zki list --"}},
        {{"list", "--installer", P("pkg")},
         0,
         {"(archive 1, the installer, ", "  Installer\\VXInstall.exe\n", "  Installer\\manifest.ini\n",
          "(the payload, archive 2: zki list --payload " + P("pkg") + ")\n"},
         {"archive 2,", "readme.txt"}},
        {{"list", "--payload", P("pkg")},
         0,
         {"(archive 2, the payload, ", "data\\values.txt", "(the installer, archive 1: zki list --installer "},
         {"archive 1,", "VXInstall.exe"}},
        {{"list", "--payload", P("plain.zki")}, 0, {"readme.txt"}, {"zki list --"}},
        {{"list", "--installer", P("plain.zki")}, 2, {"--installer lists archive 1 of a package"}, {"readme.txt"}},
        {{"list", "--installer", "--payload", P("pkg")}, 2, {"--installer excludes --payload"}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args[1]);
        const auto r = Run(c.Args);
        EXPECT_EQ(r.first, c.Exit) << r.second;
        for (const std::string& text : c.Shown) EXPECT_NE(r.second.find(text), std::string::npos) << text << r.second;
        for (const std::string& text : c.NotShown)
            EXPECT_EQ(r.second.find(text), std::string::npos) << text << r.second;
    }
}

// zki info shows every field of the manifest, and what the launcher's
// resources say, each under its label.
TEST_F(PackageCommands, InfoShowsEveryManifestField)
{
    // An icon file holding two images, 16x16 and 256x256, which info counts.
    const std::vector<uint8_t> icon = IconFileOf({BitmapIcon(16, 0x11), PngIcon(256)});
    Write("app.ico", std::string(icon.begin(), icon.end()));
    // The licence starts with a UTF-8 byte order mark; info reports 16 bytes, the length of "You
    // may use it.\n" without those 3 leading bytes.
    Write("licence.txt", "\xEF\xBB\xBFYou may use it.\n");
    const auto r0 = Run({"package",
                         "-q",
                         "-o",
                         P("full"),
                         "--launcher",
                         P("launcher"),
                         "--installer",
                         P("installer"),
                         "--name",
                         "Demo App",
                         "--id",
                         "org.demo",
                         "--target",
                         "$HOME/demo",
                         "--privileges",
                         "user",
                         "--version",
                         "2.5",
                         "--company",
                         "Demo Ltd",
                         "--product",
                         "Demo Product",
                         "--description",
                         "Demo setup",
                         "--copyright",
                         "(c) Demo",
                         "--icon",
                         P("app.ico"),
                         "--license",
                         P("licence.txt"),
                         "--shortcut",
                         "Demo=readme.txt|--show",
                         "--shortcut",
                         "Values=data\\values.txt",
                         "--desktop-shortcut",
                         "Demo=readme.txt",
                         "--add-to-path",
                         "data",
                         "--run",
                         "readme.txt",
                         "-C",
                         P("payload"),
                         "."});
    ASSERT_EQ(r0.first, 0) << r0.second;
    const auto r = Run({"info", P("full")});
    EXPECT_EQ(r.first, 0) << r.second;
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"name", "\"Demo App\""},
        {"id", "\"org.demo\""},
        {"version", "\"2.5\""},
        {"publisher", "\"Demo Ltd\""},
        {"description", "\"Demo setup\""},
        {"privileges", "user"},
        {"target", "\"$HOME/demo\""},
        {"licence", "Installer\\license.txt, 16 bytes"},
        {"shortcut", "\"Demo\": readme.txt, arguments \"--show\""},
        {"shortcut", "\"Values\": data\\values.txt"},
        {"desktop shortcut", "\"Demo\": readme.txt"},
        {"PATH entry", "data"},
        {"run", "readme.txt"},
        {"icon", "2 images: 16x16, 256x256"},
        {"ProductName", "\"Demo Product\""},
        {"CompanyName", "\"Demo Ltd\""},
        {"FileDescription", "\"Demo setup\""},
        {"LegalCopyright", "\"(c) Demo\""},
        {"FileVersion", "\"2.5.0.0\""},
        {"execution level", "asInvoker"},
    };
    for (const auto& [label, value] : lines) {
        // Each label starts after two spaces and is padded to 19 columns, so "name" is followed by
        // 15 spaces before its value.
        const std::string line = "\n  " + label + std::string(19 - label.size(), ' ') + value + "\n";
        EXPECT_NE(r.second.find(line), std::string::npos) << line << r.second;
    }
    // The description is the listings' too, which the manifest carries from version 8.
    EXPECT_NE(r.second.find("installer manifest (Installer\\manifest.ini, format version 8):\n"), std::string::npos)
        << r.second;

    // Left out, the optional fields say so.
    ASSERT_EQ(Package("bare"), 0);
    const auto bare = Run({"info", P("bare")});
    // Each optional field left out shows "none".
    for (const char* label : {"version", "publisher", "licence", "shortcut", "desktop shortcut", "PATH entry", "run"}) {
        const std::string line = "\n  " + std::string(label) + std::string(19 - std::strlen(label), ' ') + "none\n";
        EXPECT_NE(bare.second.find(line), std::string::npos) << line << bare.second;
    }
    // Without --id the id is the name, marked "(the name)".
    EXPECT_NE(bare.second.find("\n  id                 \"Demo App\" (the name)\n"), std::string::npos) << bare.second;
}

// The images go into archive 1 under the names the manifest gives them,
// the welcome page is asked for there; a package without them has a
// manifest without their keys, as before they existed.
TEST_F(PackageCommands, PageImagesAreCarriedInArchive1)
{
    Write("side.png", BytesOfHex(kSmallPngHex));
    Write("top.bmp", BytesOfHex(kSmallBmpHex));
    ASSERT_EQ(
        Package("pictures", "launcher", {"--side-image", P("side.png"), "--header-image", P("top.bmp"), "--welcome"}),
        0);
    const std::vector<uint8_t> manifestBytes = Archive1Entry(P("pictures"), kManifestEntryName);
    const TManifest manifest = ParseManifest(std::string(manifestBytes.begin(), manifestBytes.end()));
    // The images get fixed names in archive 1, each keeping its source's extension.
    EXPECT_EQ(manifest.SideImage, "Installer\\side-image.png");
    EXPECT_EQ(manifest.HeaderImage, "Installer\\header-image.bmp");
    EXPECT_TRUE(manifest.Welcome);
    const std::vector<uint8_t> side = Archive1Entry(P("pictures"), manifest.SideImage);
    const std::vector<uint8_t> header = Archive1Entry(P("pictures"), manifest.HeaderImage);
    EXPECT_EQ(std::string(side.begin(), side.end()), BytesOfHex(kSmallPngHex));
    EXPECT_EQ(std::string(header.begin(), header.end()), BytesOfHex(kSmallBmpHex));
    const auto info = Run({"info", "--test", P("pictures")});
    EXPECT_EQ(info.first, 0) << info.second;
    EXPECT_NE(info.second.find("\n  side image         Installer\\side-image.png\n"), std::string::npos) << info.second;
    EXPECT_NE(info.second.find("\n  welcome page       yes\n"), std::string::npos) << info.second;
    EXPECT_EQ(info.second.find("not read by this zki"), std::string::npos) << info.second;

    // The package file's keys do the same.
    Write("zki.toml", "side-image = 'side.png'\nheader-image = 'top.bmp'\nwelcome = true\n");
    ASSERT_EQ(Package("from-file", "launcher", {"--config", P("zki.toml")}), 0);
    // The package file's keys give a manifest byte for byte the same as the options do.
    EXPECT_EQ(Archive1Entry(P("from-file"), kManifestEntryName), manifestBytes);

    ASSERT_EQ(Package("plain"), 0);
    const std::vector<uint8_t> plain = Archive1Entry(P("plain"), kManifestEntryName);
    const std::string plainText(plain.begin(), plain.end());
    // Without images or the welcome page, none of the three keys appears in the manifest.
    for (const char* key : {"SideImage", "HeaderImage", "Welcome"})
        EXPECT_EQ(plainText.find(key), std::string::npos) << plainText;
}

// An image that is missing, a folder or no image the installer can show is
// refused before any work, naming the option (or key) and the file.
TEST_F(PackageCommands, PageImagesAreCheckedBeforeAnyWork)
{
    Write("notes.txt", "not a picture\n");
    // Only the first 20 bytes of a PNG, which end inside its header.
    Write("cut.png", BytesOfHex(kSmallPngHex).substr(0, 20));
    std::string huge = BytesOfHex(kSmallBmpHex);
    // Bytes 22 and 23 become 0x00 and 0x10, a height of 0x1000 = 4096 rows, over the 2048 allowed.
    huge[22] = 0x00, huge[23] = 0x10;  // 4096 rows
    Write("huge.bmp", huge);
    Write("package.toml", "header-image = 'notes.txt'\n");
    const struct {
        std::vector<std::string> Options;
        std::string Message;
    } cases[] = {
        {{"--side-image", P("missing.png")}, "zki: --side-image " + P("missing.png") + ": no such file\n"},
        {{"--header-image", P("payload")}, "zki: --header-image " + P("payload") + ": a folder, not a file\n"},
        {{"--side-image", P("notes.txt")}, "zki: --side-image " + P("notes.txt") + ": not a PNG or BMP image\n"},
        {{"--header-image", P("cut.png")},
         "zki: --header-image " + P("cut.png") + ": the PNG file ends inside its header\n"},
        {{"--side-image", P("huge.bmp")},
         "zki: --side-image " + P("huge.bmp") +
             ": the image is 3 x 4096 pixels; neither side may be longer than "
             "2048\n"},
        {{"--config", P("package.toml")},
         "zki: \"header-image\" in " + P("package.toml") + ": " + P("notes.txt") + ": not a PNG or BMP image\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Options));
        std::vector<std::string> args {"package",    "-q",          "-o",          P("new/out.exe"),
                                       "--launcher", P("launcher"), "--installer", P("installer")};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        args.insert(args.end(), {"-C", P("payload"), "."});
        const auto [code, output] = Run(args);
        EXPECT_EQ(code, 1);
        // The whole output is that single message; nothing else is printed before the refusal.
        EXPECT_EQ(output, c.Message);
        EXPECT_FALSE(fs::exists(Root() / "new"));
    }
}

}  // namespace

namespace {

// The package file's items besides files: each table reaches the manifest
// as written (the files it names as archive 2 holds them), zki info
// lists it, and a file an item names must be one of the payload.
class PackageItems : public PackageCommands {
protected:
    void SetUp() override
    {
        PackageCommands::SetUp();
        // Two payload files that the tables name, in their own case, so lookups ignore case but
        // the manifest keeps the payload's spelling.
        Write("payload/bin/Hello.exe", "hello program");
        Write("payload/redist/vc_redist.x64.exe", "redistributable");
    }

    // Packages with zki.toml holding tables, or returns the message of the refusal.
    std::pair<int, std::string> PackageWith(const std::string& tables, const std::string& output = "items")
    {
        // The keys of the top level come before the first table.
        Write("zki.toml", tables + "[[tasks]]\nname = 'assoc'\n[[components]]\nname = 'core'\nfiles = ['bin']\n");
        std::vector<std::string> args {
            "package",     "-q",           "-o",     P(output),    "--launcher", P("launcher"),
            "--installer", P("installer"), "--name", "Demo App",   "--target",   "$HOME/demo",
            "--config",    P("zki.toml"),  "-C",     P("payload"), "."};
        return Run(args);
    }

    TManifest ManifestOf(const std::string& output) const
    {
        const std::vector<uint8_t> bytes = Archive1Entry(P(output), kManifestEntryName);
        return ParseManifest(std::string(bytes.begin(), bytes.end()));
    }
};

TEST_F(PackageItems, EachTableReachesTheManifestAndInfo)
{
    struct TCase {
        std::string Tables;
        std::function<void(const TManifest&)> Check;
        std::string InfoLine;  // the line zki info shows for it
    };
    const TCase cases[] = {
        {"[[registry]]\nkey = 'Software\\Demo'\nname = 'InstallDir'\nvalue = '{app}'\ntask = 'assoc'\n",
         [](const TManifest& m) {
             // The default root Auto prints as HKA in info, and a value with no type is a string.
             EXPECT_EQ(m.Registry, (std::vector<TRegistrySpec> {{TRegistryRoot::Auto,
                                                                 "Software\\Demo",
                                                                 "InstallDir",
                                                                 TRegistryType::String,
                                                                 "{app}",
                                                                 {},
                                                                 false,
                                                                 {},
                                                                 {"assoc", ""}}}));
         },
         "  registry value     HKA\\Software\\Demo, \"InstallDir\" = string \"{app}\" (with task assoc)\n"},
        {"[[associations]]\nextension = '.demo'\nprog-id = 'Demo.File'\nfile = 'bin/Hello.exe'\n"
         "arguments = '\"%1\"'\nicon = 'bin/hello.EXE,1'\n",
         [](const TManifest& m) {
             // 'bin/Hello.exe' and 'bin/hello.EXE,1' become the payload's entry "bin\Hello.exe",
             // the icon keeping its ",1".
             EXPECT_EQ(m.Associations,
                       (std::vector<TAssociationSpec> {
                           {".demo", "Demo.File", "", "bin\\Hello.exe", "\"%1\"", "bin\\Hello.exe,1", {}}}));
         },
         "  file type          .demo as Demo.File: bin\\Hello.exe, arguments \"\"%1\"\", icon bin\\Hello.exe,1\n"},
        {"[[protocols]]\nscheme = 'demo'\ndescription = 'URL:Demo'\nfile = 'bin\\Hello.exe'\ncomponent = 'core'\n",
         [](const TManifest& m) {
             EXPECT_EQ(m.Protocols,
                       (std::vector<TProtocolSpec> {{"demo", "URL:Demo", "bin\\Hello.exe", "", "", {"", "core"}}}));
         },
         "  protocol           demo: \"URL:Demo\" bin\\Hello.exe (with component core)\n"},
        {"[[prerequisites]]\ndescription = 'Runtime'\nfile = 'REDIST/VC_redist.x64.exe'\nsuccess-codes = [0, 3010]\n"
         "skip-if = { registry = 'HKLM\\SOFTWARE\\Runtime', name = 'Installed' }\n",
         [](const TManifest& m) {
             ASSERT_EQ(m.Prerequisites.size(), 1u);
             // 'REDIST/VC_redist.x64.exe' matches regardless of case and is written as archive 2
             // spells the entry.
             EXPECT_EQ(m.Prerequisites[0].File, "redist\\vc_redist.x64.exe") << "the entry as archive 2 holds it";
             EXPECT_EQ(m.Prerequisites[0].SuccessCodes, (std::vector<uint32_t> {0, 3010}));
             EXPECT_EQ(m.Prerequisites[0].SkipIf,
                       (TRegistryProbe {TRegistryRoot::LocalMachine, "SOFTWARE\\Runtime", "Installed", {}}));
         },
         "  prerequisite       \"Runtime\": redist\\vc_redist.x64.exe, success codes 0,3010, skipped when "
         "HKLM\\SOFTWARE\\Runtime \"Installed\" is there\n"},
        {"[[actions]]\nfile = 'BIN/hello.exe'\narguments = '--setup {app}'\nwhen = 'before-uninstall'\n",
         [](const TManifest& m) {
             // 'BIN/hello.exe' becomes "bin\Hello.exe"; an action with no other settings runs
             // hidden with success code 0.
             EXPECT_EQ(m.Actions,
                       (std::vector<TActionSpec> {
                           {"bin\\Hello.exe", "--setup {app}", TActionTime::BeforeUninstall, {}, true, {}}}));
         },
         "  action             before uninstall: bin\\Hello.exe, arguments \"--setup {app}\", success codes 0, "
         "hidden\n"},
        {"[[environment]]\nname = 'DEMO_HOME'\nvalue = '{app}'\nmode = 'prepend'\n",
         [](const TManifest& m) {
             EXPECT_EQ(m.Environment,
                       (std::vector<TEnvironmentSpec> {{"DEMO_HOME", "{app}", TEnvironmentMode::Prepend, {}}}));
         },
         "  environment        DEMO_HOME prepended with \"{app}\"\n"},
        {"min-windows = '10.0'\nmax-windows = '10.0.22631'\n",
         [](const TManifest& m) {
             EXPECT_EQ(m.MinWindows, "10.0");
             EXPECT_EQ(m.MaxWindows, "10.0.22631");
         },
         "  Windows            10.0 to 10.0.22631\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Tables);
        const auto r = PackageWith(c.Tables);
        ASSERT_EQ(r.first, 0) << r.second;
        const std::vector<uint8_t> text = Archive1Entry(P("items"), kManifestEntryName);
        // These manifests carry "Version=7", while the one with a description in
        // InfoShowsEveryManifestField says format version 8.
        EXPECT_NE(std::string(text.begin(), text.end()).find("Version=7\r\n"), std::string::npos);
        c.Check(ManifestOf("items"));
        const auto info = Run({"info", P("items")});
        EXPECT_EQ(info.first, 0) << info.second;
        EXPECT_NE(info.second.find(c.InfoLine), std::string::npos) << info.second;
        // info understands every item written here: no line says it is not read by this zki.
        EXPECT_EQ(info.second.find("not read by this zki"), std::string::npos) << info.second;
    }
}

// What only the payload and the whole package can tell: a refusal before
// any package is written, naming the table and the item.
TEST_F(PackageItems, FilesAndConditionsAreCheckedAgainstThePackage)
{
    // Each refusal names the table, the package file, the item and the key at fault; names and
    // versions are checked against the payload, the tasks, the components and the privileges.
    const std::pair<std::string, std::string> cases[] = {
        {"[[associations]]\nextension = '.demo'\nprog-id = 'Demo.File'\nfile = 'bin\\other.exe'\n",
         "\"associations\" in " + P("zki.toml") + ", .demo: \"file\" bin\\other.exe is not a file of the payload"},
        {"[[associations]]\nextension = '.demo'\nprog-id = 'Demo.File'\nfile = 'bin\\Hello.exe'\nicon = 'demo.ico,0'\n",
         ".demo: \"icon\" demo.ico is not a file of the payload"},
        {"[[protocols]]\nscheme = 'demo'\nfile = 'bin'\n", "demo: \"file\" bin is not a file of the payload"},
        {"[[protocols]]\nscheme = 'demo'\nfile = 'bin\\Hello.exe'\nicon = 'x.ico'\n",
         "demo: \"icon\" x.ico is not a file of the payload"},
        {"[[prerequisites]]\nfile = 'redist\\missing.exe'\n",
         "redist\\missing.exe: \"file\" redist\\missing.exe is not a file of the payload"},
        {"[[actions]]\nfile = 'setup.exe'\n", "setup.exe: \"file\" setup.exe is not a file of the payload"},
        {"[[registry]]\nkey = 'Software\\Demo'\ntask = 'icons'\n",
         "Software\\Demo: the task \"icons\" is not one of \"tasks\""},
        {"[[environment]]\nname = 'DEMO'\nvalue = 'x'\ncomponent = 'docs'\n",
         "DEMO: the component \"docs\" is not one of \"components\""},
        {"min-windows = '10.0'\nmax-windows = '6.1'\n", "min-windows\" in " + P("zki.toml") + " 10.0 is newer than"},
        {"[[registry]]\nroot = 'HKLM'\nkey = 'Software\\Demo'\n",
         "Software\\Demo: root = \"HKLM\" needs privileges = \"admin\""},
    };
    for (const auto& [tables, message] : cases) {
        SCOPED_TRACE(tables);
        const auto r = PackageWith(tables, "refused");
        EXPECT_EQ(r.first, 2) << r.second;
        EXPECT_NE(r.second.find(message), std::string::npos) << r.second;
        // No output file, not even a partial one, is left after a refusal.
        EXPECT_FALSE(fs::exists(Root() / "refused"));
    }
}

}  // namespace
