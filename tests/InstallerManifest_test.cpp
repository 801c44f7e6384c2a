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
    const std::string newer = "[Package]\nVersion=" + std::to_string(kManifestVersion + 1) + "\n";
    for (const std::string& bad : std::vector<std::string> {"Name=a\n", newer, "Version=one\n", "Version=1\n[Other]\n",
                                                            "Version=1\njust text\n", "Version=2\nPrivileges=root\n"})
        EXPECT_THROW(ParseManifest(bad), EInvalidManifest) << bad;
}

TEST(InstallerManifest, CarriesShortcutsPathAndRun)
{
    TManifest written;
    written.Name = "Hello";
    written.License = kLicenseEntryName;
    written.Shortcuts = {{"Hello", "bin\\hello.exe", "--greet \"you\"", {}}, {"Read me", "readme.txt", "", {}}};
    written.DesktopShortcuts = {{"Hello", "bin/hello.exe", "", {}}};
    written.PathEntry = "bin";
    written.Run = "bin\\hello.exe";
    const TManifest read = ParseManifest(FormatManifest(written));
    EXPECT_EQ(read.License, written.License);
    EXPECT_EQ(read.Shortcuts, written.Shortcuts);
    EXPECT_EQ(read.DesktopShortcuts, written.DesktopShortcuts);
    EXPECT_EQ(read.PathEntry, "bin");
    EXPECT_EQ(read.Run, written.Run);

    // The argument text keeps its '=' and '|' after the first '|'.
    EXPECT_EQ(ParseShortcut("Tool=tool.exe|a=b|c"), (TShortcutSpec {"Tool", "tool.exe", "a=b|c", {}}));
    for (const std::string bad : {"NoFile", "=x.exe", "A=", "A/B=x.exe", "A:B=x.exe", "A?=x.exe", "..=x.exe",
                                  "A.=x.exe", "A=..\\x.exe", "A=C:\\x.exe", "A=\\x.exe", "A=/x.exe", "A=bin/../../x"})
        EXPECT_THROW(ParseShortcut(bad), EInvalidManifest) << bad;
    for (const std::string bad : {"Version=4\nRun=../x\n", "Version=4\nAddToPath=C:\\bin\n", "Version=4\nAddToPath=\n"})
        EXPECT_THROW(ParseManifest(bad), EInvalidManifest) << bad;
}

// Components, tasks, what items need chosen and the record's choice read
// back as written; a manifest without them stays version 4, as older
// installers read it.
TEST(InstallerManifest, CarriesComponentsTasksAndTheChoice)
{
    TManifest plain;
    plain.Name = "Hello";
    plain.Shortcuts = {{"Hello", "bin\\hello.exe", "", {}}};
    plain.PathEntry = "bin";
    EXPECT_EQ(FormatManifest(plain), "; zki package manifest\r\n[Package]\r\nVersion=4\r\nName=Hello\r\nTarget=\r\n"
                                     "Privileges=user\r\nShortcut=Hello=bin\\hello.exe\r\nAddToPath=bin\r\n");

    TManifest written = plain;
    written.Components = {{"core", {{"", "Program files"}}, true, true, {"bin\\hello.exe", "README.txt"}},
                          {"docs", {{"de", "Doku|mentation"}, {"en", "Documentation"}}, false, false, {"docs\\a.txt"}},
                          {"extras", {}, false, true, {}}};
    written.Tasks = {{"desktopicon", {{"", "Create a desktop shortcut"}}, true}, {"path", {}, false}};
    written.DesktopShortcuts = {{"Hello", "bin\\hello.exe", "-x|y", {"desktopicon", "core"}}};
    written.PathWhen = {"path", ""};
    const std::string text = FormatManifest(written);
    EXPECT_NE(text.find("Version=5\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DesktopShortcut=<task:desktopicon component:core>Hello=bin\\hello.exe|-x|y\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("AddToPath=<task:path>bin\r\n"), std::string::npos) << text;
    TManifest read = ParseManifest(text);
    EXPECT_EQ(read.Components, written.Components);
    EXPECT_EQ(read.Tasks, written.Tasks);
    EXPECT_EQ(read.DesktopShortcuts, written.DesktopShortcuts);
    EXPECT_EQ(read.PathWhen, written.PathWhen);
    EXPECT_FALSE(read.Chosen) << "a package's manifest holds no choice";
    EXPECT_EQ(PickText(read.Components[1].Descriptions), "Documentation");
    EXPECT_EQ(DefaultChoice(read), (TChoice {{"core", "extras"}, {"desktopicon"}}));

    // The record keeps the choice, an empty one too.
    written.Chosen = TChoice {{"core", "docs"}, {}};
    read = ParseManifest(FormatManifest(written));
    EXPECT_EQ(read.Chosen, written.Chosen);
    EXPECT_FALSE(IsChosen(read, read.DesktopShortcuts[0].When)) << "its task is not chosen";
    EXPECT_TRUE(IsChosen(read, {"", "docs"}));
    EXPECT_FALSE(IsChosen(read, {"", "extras"}));

    const std::string head = "Version=5\nComponent=core|default\nTask=icon|optional\n";
    for (const std::string bad : {
             "Component=core\n",                    // no flag
             "Component=core|sometimes\n",          // an unknown flag
             "Component=a b|default\n",             // not a name
             "Task=core|required\n",                // tasks are never required
             "ComponentFile=docs|x.txt\n",          // a component no line declared
             "TaskText=core|en|x\n",                // core is no task
             "ComponentText=core|x\n",              // no language
             "ComponentFile=core|..\\x.txt\n",      // out of the target
             "Component=Core|optional\n",           // declared twice
             "Task=icon|default\n",                 // declared twice
             "Shortcut=<task:nope>A=x.exe\n",       // an unknown task
             "Shortcut=<component:icon>A=x.exe\n",  // icon is no component
             "Shortcut=<task:icon A=x.exe\n",       // no end
             "AddToPath=<when:icon>bin\n",          // neither task nor component
             "ChosenTasks=icon,,core\n",            // an empty name
             "ComponentFile=core|a.txt\nComponent=more|default\nComponentFile=more|A.TXT\n",  // owned twice
         })
        EXPECT_THROW(ParseManifest(head + bad), EInvalidManifest) << bad;
}

// A package whose install chooses its scope carries both targets and the
// default scope; the keys are written only for it, so a package of fixed
// privileges keeps the text it had.
TEST(InstallerManifest, CarriesTheChoiceOfScope)
{
    TManifest written;
    written.Name = "Hello";
    written.Target = "%ProgramFiles%\\Hello";
    written.Privileges = TPrivileges::Choose;
    EXPECT_EQ(FormatManifest(written), "; zki package manifest\r\n[Package]\r\nVersion=6\r\nName=Hello\r\n"
                                       "Target=%ProgramFiles%\\Hello\r\nPrivileges=choose\r\nDefaultScope=user\r\n");
    written.UserTarget = "%LOCALAPPDATA%\\Hello";
    written.DefaultScope = TInstallScope::AllUsers;
    TManifest read = ParseManifest(FormatManifest(written));
    EXPECT_EQ(read.Privileges, TPrivileges::Choose);
    EXPECT_EQ(read.Target, written.Target);
    EXPECT_EQ(read.UserTarget, written.UserTarget);
    EXPECT_EQ(read.DefaultScope, TInstallScope::AllUsers);

    TManifest fixed = written;
    fixed.Privileges = TPrivileges::Admin;
    EXPECT_EQ(FormatManifest(fixed), "; zki package manifest\r\n[Package]\r\nVersion=4\r\nName=Hello\r\n"
                                     "Target=%ProgramFiles%\\Hello\r\nPrivileges=admin\r\n");
    read = ParseManifest("Version=6\nPrivileges=Choose\nDefaultScope=ALL\n");
    EXPECT_EQ(read.DefaultScope, TInstallScope::AllUsers);
    EXPECT_TRUE(read.UserTarget.empty());
    EXPECT_EQ(ParseManifest("Version=6\nPrivileges=choose\n").DefaultScope, TInstallScope::CurrentUser);
    written.UserTarget = "a\nb";
    EXPECT_THROW(FormatManifest(written), EInvalidManifest);
    for (const std::string bad : {"Version=6\nDefaultScope=everyone\n", "Version=6\nPrivileges=both\n"})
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

// A licence by language: one LicenseFile line per language beside the
// License that readers without them show; a single licence keeps the text
// it always had.
TEST(InstallerManifest, CarriesTheLicenceByLanguage)
{
    TManifest single;
    single.Name = "Hello";
    single.License = kLicenseEntryName;
    EXPECT_EQ(FormatManifest(single), "; zki package manifest\r\n[Package]\r\nVersion=4\r\nName=Hello\r\nTarget=\r\n"
                                      "Privileges=user\r\nLicense=Installer\\license.txt\r\n");
    EXPECT_TRUE(ParseManifest(FormatManifest(single)).Licenses.empty());

    TManifest written = single;
    written.License = "Installer\\license-en.txt";
    written.Licenses = {{"de", "Installer\\license-de.txt"},
                        {"en", "Installer\\license-en.txt"},
                        {"pt-BR", "Installer\\license-pt-br.txt"}};
    const std::string text = FormatManifest(written);
    EXPECT_NE(text.find("Version=4\r\n"), std::string::npos) << text;
    EXPECT_NE(
        text.find("License=Installer\\license-en.txt\r\nLicenseFile=de|Installer\\license-de.txt\r\n"
                  "LicenseFile=en|Installer\\license-en.txt\r\nLicenseFile=pt-BR|Installer\\license-pt-br.txt\r\n"),
        std::string::npos)
        << text;
    const TManifest read = ParseManifest(text);
    EXPECT_EQ(read.License, written.License);
    EXPECT_EQ(read.Licenses, written.Licenses);

    TManifest noFallback = written;
    noFallback.License.clear();
    EXPECT_THROW(FormatManifest(noFallback), EInvalidManifest);
    const std::string head = "Version=4\nLicense=Installer\\license-en.txt\n";
    for (const std::string bad : {
             "LicenseFile=Installer\\license-de.txt\n",             // no language
             "LicenseFile=d|Installer\\license-d.txt\n",            // not a language code
             "LicenseFile=de|\n",                                   // no entry
             "LicenseFile=de|..\\license-de.txt\n",                 // out of the archive's folders
             "LicenseFile=de|a.txt\nLicenseFile=DE|b.txt\n",        // given twice
             "LicenseFile=pt_br|a.txt\nLicenseFile=pt-BR|b.txt\n",  // the same, spelled otherwise
         })
        EXPECT_THROW(ParseManifest(head + bad), EInvalidManifest) << bad;
    EXPECT_THROW(ParseManifest("Version=4\nLicenseFile=de|a.txt\n"), EInvalidManifest)
        << "a reader without LicenseFile would install without a licence";
}

// Which text of a licence or a description a user of a language reads.
TEST(InstallerManifest, PickTextTakesTheUsersLanguageThenEnglishThenTheFirst)
{
    const std::vector<TLocalText> texts = {
        {"de", "Deutsch"}, {"en", "English"}, {"pt-BR", "Brasil"}, {"zh_Hant", "Traditional"}};
    const std::vector<TLocalText> noEnglish = {{"ja", "Japanese"}, {"", "Plain"}, {"de", "Deutsch"}};
    const struct {
        const std::vector<TLocalText>* Texts;
        std::string Language;
        std::string Expected;
    } cases[] = {
        {&texts, "de", "Deutsch"},    {&texts, "DE", "Deutsch"},
        {&texts, "de-AT", "Deutsch"}, {&texts, "fr", "English"},
        {&texts, "", "English"},      {&texts, "pt", "Brasil"},
        {&texts, "pt_br", "Brasil"},  {&texts, "zh-hant", "Traditional"},
        {&noEnglish, "fr", "Plain"},  {&noEnglish, "de_CH", "Deutsch"},
    };
    for (const auto& c : cases) EXPECT_EQ(PickText(*c.Texts, c.Language), c.Expected) << c.Language;
    EXPECT_EQ(PickText({{"ja", "Japanese"}, {"de", "Deutsch"}}, "fr"), "Japanese") << "the first given";
    EXPECT_EQ(PickText({}, "de"), "");

    for (const std::string good : {"en", "de", "pt-BR", "zh_Hant", "sr-Latn-RS", "es-419"})
        EXPECT_TRUE(IsLanguageCode(good)) << good;
    for (const std::string bad : {"", "e", "e n", "de-", "-de", "1e", "de|x", "d3", "toolonglanguage", "de--AT"})
        EXPECT_FALSE(IsLanguageCode(bad)) << bad;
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
