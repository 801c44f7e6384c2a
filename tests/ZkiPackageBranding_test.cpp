// zki package's branding options: --icon puts every image of an .ico file
// into the package's launcher image as its main icon group, --version,
// --product, --company, --description and --copyright its version
// information, and --version and --company also go into the installer's
// manifest. Without them the launcher image is packaged as it is. A bad
// version or text is a usage error (exit 2); an icon file or a launcher
// image that cannot be used is a data error (exit 1) naming the file.
#include <gtest/gtest.h>

#include <sstream>

#include "instcompress/InstCompress.h"
#include "package/ArchiveOperations.h"
#include "package/ArchiveStreams.h"
#include "package/Branding.h"
#include "package/Manifest.h"
#include "package/PackageLayout.h"
#include "programs/zki/ZkiCommands.h"
#include "support/IconImages.h"
#include "support/PackageEntries.h"
#include "support/PeImage.h"
#include "support/ScratchDirectory.h"

using namespace zki;

namespace {

// Text and Bytes convert between a byte vector and a string byte for byte, with no encoding step.
// This lets the fixture's Write and Read, which take strings, carry binary images and icon files
// unchanged.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// What the launcher's application manifest says, shortened.
const std::string kLauncherManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n"
    "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security><requestedPrivileges>\r\n"
    "    <requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>\r\n"
    "  </requestedPrivileges></security></trustInfo>\r\n"
    "  <compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\"><application>"
    "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/></application></compatibility>\r\n"
    "</assembly>\r\n";

// A launcher image with its resource section last, holding the manifest.
std::vector<uint8_t> LauncherWithManifest()
{
    // The resource section is appended after the code and data sections. Its RVA is taken for
    // index sections.size(), the slot it is about to fill, so the hand-built resource data points
    // at the address it will really have.
    std::vector<TSyntheticSection> sections = SyntheticCodeAndData();
    const uint32_t rva = SyntheticSectionRva(sections, sections.size());
    THandResource manifest;
    manifest.Type = kResourceTypeManifest;
    manifest.Name = 1;
    manifest.Language = kLanguageEnglishUs;
    manifest.Data = Bytes(kLauncherManifest);
    sections.push_back({".rsrc", HandBuiltResourceSection({manifest}, rva), kSyntheticReadOnly});
    // After the push_back, sections.size() - 1 is the index of ".rsrc". The image is built with
    // that section named as its resource section, and it is the last one, which the packager
    // requires.
    return SyntheticSectionedImage(sections, static_cast<int>(sections.size() - 1));
}

// Each test gets a fresh scratch directory named with the given prefix, and every input and the
// output package live there.
class ZkiPackageBranding : public ::testing::Test, public TScratchDirectory {
protected:
    ZkiPackageBranding() : TScratchDirectory("zki-branding-") {}
    void SetUp() override
    {
        // "launcher" carries an asInvoker manifest, while "bare-launcher" has no resource section
        // at all. "installer" is 3000 filler bytes, not an image, so only tests that replace it
        // can check its resources. The icon file holds three images, two bitmaps and one PNG, so
        // order and count can be checked.
        Write("launcher", Text(LauncherWithManifest()));
        Write("bare-launcher", Text(SyntheticSectionedImage(SyntheticCodeAndData())));
        Write("installer", std::string(3000, 'i'));
        Write("payload/readme.txt", "read me\n");
        Write("app.ico", Text(IconFileOf({BitmapIcon(16, 1), BitmapIcon(32, 2), PngIcon(256)})));
    }

    // Returns the exit code with stdout and stderr joined, so a message can be looked for without
    // knowing which stream it went to.
    std::pair<int, std::string> Package(const std::vector<std::string>& options,
                                        const std::string& launcher = "launcher")
    {
        std::vector<std::string> args = {"zki",       "package",     "-q",           "-o", P("setup.exe"), "--launcher",
                                         P(launcher), "--installer", P("installer"), "-C", P("payload")};
        // Extra options go before the final ".", which stays the last argument and names what is
        // taken from the payload directory.
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(".");
        std::ostringstream out, err;
        const int code = RunZki(args, out, err, {});
        return {code, out.str() + err.str()};
    }

    // The package's launcher image: its first P bytes.
    std::vector<uint8_t> PackageImage()
    {
        // The layout read from the package gives PayloadOffset. Everything before it is the
        // launcher image as zki wrote it, branding included.
        const std::vector<uint8_t> package = Bytes(Read("setup.exe"));
        TMemoryStream stream(package);
        const TPackageLayout layout = ReadPackageLayout(stream);
        return std::vector<uint8_t>(package.begin(), package.begin() + layout.PayloadOffset);
    }

    // Reads the manifest entry out of archive 1 of the package and parses it, so tests see what
    // the installer will be told.
    TManifest PackageManifest() { return ParseManifest(Text(Archive1Entry(P("setup.exe"), kManifestEntryName))); }
};

// Returns the first resource whose type is the given number, skipping types given by name, or
// nullptr when there is none. A second resource of the same type is never looked at.
const TResource* FindResource(const TResourceList& list, uint16_t type)
{
    for (const TResource& r : list) {
        if (!r.Type.IsName() && r.Type.Number == type) return &r;
    }
    return nullptr;
}

TEST_F(ZkiPackageBranding, IconAndVersionGoIntoTheImageAndTheManifest)
{
    // The product name is UTF-8 for "Demo Édition". The literal is split after \x89 because 'd' is
    // a hex digit and would otherwise be swallowed into that escape.
    const auto [code, output] =
        Package({"--icon", P("app.ico"), "--version", "1.2", "--product",
                 "Demo \xc3\x89"
                 "dition",
                 "--company", "Example Ltd", "--description", "Demo setup", "--copyright", "(c) Example"});
    ASSERT_EQ(code, 0) << output;
    const TResourceList resources = ReadImageResources(PackageImage());
    const TResource* group = FindResource(resources, kResourceTypeGroupIcon);
    ASSERT_NE(group, nullptr);
    const std::vector<TIconImage> images = ReadIconFile(Bytes(Read("app.ico")), "app.ico");
    // The group's ids are matched to the icon file's images by position. Each id must name an icon
    // resource whose bytes equal the image at the same index, so both order and content are kept.
    const std::vector<uint16_t> ids = IconGroupIds(group->Data);
    ASSERT_EQ(ids.size(), images.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto icon = std::find_if(resources.begin(), resources.end(), [&](const TResource& r) {
            return r.Type == TResourceId::Of(kResourceTypeIcon) && r.Name == TResourceId::Of(ids[i]);
        });
        ASSERT_NE(icon, resources.end());
        EXPECT_EQ(icon->Data, images[i].Data);
    }
    const TResource* version = FindResource(resources, kResourceTypeVersion);
    ASSERT_NE(version, nullptr);
    const TVersionInfo info = ReadVersionInfo(version->Data);
    // "1.2" gives FileVersionMS = (1 << 16) | 2 = 0x00010002. The missing third and fourth parts
    // become 0, so FileVersionLS is 0.
    EXPECT_EQ(info.Fixed.FileVersionMS, 0x00010002u);
    EXPECT_EQ(info.Fixed.FileVersionLS, 0u);
    EXPECT_EQ(info.String(u"FileVersion"), u"1.2.0.0");
    EXPECT_EQ(info.String(u"ProductVersion"), u"1.2.0.0");
    EXPECT_EQ(info.String(u"ProductName"), u"Demo \u00c9dition");
    EXPECT_EQ(info.String(u"CompanyName"), u"Example Ltd");
    EXPECT_EQ(info.String(u"FileDescription"), u"Demo setup");
    EXPECT_EQ(info.String(u"LegalCopyright"), u"(c) Example");
    // OriginalFilename is taken from the output path's file name, not from the launcher's.
    EXPECT_EQ(info.String(u"OriginalFilename"), u"setup.exe");

    const TManifest manifest = PackageManifest();
    EXPECT_EQ(manifest.DisplayVersion, "1.2") << "the version as written; four numbers only in the resource";
    EXPECT_EQ(manifest.Publisher, "Example Ltd");
    std::ostringstream out, err;
    // zki test must still accept the package after its image was rewritten, so the payload offset
    // and archives stay consistent with the new size.
    EXPECT_EQ(RunZki({"zki", "test", "-q", P("setup.exe")}, out, err, {}), 0) << err.str();
}

// The installer program goes into archive 1 with the package's icon (the
// uninstaller made from it shows it in the list of installed programs);
// without an icon it goes in as it is.
TEST_F(ZkiPackageBranding, TheInstallerProgramCarriesThePackagesIcon)
{
    // The default filler installer is swapped for a real image with a manifest, so resources can
    // be read back out of archive 1.
    const std::vector<uint8_t> installer = LauncherWithManifest();
    Write("installer", Text(installer));
    const std::vector<TIconImage> images = ReadIconFile(Bytes(Read("app.ico")), "app.ico");
    for (const bool icon : {true, false}) {
        SCOPED_TRACE(icon ? "with --icon" : "without --icon");
        // The case without an icon still brands the version, which shows that version information
        // alone leaves the installer untouched.
        const auto [code, output] = Package(icon ? std::vector<std::string> {"--icon", P("app.ico")}
                                                 : std::vector<std::string> {"--version", "1.0"});
        ASSERT_EQ(code, 0) << output;
        const std::vector<uint8_t> packaged = Archive1Entry(P("setup.exe"), kInstallerEntryName);
        if (!icon) {
            EXPECT_EQ(packaged, installer);
            continue;
        }
        const TResourceList resources = ReadImageResources(packaged);
        const TResource* group = FindResource(resources, kResourceTypeGroupIcon);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(IconGroupIds(group->Data).size(), images.size());
        EXPECT_NE(FindResource(resources, kResourceTypeManifest), nullptr) << "the rest of its resources stay";
    }
}

// A user package of a launcher whose manifest says asInvoker already.
TEST_F(ZkiPackageBranding, WithoutBrandingTheImageIsPackagedAsItIs)
{
    // Nothing needs changing here: there is no icon or version text, and the launcher already asks
    // for asInvoker.
    const auto [code, output] = Package({"--privileges", "user"});
    ASSERT_EQ(code, 0) << output;
    const std::vector<uint8_t> launcher = Bytes(Read("launcher"));
    std::vector<uint8_t> image = PackageImage();
    // The sizes must match before the bytes are compared, since an added or rebuilt section would
    // change the length.
    ASSERT_EQ(image.size(), launcher.size());
    const std::string text = Text(image);
    // Packaging writes the 4 bytes after the 8-character marker "ZKI_SIZE". Setting them back to
    // 'X' leaves every other byte to be compared against the launcher file.
    const size_t marker = text.find("ZKI_SIZE");
    std::fill(image.begin() + static_cast<ptrdiff_t>(marker + 8), image.begin() + static_cast<ptrdiff_t>(marker + 12),
              'X');  // the payload offset back to "no payload"
    EXPECT_EQ(image, launcher);
    // Without --version or --company, the installer's manifest gets empty DisplayVersion and
    // Publisher.
    EXPECT_EQ(PackageManifest().DisplayVersion, "");
    EXPECT_EQ(PackageManifest().Publisher, "");
}

// The launcher's manifest asks Windows for the package's privileges, branded
// or not: an admin package starts elevated, and the installer it starts
// with it. The rest of the manifest stays; a launcher without one gets one.
TEST_F(ZkiPackageBranding, TheManifestAsksForThePackagesPrivileges)
{
    // Each case pairs options and a launcher file with the execution level the packaged manifest
    // must request. The level comes from --privileges, or from the target folder when that option
    // is absent.
    const struct {
        const char* Name;
        std::vector<std::string> Options;
        std::string Launcher;
        const char* Level;
    } cases[] = {
        {"user", {"--privileges", "user"}, "launcher", "asInvoker"},
        {"admin", {"--privileges", "admin"}, "launcher", "requireAdministrator"},
        {"admin, branded",
         {"--privileges", "admin", "--icon", P("app.ico"), "--version", "2"},
         "launcher",
         "requireAdministrator"},
        {"user, branded", {"--privileges", "user", "--version", "2"}, "launcher", "asInvoker"},
        {"admin by its target", {"--target", "%ProgramFiles%\\Demo"}, "launcher", "requireAdministrator"},
        {"user by its target", {"--target", "%LOCALAPPDATA%\\Demo"}, "launcher", "asInvoker"},
        // The install chooses its scope, and asks for rights only for all users.
        {"choose, its target for all users",
         {"--privileges", "choose", "--target", "%ProgramFiles%\\Demo", "--default-scope", "all"},
         "launcher",
         "asInvoker"},
        {"admin, no manifest in the launcher", {"--privileges", "admin"}, "bare-launcher", "requireAdministrator"},
        {"user, no manifest in the launcher", {"--privileges", "user"}, "bare-launcher", "asInvoker"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto [code, output] = Package(c.Options, c.Launcher);
        ASSERT_EQ(code, 0) << output;
        const TResourceList resources = ReadImageResources(PackageImage());
        const TResource* manifest = FindResource(resources, kResourceTypeManifest);
        ASSERT_NE(manifest, nullptr);
        // The rewritten manifest keeps resource name 1, the same name the launcher's own manifest
        // uses.
        EXPECT_EQ(manifest->Name, TResourceId::Of(1));
        const std::string text = Text(manifest->Data);
        EXPECT_NE(text.find("<requestedExecutionLevel level=\"" + std::string(c.Level) + "\" uiAccess=\"false\"/>"),
                  std::string::npos)
            << text;
        // The level was found above, so find equal to rfind means it occurs exactly once. The
        // level is replaced, not added beside the old one.
        EXPECT_EQ(text.find("requestedExecutionLevel"), text.rfind("requestedExecutionLevel")) << "once: " << text;
        // Only the launcher that had a manifest can keep its compatibility element. For
        // "bare-launcher" the manifest is made from scratch.
        if (c.Launcher == "launcher") {
            EXPECT_NE(text.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"), std::string::npos)
                << text;
        }
        std::ostringstream out, err;
        EXPECT_EQ(RunZki({"zki", "test", "-q", P("setup.exe")}, out, err, {}), 0) << err.str();
        // Removing the package keeps one case's output from being tested as the next one's.
        std::filesystem::remove(P("setup.exe"));
    }
}

TEST_F(ZkiPackageBranding, BadOptionsAndFilesAreRefusedNamingThem)
{
    // A six-byte icon file that the test expects zki to refuse as holding no image.
    Write("bad.ico", std::string("\0\0\1\0\0\0", 6));
    std::vector<TSyntheticSection> relocLast = SyntheticCodeAndData();
    // Here the resource section sits at index 2 with its RVA taken for that slot. A ".reloc"
    // section then follows it, so the resource section named as index 2 is not the image's last.
    relocLast.push_back({".rsrc", HandBuiltResourceSection({}, SyntheticSectionRva(relocLast, 2)), kSyntheticReadOnly});
    relocLast.push_back({".reloc", std::vector<uint8_t>(64, 0x42), kSyntheticReadOnly});
    Write("reloc-last", Text(SyntheticSectionedImage(relocLast, 2)));
    const struct {
        const char* Name;
        std::vector<std::string> Options;
        std::string Launcher;
        int Code;
        std::string Message;
    } cases[] = {
        {"five version parts",
         {"--version", "1.2.3.4.5"},
         "launcher",
         2,
         "--version: The version \"1.2.3.4.5\" has more than 4 parts"},
        {"a version part too large", {"--version", "1.70000"}, "launcher", 2, "has part 2 above 65535"},
        {"an over-long version text",
         {"--version", std::string(30, '1')},
         "launcher",
         2,
         "is longer than 65535.65535.65535.65535"},
        {"a line break in the company",
         {"--company", "Example\nLtd"},
         "launcher",
         2,
         "--company: the text holds a control character"},
        {"an over-long product name",
         {"--product", std::string(300, 'p')},
         "launcher",
         2,
         "--product: the text is 300 UTF-16 units long"},
        {"an icon file without images",
         {"--icon", P("bad.ico")},
         "launcher",
         1,
         P("bad.ico") + ": the icon file holds no image"},
        {"a missing icon file", {"--icon", P("none.ico")}, "launcher", 1, "none.ico"},
        {"a launcher whose resources are not last",
         {"--version", "1"},
         "reloc-last",
         1,
         P("reloc-last") + ": The launcher image's resource section \".rsrc\" is not its last section"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto [code, output] = Package(c.Options, c.Launcher);
        EXPECT_EQ(code, c.Code) << output;
        // The message is looked for anywhere in the joined stdout and stderr. Each data error
        // names the offending file by its path.
        EXPECT_NE(output.find(c.Message), std::string::npos) << output;
        // A refused option or file must leave no package behind. Because every case writes to the
        // same path, this is checked on each pass.
        EXPECT_FALSE(std::filesystem::exists(P("setup.exe"))) << "nothing written";
    }
}

}  // namespace
