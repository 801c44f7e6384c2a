// The files zki writes for package managers: the quoting of the
// publisher's texts (YAML, XML, PowerShell), the identifiers made from the
// name and the publisher, what winget's installer file says for each kind
// of privileges, and the refusals that name what a listing lacks. The
// e2e script store_manifests.sh reads the same files back with real
// parsers.
#include "programs/zki/StoreManifests.h"

#include <gtest/gtest.h>

#include <string>

#include "package/SetupCommandLine.h"
#include "programs/zki/StoreText.h"

using namespace zki;

namespace {

// The rows quote a scalar whenever a plain one would read differently: as a number, a boolean or
// null, with a leading indicator such as '-' or '*', a ": " or " #" inside, or a trailing colon or
// space. They also quote non-ASCII text. Inside quotes, backslash, double quote and control
// characters are escaped.
TEST(StoreText, YamlScalars)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Hello", "Hello"},                                          // plain
        {"Example Ltd", "Example Ltd"},                              // spaces inside stay plain
        {"/S", "/S"},                                                // a switch
        {"/D=<INSTALLPATH>", "/D=<INSTALLPATH>"},                    // '=' and '<' inside
        {"https://example.com/a-b_c", "https://example.com/a-b_c"},  // "://" is no key
        {"", "\"\""},                                                // empty
        {"1.2.0.0", "\"1.2.0.0\""},                                  // a version starts with a digit
        {"1.2", "\"1.2\""},                                          // would read as a float
        {"no", "\"no\""},                                            // would read as false
        {"On", "\"On\""},                                            // would read as true
        {"Null", "\"Null\""},                                        // would read as null
        {"Hello: World", "\"Hello: World\""},                        // a key inside
        {"Hello #1", "\"Hello #1\""},                                // a comment inside
        {"Hello:", "\"Hello:\""},                                    // a trailing colon
        {"Hello ", "\"Hello \""},                                    // a trailing space
        {"-Hello", "\"-Hello\""},                                    // a sequence's dash
        {"*ref", "\"*ref\""},                                        // an alias
        {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},            // quotes and backslashes escaped
        {"tab\there", "\"tab\\there\""},                             // control characters escaped
        {std::string("bell\x07", 5), "\"bell\\x07\""},               //
        {"Grüße", "\"Grüße\""},                                      // UTF-8 kept, quoted
        {"a\xE2\x80\xA8z", "\"a\\Lz\""},                             // U+2028, a line break to YAML
        {"a\xC2\x85z", "\"a\\Nz\""},                                 // U+0085
    };
    for (const auto& [text, yaml] : cases) EXPECT_EQ(YamlScalar(text), yaml) << text;
}

TEST(StoreText, XmlEscapes)
{
    // All five XML special characters become entities. A tab passes unchanged, but 0x01 throws
    // EStoreTextError, whose message carries the second argument so the offending field is named.
    EXPECT_EQ(XmlEscaped("Tom & Jerry's <\"Co\">", "the publisher"), "Tom &amp; Jerry&apos;s &lt;&quot;Co&quot;&gt;");
    EXPECT_EQ(XmlEscaped("line\tend", "x"), "line\tend");
    try {
        XmlEscaped(std::string("a\x01", 2), "the description");
        FAIL() << "no exception";
    } catch (const EStoreTextError& error) {
        EXPECT_NE(error.Message().find("the description"), std::string::npos) << error.Message();
    }
}

TEST(StoreText, PowerShellQuotes)
{
    // Single quotes stop any expansion of $ or backtick. An apostrophe is doubled, and the rows
    // double the typographic single quotes the same way but leave the typographic double quote
    // alone.
    const std::pair<std::string, std::string> cases[] = {
        {"Hello", "'Hello'"},
        {"O'Brien", "'O''Brien'"},
        {"$env:TEMP `n", "'$env:TEMP `n'"},  // no expansion in single quotes
        {"\xE2\x80\x98x\xE2\x80\x99", "'\xE2\x80\x98\xE2\x80\x98x\xE2\x80\x99\xE2\x80\x99'"},  // typographic quotes
        {"\xE2\x80\x9C", "'\xE2\x80\x9C'"},  // a double typographic quote ends nothing
    };
    for (const auto& [text, quoted] : cases) EXPECT_EQ(PowerShellQuoted(text), quoted) << text;
}

// This manifest has a version, a publisher and a licence name, everything the winget refusals
// check for. Privileges default to User.
TManifest Listed(TPrivileges privileges = TPrivileges::User)
{
    TManifest manifest;
    manifest.Name = "Hello World";
    manifest.Id = "Hello";
    manifest.DisplayVersion = "1.2.0";
    manifest.Publisher = "Example Ltd.";
    manifest.LicenseName = "MIT";
    manifest.Privileges = privileges;
    return manifest;
}

// The package gets an x64 architecture, a 64-character third field and an https URL, a shape every
// generator accepts. Tests change single fields from there.
TStorePackage PackageOf(TManifest manifest)
{
    return {std::move(manifest), "x64", std::string(64, 'A'), "https://example.com/hello-setup.exe"};
}

TEST(StoreManifests, WingetIdentifiers)
{
    TManifest manifest = Listed();
    // With no WingetId set, the identifier is Publisher then Name, each with spaces and dots
    // removed, joined by a dot: "Example Ltd." and "Hello World" give ExampleLtd.HelloWorld. An
    // explicit WingetId is used as it stands.
    EXPECT_EQ(WingetIdOf(manifest), "ExampleLtd.HelloWorld");  // spaces and dots left out
    manifest.WingetId = "Example.Tools.Hello";
    EXPECT_EQ(WingetIdOf(manifest), "Example.Tools.Hello");

    // Each of these explicit ids is refused: a single part, an empty part, a space, a leading dot,
    // and nine parts.
    for (const char* bad : {"Hello", "Example..Hello", "Example.Hel lo", ".Hello", "A.B.C.D.E.F.G.H.I"}) {
        manifest.WingetId = bad;
        EXPECT_THROW(WingetIdOf(manifest), EStoreManifestError) << bad;
    }
    manifest.WingetId.clear();
    // A derived id from a 33-character publisher is refused, and the message points to the
    // winget-id setting as the way out.
    manifest.Publisher = std::string(33, 'x');
    try {
        WingetIdOf(manifest);
        FAIL() << "no exception";
    } catch (const EStoreManifestError& error) {
        EXPECT_NE(error.Message().find("winget-id"), std::string::npos) << error.Message();
    }
}

TEST(StoreManifests, ChocolateyIds)
{
    // Chocolatey ids are lowercased, and each run of spaces and punctuation becomes one hyphen,
    // with none at the end. Underscore and dot are kept, while non-ASCII letters are dropped
    // without a hyphen, so "Grüße" gives "gre". A name with nothing left, such as "***", throws.
    const std::pair<std::string, std::string> cases[] = {
        {"Hello World", "hello-world"}, {"Hello  World!", "hello-world"}, {"Tool_2.0", "tool_2.0"}, {"Grüße", "gre"}};
    for (const auto& [name, id] : cases) {
        TManifest manifest = Listed();
        manifest.Name = name;
        EXPECT_EQ(ChocoIdOf(manifest), id) << name;
    }
    TManifest manifest = Listed();
    manifest.Name = "***";
    EXPECT_THROW(ChocoIdOf(manifest), EStoreManifestError);
}

TEST(StoreManifests, RefusalsNameEverythingMissing)
{
    TManifest bare = Listed();
    bare.DisplayVersion.clear();
    bare.Publisher.clear();
    bare.LicenseName.clear();
    // One exception lists every missing field, so all three phrases must appear in the same
    // message.
    try {
        WingetFiles(PackageOf(bare));
        FAIL() << "no exception";
    } catch (const EStoreManifestError& error) {
        for (const char* what : {"no version", "no publisher", "no licence name"})
            EXPECT_NE(error.Message().find(what), std::string::npos) << what << " in " << error.Message();
    }
    // Chocolatey needs no licence name.
    bare.DisplayVersion = "1.0";
    bare.Publisher = "Example";
    EXPECT_NO_THROW(ChocoFiles(PackageOf(bare)));

    // Each generator refuses a URL that is not https, has no host, or contains a space.
    for (const char* url : {"http://example.com/setup.exe", "ftp://example.com/a", "https://", "https://a b"}) {
        TStorePackage package = PackageOf(Listed());
        package.Url = url;
        EXPECT_THROW(WingetFiles(package), EStoreManifestError) << url;
        EXPECT_THROW(ChocoFiles(package), EStoreManifestError) << url;
    }
}

// The search restarts one byte after each hit, so overlapping occurrences are counted too.
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(StoreManifests, WingetInstallerEntriesPerPrivileges)
{
    struct TCase {
        TPrivileges Privileges;
        std::vector<std::string> Lines;  // each present once per entry listed
        size_t Entries;
    };
    // User and Admin produce one installer entry with a fixed scope and elevation. Choose produces
    // two, one per scope, each with its own Custom switch: /CURRENTUSER for user and /ALLUSERS for
    // machine.
    const TCase cases[] = {
        {TPrivileges::User, {"  Scope: user\n", "  ElevationRequirement: elevationProhibited\n"}, 1},
        {TPrivileges::Admin, {"  Scope: machine\n", "  ElevationRequirement: elevatesSelf\n"}, 1},
        {TPrivileges::Choose,
         {"  Scope: user\n  InstallerUrl", "  Scope: machine\n  InstallerUrl", "    Custom: /CURRENTUSER\n",
          "    Custom: /ALLUSERS\n"},
         2},
    };
    for (const TCase& c : cases) {
        const std::vector<TStoreFile> files = WingetFiles(PackageOf(Listed(c.Privileges)));
        ASSERT_EQ(files.size(), 3u);
        EXPECT_EQ(files[0].Path, "ExampleLtd.HelloWorld.yaml");
        EXPECT_EQ(files[1].Path, "ExampleLtd.HelloWorld.installer.yaml");
        EXPECT_EQ(files[2].Path, "ExampleLtd.HelloWorld.locale.en-US.yaml");
        const std::string& installer = files[1].Text;
        const std::string what = PrivilegesText(c.Privileges);
        EXPECT_EQ(CountOf(installer, "- Architecture: x64\n"), c.Entries) << what;
        EXPECT_EQ(CountOf(installer, "    SilentWithProgress: /PASSIVE\n"), c.Entries) << what;
        for (const std::string& line : c.Lines) EXPECT_EQ(CountOf(installer, line), 1u) << what << ": " << line;
        EXPECT_EQ(CountOf(installer, "Custom:"), c.Privileges == TPrivileges::Choose ? 2u : 0u) << what;
        // The product code is the key the installer registers under: the package's Id.
        EXPECT_EQ(CountOf(installer, "ProductCode: Hello\n"), 2u) << what;
    }
}

TEST(StoreManifests, WingetReturnCodesAreSetupCommandLines)
{
    // Each exit code from SetupCommandLine appears once with its winget response. Declined
    // elevation and cancellation both map to cancelledByUser. The total count proves no other
    // return code is listed.
    const std::string installer = WingetFiles(PackageOf(Listed()))[1].Text;
    const std::pair<int, const char*> codes[] = {
        {kInstallUsageError, "invalidParameter"},
        {kInstallFilesInUse, "packageInUse"},
        {kInstallDiskFull, "diskFull"},
        {kInstallElevationDeclined, "cancelledByUser"},
        {kInstallCancelled, "cancelledByUser"},
        {kInstallAlreadyRunning, "installInProgress"},
        {kInstallWindowsUnsupported, "systemNotSupported"},
        {kInstallNewerInstalled, "downgrade"},
        {kInstallRestartNeeded, "rebootRequiredToFinish"},
    };
    for (const auto& [code, response] : codes) {
        const std::string entry =
            "- InstallerReturnCode: " + std::to_string(code) + "\n  ReturnResponse: " + response + "\n";
        EXPECT_EQ(CountOf(installer, entry), 1u) << entry;
    }
    EXPECT_EQ(CountOf(installer, "InstallerReturnCode:"), std::size(codes));
}

TEST(StoreManifests, ChocolateyScriptsFollowTheArchitecture)
{
    TStorePackage package = PackageOf(Listed());
    // The install script fills url64bit for x64. For x86 it fills url instead, and the script must
    // not contain "64" anywhere.
    EXPECT_NE(ChocoFiles(package)[1].Text.find("url64bit       = 'https://"), std::string::npos);
    package.Architecture = "x86";
    const std::string install = ChocoFiles(package)[1].Text;
    EXPECT_NE(install.find("  url            = 'https://"), std::string::npos) << install;
    EXPECT_EQ(install.find("64"), std::string::npos) << install;
}

}  // namespace
