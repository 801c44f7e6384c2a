// The installer's manifest: what is written is read back, what is not
// understood is refused, and the privileges a target needs.
#include <gtest/gtest.h>

#include "package/PackageLayout.h"
#include "programs/installer/Installer.h"

using namespace zki;

namespace {

TEST(InstallerManifest, ReadsWhatIsWrittenAndRefusesTheRest)
{
    TManifest written;
    written.Name = "Hello App";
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
    TManifest identified = written;
    identified.Id = "com.example.hello";
    EXPECT_EQ(IdOf(ParseManifest(FormatManifest(identified))), "com.example.hello");
    EXPECT_EQ(ParseManifest("version=1\nNAME=a\nFuture=ignored\n").Name, "a");
    // Version 1 knew no privileges: the target decides.
    EXPECT_EQ(ParseManifest("Version=1\nTarget=%ProgramFiles%\\a\n").Privileges, TPrivileges::Admin);
    EXPECT_EQ(ParseManifest("Version=1\nTarget=%LOCALAPPDATA%\\a\n").Privileges, TPrivileges::User);
    EXPECT_EQ(ParseManifest("Version=2\nTarget=C:\\Windows\nPrivileges=User\n").Privileges, TPrivileges::User);
    TManifest twoLines;
    twoLines.Name = "two\nlines";
    EXPECT_THROW(FormatManifest(twoLines), EInvalidManifest);
    TManifest badVersion;
    badVersion.Name = "a";
    badVersion.DisplayVersion = "1\r2";
    EXPECT_THROW(FormatManifest(badVersion), EInvalidManifest);
    for (const std::string bad : {"Name=a\n", "[Package]\nVersion=5\n", "Version=one\n", "Version=1\n[Other]\n",
                                  "Version=1\njust text\n", "Version=2\nPrivileges=root\n"})
        EXPECT_THROW(ParseManifest(bad), EInvalidManifest) << bad;
}

TEST(InstallerManifest, CarriesShortcutsPathAndRun)
{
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
    for (const std::string bad : {"NoFile", "=x.exe", "A=", "A/B=x.exe", "A:B=x.exe", "A?=x.exe", "..=x.exe",
                                  "A.=x.exe", "A=..\\x.exe", "A=C:\\x.exe", "A=\\x.exe", "A=/x.exe", "A=bin/../../x"})
        EXPECT_THROW(ParseShortcut(bad), EInvalidManifest) << bad;
    for (const std::string bad : {"Version=4\nRun=../x\n", "Version=4\nAddToPath=C:\\bin\n", "Version=4\nAddToPath=\n"})
        EXPECT_THROW(ParseManifest(bad), EInvalidManifest) << bad;
}

// The publisher's images and the welcome page: read back as written, left
// out when not given (a manifest as before they existed), and an entry
// outside archive 1's names or an unclear answer refused.
TEST(InstallerManifest, CarriesThePagesImagesAndWelcome)
{
    TManifest written;
    written.Name = "Hello";
    written.SideImage = "Installer\\side-image.png";
    written.HeaderImage = "Installer\\header-image.bmp";
    written.Welcome = true;
    const TManifest read = ParseManifest(FormatManifest(written));
    EXPECT_EQ(read.SideImage, written.SideImage);
    EXPECT_EQ(read.HeaderImage, written.HeaderImage);
    EXPECT_TRUE(read.Welcome);

    TManifest plain;
    plain.Name = "Hello";
    const std::string text = FormatManifest(plain);
    for (const char* key : {"SideImage", "HeaderImage", "Welcome"}) EXPECT_EQ(text.find(key), std::string::npos) << key;
    EXPECT_FALSE(ParseManifest(text).Welcome);
    EXPECT_FALSE(ParseManifest("Version=4\nWelcome=No\n").Welcome);

    for (const std::string bad : {"Version=4\nSideImage=..\\x.png\n", "Version=4\nHeaderImage=C:\\x.bmp\n",
                                  "Version=4\nHeaderImage=\n", "Version=4\nWelcome=maybe\n"})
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

}  // namespace
