// The installer's manifest: what is written is read back, what is not
// understood is refused, and the privileges a target needs.
#include <gtest/gtest.h>

#include <tuple>

#include "package/PackageLayout.h"
#include "programs/installer/Installer.h"

using namespace zki;

namespace {

// Round-trips one manifest through FormatManifest and ParseManifest, then probes the reader. Keys
// match without regard to case, and an unknown key in the package part is skipped. A version 1
// manifest with no Privileges line takes them from its target. Any value that cannot be written or
// read throws EInvalidManifest.
TEST(InstallerManifest, ReadsWhatIsWrittenAndRefusesTheRest)
{
    TManifest written;
    written.Name = "Hello App";
    // The target holds " = 1", so the round trip shows that a value containing '=' reads back
    // whole.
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
    // IdOf falls back to Name when no Id is set; the next lines show that a written Id wins over
    // the name.
    EXPECT_EQ(IdOf(read), "Hello App") << "without an Id, the name is the identity";
    TManifest identified = written;
    identified.Id = "com.example.hello";
    EXPECT_EQ(IdOf(ParseManifest(FormatManifest(identified))), "com.example.hello");
    // "version" and "NAME" are read as Version and Name. The key Future is passed over rather than
    // refused, so the name still comes through.
    EXPECT_EQ(ParseManifest("version=1\nNAME=a\nFuture=ignored\n").Name, "a");
    // Version 1 knew no privileges: the target decides.
    EXPECT_EQ(ParseManifest("Version=1\nTarget=%ProgramFiles%\\a\n").Privileges, TPrivileges::Admin);
    // Under version 1 the same manifest with a %LOCALAPPDATA% target gives User, so the missing
    // line is filled from the target's folder.
    EXPECT_EQ(ParseManifest("Version=1\nTarget=%LOCALAPPDATA%\\a\n").Privileges, TPrivileges::User);
    // From version 2 the Privileges line is kept as written, even User for a target under
    // C:\Windows.
    EXPECT_EQ(ParseManifest("Version=2\nTarget=C:\\Windows\nPrivileges=User\n").Privileges, TPrivileges::User);
    TManifest twoLines;
    twoLines.Name = "two\nlines";
    EXPECT_THROW(FormatManifest(twoLines), EInvalidManifest);
    TManifest badVersion;
    badVersion.Name = "a";
    badVersion.DisplayVersion = "1\r2";
    EXPECT_THROW(FormatManifest(badVersion), EInvalidManifest);
    // The version is built from kManifestVersion, so this case stays one past what the reader
    // knows as the constant grows. It also opens with an explicit [Package] header, which the good
    // cases leave out.
    const std::string newer = "[Package]\nVersion=" + std::to_string(kManifestVersion + 1) + "\n";
    // In order, these are refused: no Version line, a newer version, a version that is no number,
    // an unknown section, a line without '=', and an unknown privileges word.
    for (const std::string& bad : std::vector<std::string> {"Name=a\n", newer, "Version=one\n", "Version=1\n[Other]\n",
                                                            "Version=1\njust text\n", "Version=2\nPrivileges=root\n"})
        EXPECT_THROW(ParseManifest(bad), EInvalidManifest) << bad;
}

// Shortcuts, desktop shortcuts, the PATH entry, the program to run and the licence entry all
// survive a round trip unchanged.
TEST(InstallerManifest, CarriesShortcutsPathAndRun)
{
    TManifest written;
    written.Name = "Hello";
    written.License = kLicenseEntryName;
    // A shortcut is name, file, arguments and condition. The quoted argument and the second
    // shortcut's empty arguments both read back equal.
    written.Shortcuts = {{"Hello", "bin\\hello.exe", "--greet \"you\"", {}}, {"Read me", "readme.txt", "", {}}};
    // The file is given with '/' and still compares equal after reading, so the path is kept as
    // given rather than turned into '\\'.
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
    // ParseShortcut refuses a line with no '=' and a name or file that is empty. It refuses a name
    // holding a path or reserved character, a name of ".." and a name ending in '.'. It also
    // refuses any file that is drive-rooted, rooted or climbs out through "..", even behind a
    // folder as in "bin/../../x".
    for (const std::string bad : {"NoFile", "=x.exe", "A=", "A/B=x.exe", "A:B=x.exe", "A?=x.exe", "..=x.exe",
                                  "A.=x.exe", "A=..\\x.exe", "A=C:\\x.exe", "A=\\x.exe", "A=/x.exe", "A=bin/../../x"})
        EXPECT_THROW(ParseShortcut(bad), EInvalidManifest) << bad;
    // Run and AddToPath get the same containment check as shortcut files. An empty AddToPath is
    // refused rather than read as no entry.
    for (const std::string bad : {"Version=4\nRun=../x\n", "Version=4\nAddToPath=C:\\bin\n", "Version=4\nAddToPath=\n"})
        EXPECT_THROW(ParseManifest(bad), EInvalidManifest) << bad;
}

// Components, tasks, what items need chosen and the record's choice read
// back as written; a manifest without them stays version 4, as older
// installers read it.
TEST(InstallerManifest, CarriesComponentsTasksAndTheChoice)
{
    // Starts with no components or tasks; the same manifest is then extended so the version change
    // is the only cause.
    TManifest plain;
    plain.Name = "Hello";
    plain.Shortcuts = {{"Hello", "bin\\hello.exe", "", {}}};
    plain.PathEntry = "bin";
    // The exact text pins the layout. A comment line comes first and every line ends in CRLF.
    // Version, Name, Target and Privileges are written even when empty, and the field defaults
    // give Privileges=user. After them come only the keys that are set. A shortcut with no
    // condition and a PATH entry keep the version at 4.
    EXPECT_EQ(FormatManifest(plain), "; zki package manifest\r\n[Package]\r\nVersion=4\r\nName=Hello\r\nTarget=\r\n"
                                     "Privileges=user\r\nShortcut=Hello=bin\\hello.exe\r\nAddToPath=bin\r\n");

    TManifest written = plain;
    // A component is name, descriptions by language, two flags and the files it owns.
    // DefaultChoice picks core and extras, so the second flag marks a component chosen by default.
    // The description "Doku|mentation" holds the '|' used to split fields and still reads back.
    written.Components = {{"core", {{"", "Program files"}}, true, true, {"bin\\hello.exe", "README.txt"}},
                          {"docs", {{"de", "Doku|mentation"}, {"en", "Documentation"}}, false, false, {"docs\\a.txt"}},
                          {"extras", {}, false, true, {}}};
    // A task is name, descriptions and its default flag; of the two tasks only desktopicon is
    // chosen by default.
    written.Tasks = {{"desktopicon", {{"", "Create a desktop shortcut"}}, true}, {"path", {}, false}};
    // The condition names a task and a component. It is written as a "<task:... component:...>"
    // prefix, and the arguments "-x|y" keep their '|'.
    written.DesktopShortcuts = {{"Hello", "bin\\hello.exe", "-x|y", {"desktopicon", "core"}}};
    // A condition with only the task part set writes only "<task:path>".
    written.PathWhen = {"path", ""};
    const std::string text = FormatManifest(written);
    // Any component, task or condition lifts the manifest from version 4 to 5.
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
    // Chosen stays empty because the writer emits a choice only when the field is set.
    EXPECT_FALSE(read.Chosen) << "a package's manifest holds no choice";
    // With no language given, PickText lands on the "en" entry rather than the first one, "de".
    EXPECT_EQ(PickText(read.Components[1].Descriptions), "Documentation");
    // TChoice holds components then tasks; each list has the items whose default flag is set.
    EXPECT_EQ(DefaultChoice(read), (TChoice {{"core", "extras"}, {"desktopicon"}}));

    // The record keeps the choice, an empty one too.
    written.Chosen = TChoice {{"core", "docs"}, {}};
    read = ParseManifest(FormatManifest(written));
    EXPECT_EQ(read.Chosen, written.Chosen);
    // The shortcut needs both desktopicon and core. Core is chosen but the task is not, so the
    // condition fails.
    EXPECT_FALSE(IsChosen(read, read.DesktopShortcuts[0].When)) << "its task is not chosen";
    EXPECT_TRUE(IsChosen(read, {"", "docs"}));
    EXPECT_FALSE(IsChosen(read, {"", "extras"}));

    // Declares one component and one task, so each bad line below is checked against known names.
    // The two "declared twice" cases and "owned twice" show that names and file paths compare
    // without regard to case: Core clashes with core, A.TXT with a.txt.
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
    // Choose alone already writes version 6 and a DefaultScope line, user by default. An empty
    // UserTarget writes no line at all.
    written.Privileges = TPrivileges::Choose;
    EXPECT_EQ(FormatManifest(written), "; zki package manifest\r\n[Package]\r\nVersion=6\r\nName=Hello\r\n"
                                       "Target=%ProgramFiles%\\Hello\r\nPrivileges=choose\r\nDefaultScope=user\r\n");
    // A second target and the AllUsers default; both must come back from a round trip.
    written.UserTarget = "%LOCALAPPDATA%\\Hello";
    written.DefaultScope = TInstallScope::AllUsers;
    TManifest read = ParseManifest(FormatManifest(written));
    EXPECT_EQ(read.Privileges, TPrivileges::Choose);
    EXPECT_EQ(read.Target, written.Target);
    EXPECT_EQ(read.UserTarget, written.UserTarget);
    EXPECT_EQ(read.DefaultScope, TInstallScope::AllUsers);

    // Back to Admin, the text drops UserTarget and DefaultScope though the fields are still set,
    // and returns to version 4.
    TManifest fixed = written;
    fixed.Privileges = TPrivileges::Admin;
    EXPECT_EQ(FormatManifest(fixed), "; zki package manifest\r\n[Package]\r\nVersion=4\r\nName=Hello\r\n"
                                     "Target=%ProgramFiles%\\Hello\r\nPrivileges=admin\r\n");
    // Words compare without case: "Choose" is read, and "ALL" gives AllUsers. With no UserTarget
    // line the field stays empty.
    read = ParseManifest("Version=6\nPrivileges=Choose\nDefaultScope=ALL\n");
    EXPECT_EQ(read.DefaultScope, TInstallScope::AllUsers);
    EXPECT_TRUE(read.UserTarget.empty());
    // With no DefaultScope line the scope is CurrentUser, matching what the writer emits by
    // default.
    EXPECT_EQ(ParseManifest("Version=6\nPrivileges=choose\n").DefaultScope, TInstallScope::CurrentUser);
    // A line break in the second target is refused like one in any other value.
    written.UserTarget = "a\nb";
    EXPECT_THROW(FormatManifest(written), EInvalidManifest);
    // A scope word or privileges word the reader does not know is refused rather than defaulted.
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
    // Both images are archive entries named with backslashes under the Installer folder.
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
    // Unset images and a false Welcome write no key at all, so the text is the one a plain
    // manifest always had.
    for (const char* key : {"SideImage", "HeaderImage", "Welcome"}) EXPECT_EQ(text.find(key), std::string::npos) << key;
    EXPECT_FALSE(ParseManifest(text).Welcome);
    // A written "No" reads as false. Only a word that is neither yes nor no, as in the cases
    // below, is refused.
    EXPECT_FALSE(ParseManifest("Version=4\nWelcome=No\n").Welcome);

    // An image entry climbing out with "..", a drive-rooted one or an empty one is refused, and so
    // is an unclear Welcome answer.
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
    // kLicenseEntryName is written as Installer\license.txt. A single licence needs no new key and
    // stays version 4.
    EXPECT_EQ(FormatManifest(single), "; zki package manifest\r\n[Package]\r\nVersion=4\r\nName=Hello\r\nTarget=\r\n"
                                      "Privileges=user\r\nLicense=Installer\\license.txt\r\n");
    // Licenses fills only from LicenseFile lines, so a single License leaves it empty.
    EXPECT_TRUE(ParseManifest(FormatManifest(single)).Licenses.empty());

    TManifest written = single;
    // License stays the fallback for a reader without LicenseFile lines; here it is the same entry
    // as the English one.
    written.License = "Installer\\license-en.txt";
    written.Licenses = {{"de", "Installer\\license-de.txt"},
                        {"en", "Installer\\license-en.txt"},
                        {"pt-BR", "Installer\\license-pt-br.txt"}};
    const std::string text = FormatManifest(written);
    // LicenseFile lines do not lift the version. They follow License directly, one per language,
    // in the order given.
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
    // Each bad line is read after a valid fallback, so only the LicenseFile line itself can cause
    // the refusal. The last two cases show that codes compare without case and treat '_' as '-'.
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
    // Holds a regional code and a code with '_', so the cases below can show how codes are folded
    // and matched.
    const std::vector<TLocalText> texts = {
        {"de", "Deutsch"}, {"en", "English"}, {"pt-BR", "Brasil"}, {"zh_Hant", "Traditional"}};
    // No English entry, but one with an empty language, placed second so it is not also the first.
    const std::vector<TLocalText> noEnglish = {{"ja", "Japanese"}, {"", "Plain"}, {"de", "Deutsch"}};
    const struct {
        // Points at one of the two lists so each case shares them instead of holding its own.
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
    // The cases trace the order. An exact match comes first, folding case and '_' against '-'
    // ("pt_br" finds "pt-BR"). The base language comes next: "de-AT" finds "de", and "pt" finds
    // "pt-BR". Then "en" follows ("fr" gets English), then the entry with an empty language
    // ("Plain"), then the first entry.
    for (const auto& c : cases) EXPECT_EQ(PickText(*c.Texts, c.Language), c.Expected) << c.Language;
    // With neither English nor an empty-language entry, the first given wins.
    EXPECT_EQ(PickText({{"ja", "Japanese"}, {"de", "Deutsch"}}, "fr"), "Japanese") << "the first given";
    // An empty list yields an empty string rather than throwing.
    EXPECT_EQ(PickText({}, "de"), "");

    // Valid codes take parts joined by '-' or '_'. The first part is letters, and later parts may
    // be digits, as in "419".
    for (const std::string good : {"en", "de", "pt-BR", "zh_Hant", "sr-Latn-RS", "es-419"})
        EXPECT_TRUE(IsLanguageCode(good)) << good;
    // Refused are an empty code, a one-letter code and a space inside. So are an empty part at
    // either end or in the middle, a leading digit, a digit in the first part, a '|' and an
    // overlong code.
    for (const std::string bad : {"", "e", "e n", "de-", "-de", "1e", "de|x", "d3", "toolonglanguage", "de--AT"})
        EXPECT_FALSE(IsLanguageCode(bad)) << bad;
}

// A manifest with every kind of item besides files, each with its options.
TManifest ManifestWithItems()
{
    // Uses every item kind with its options set at least once, so a round trip covers each key the
    // writer can emit.
    TManifest manifest;
    manifest.Name = "Hello";
    manifest.Tasks = {{"assoc", {}, true}};
    manifest.Components = {{"core", {}, true, true, {}}};
    // Windows bounds; MaxWindows carries a build number, MinWindows does not.
    manifest.MinWindows = "10.0";
    manifest.MaxWindows = "10.0.22631";
    // Fields are root, key, value name, type, single value, multi values, the keep-on-uninstall
    // flag, view and condition. A true flag is written as Uninstall=keep, and the "b=c" string
    // keeps its '='.
    TRegistrySpec multi {
        TRegistryRoot::CurrentUser, "Software\\Hello", "Paths", TRegistryType::Multi, "", {"{app}\\a", "b=c"}, true,
        TRegistryView::Bits64,      {"", "core"}};
    // The second entry has an empty value name, a LocalMachine root and the 32-bit view. The Dword
    // and Qword entries hold the largest value each type takes, one in hex and one in decimal. The
    // binary value mixes letter case.
    manifest.Registry = {
        {TRegistryRoot::Auto, "Software\\Hello", "InstallDir", TRegistryType::String, "{app}", {}, false, {}, {}},
        {TRegistryRoot::LocalMachine,
         "Software\\Hello",
         "",
         TRegistryType::Expand,
         "%ProgramData%\\Hello",
         {},
         false,
         TRegistryView::Bits32,
         {}},
        {TRegistryRoot::Auto, "Software\\Hello", "Count", TRegistryType::Dword, "0xFFFFFFFF", {}, false, {}, {}},
        {TRegistryRoot::Auto,
         "Software\\Hello",
         "Big",
         TRegistryType::Qword,
         "18446744073709551615",
         {},
         false,
         {},
         {}},
        multi,
        {TRegistryRoot::Auto,
         "Software\\Hello",
         "Blob",
         TRegistryType::Binary,
         "01 ff 2A",
         {},
         false,
         {},
         {"assoc", ""}},
    };
    // An association is extension, ProgID, description, file, arguments, icon as "file,index" and
    // condition. The second sets only the required extension, ProgID and file.
    manifest.Associations = {
        {".hello", "Hello.Document", "Hello document", "bin\\hello.exe", "\"%1\"", "bin\\hello.exe,0", {"assoc", ""}},
        {".hi", "Hello.Hi", "", "bin\\hello.exe", "", "", {}}};
    // The scheme holds a '+', and the icon index is negative.
    manifest.Protocols = {{"web+hello", "URL:Hello", "bin\\hello.exe", "--open \"%1\"", "bin\\hello.exe,-101", {}}};
    // A prerequisite is description, file, arguments, success codes, an optional registry probe
    // and condition. The second leaves out the description and probe.
    manifest.Prerequisites = {
        {"Visual C++ runtime",
         "redist\\vc_redist.x64.exe",
         "/install /quiet /norestart",
         {0, 1638, 3010},
         TRegistryProbe {TRegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64",
                         "Installed", TRegistryView::Bits64},
         {}},
        {"", "redist\\other.exe", "", {}, std::nullopt, {"", "core"}},
    };
    manifest.Actions = {{"bin\\setup.exe", "--first-run {app}", TActionTime::AfterInstall, {0, 4294967295u}, false, {}},
                        {"bin\\setup.exe", "", TActionTime::BeforeUninstall, {}, true, {"assoc", "core"}}};
    manifest.Environment = {{"HELLO_HOME", "{app}", TEnvironmentMode::Set, {}},
                            {"HELLO_PLUGINS", "{app}\\plugins", TEnvironmentMode::Append, {"assoc", ""}},
                            {"HELLO_FIRST", "{{literal}", TEnvironmentMode::Prepend, {}}};
    return manifest;
}

// Version 7's items read back as written, each kind in its own sections
// after [Package]; every value its type can hold.
TEST(InstallerManifest, CarriesTheItemsBesidesFiles)
{
    const TManifest written = ManifestWithItems();
    const std::string text = FormatManifest(written);
    // Any item besides files lifts the version to 7.
    EXPECT_NE(text.find("Version=7\r\n"), std::string::npos) << text;
    // The Windows bounds are the last keys of [Package], and the item sections follow.
    EXPECT_NE(text.find("MinWindows=10.0\r\nMaxWindows=10.0.22631\r\n[Registry]\r\n"), std::string::npos) << text;
    // Within a section the keys run Root, View, Key, Name, Type, then one Value line per multi
    // string, then Uninstall and the condition. The empty task part writes no Task line.
    EXPECT_NE(text.find("[Registry]\r\nRoot=HKCU\r\nView=64\r\nKey=Software\\Hello\r\nName=Paths\r\nType=multi\r\n"
                        "Value={app}\\a\r\nValue=b=c\r\nUninstall=keep\r\nComponent=core\r\n"),
              std::string::npos)
        << text;
    // The probe's root and key are written as one SkipIfKey, with the short root name in front.
    EXPECT_NE(text.find("[Prerequisite]\r\nDescription=Visual C++ runtime\r\nFile=redist\\vc_redist.x64.exe\r\n"
                        "Arguments=/install /quiet /norestart\r\nSuccessCodes=0,1638,3010\r\n"
                        "SkipIfKey=HKLM\\SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64\r\n"
                        "SkipIfName=Installed\r\nSkipIfView=64\r\n"),
              std::string::npos)
        << text;
    const TManifest read = ParseManifest(text);
    EXPECT_EQ(read.MinWindows, written.MinWindows);
    EXPECT_EQ(read.MaxWindows, written.MaxWindows);
    EXPECT_EQ(read.Registry, written.Registry);
    EXPECT_EQ(read.Associations, written.Associations);
    EXPECT_EQ(read.Protocols, written.Protocols);
    EXPECT_EQ(read.Prerequisites, written.Prerequisites);
    EXPECT_EQ(read.Actions, written.Actions);
    EXPECT_EQ(read.Environment, written.Environment);
    // Writing the read manifest again gives identical text, so reading loses and reorders nothing
    // the writer emits.
    EXPECT_EQ(FormatManifest(read), text) << "written again the same";

    // Windows bounds alone make a version 7 manifest too.
    TManifest bounded;
    bounded.Name = "Hello";
    bounded.MinWindows = "6.1";
    // Bounds with no items still make version 7 but write no section.
    EXPECT_EQ(FormatManifest(bounded), "; zki package manifest\r\n[Package]\r\nVersion=7\r\nName=Hello\r\nTarget=\r\n"
                                       "Privileges=user\r\nMinWindows=6.1\r\n");

    // Hand-written: keys folded, values as written, defaults for what is left out.
    const TManifest minimal =
        ParseManifest("Version=7\n[registry]\nkey=Software\\A\ntype=DWORD\nvalue= 12 \n[ACTION]\nfile=a.exe\n"
                      "when=before-uninstall\n[Environment]\nName=A\nValue=\n");
    // Section and key names fold case ("[registry]", "type=DWORD"). The value " 12 " keeps its
    // spaces in the manifest.
    ASSERT_EQ(minimal.Registry.size(), 1u);
    // With no Root, View or Uninstall line, the item takes Auto, Native and no keep.
    EXPECT_EQ(minimal.Registry[0].Root, TRegistryRoot::Auto);
    EXPECT_EQ(minimal.Registry[0].View, TRegistryView::Native);
    EXPECT_EQ(minimal.Registry[0].Value, " 12 ");
    EXPECT_FALSE(minimal.Registry[0].KeepOnUninstall);
    ASSERT_EQ(minimal.Actions.size(), 1u);
    // An action without Hidden runs hidden, and without SuccessCodes the list stays empty.
    EXPECT_TRUE(minimal.Actions[0].Hidden);
    EXPECT_TRUE(minimal.Actions[0].SuccessCodes.empty());
    // An empty Value line counts as given, unlike a missing one; with no Mode line the mode is
    // Set.
    EXPECT_EQ(minimal.Environment.at(0).Mode, TEnvironmentMode::Set);
}

// What every manifest without the new items was before stays byte for byte
// (the versions 4, 5 and 6 older installers read).
TEST(InstallerManifest, WithoutItemsKeepsItsEarlierText)
{
    TManifest manifest;
    manifest.Name = "Hello";
    manifest.Target = "%LOCALAPPDATA%\\Hello";
    manifest.DisplayVersion = "1.0";
    manifest.Shortcuts = {{"Hello", "bin\\hello.exe", "-a", {"icons", ""}}};
    manifest.Tasks = {{"icons", {{"", "Icons"}}, true}};
    manifest.Run = "bin\\hello.exe";
    manifest.Welcome = true;
    // Tasks alone make version 5. The key order runs DisplayVersion, Shortcut, Run, Task,
    // TaskText, Welcome. TaskText leaves the language empty between the bars.
    EXPECT_EQ(FormatManifest(manifest),
              "; zki package manifest\r\n[Package]\r\nVersion=5\r\nName=Hello\r\nTarget=%LOCALAPPDATA%\\Hello\r\n"
              "Privileges=user\r\nDisplayVersion=1.0\r\nShortcut=<task:icons>Hello=bin\\hello.exe|-a\r\n"
              "Run=bin\\hello.exe\r\nTask=icons|default\r\nTaskText=icons||Icons\r\nWelcome=yes\r\n");
    // Choosing the scope lifts the same manifest to 6.
    manifest.Privileges = TPrivileges::Choose;
    EXPECT_NE(FormatManifest(manifest).find("Version=6\r\n"), std::string::npos);
}

// The listings' keys read back as written; any of them makes the manifest
// version 8, and a manifest without them keeps the version of what it
// holds otherwise.
TEST(InstallerManifest, CarriesTheListingsKeys)
{
    TManifest listed;
    listed.Name = "Hello";
    listed.Publisher = "Example Ltd";
    listed.HomePage = "https://example.com/hello";
    listed.SupportUrl = "http://example.com/hello/support?q=1";
    listed.LicenseName = "MIT";
    listed.WingetId = "Example.Hello";
    listed.Description = "Says hello = and more";
    const std::string text = FormatManifest(listed);
    // The listing keys follow Privileges in a fixed order. A Description holding " = " reads back
    // whole.
    EXPECT_EQ(text, "; zki package manifest\r\n[Package]\r\nVersion=8\r\nName=Hello\r\nTarget=\r\n"
                    "Privileges=user\r\nPublisher=Example Ltd\r\nHomePage=https://example.com/hello\r\n"
                    "SupportUrl=http://example.com/hello/support?q=1\r\nLicenseName=MIT\r\n"
                    "WingetId=Example.Hello\r\nDescription=Says hello = and more\r\n");
    const TManifest read = ParseManifest(text);
    EXPECT_EQ(read.HomePage, listed.HomePage);
    EXPECT_EQ(read.SupportUrl, listed.SupportUrl);
    EXPECT_EQ(read.LicenseName, listed.LicenseName);
    EXPECT_EQ(read.WingetId, listed.WingetId);
    EXPECT_EQ(read.Description, listed.Description);
    EXPECT_EQ(FormatManifest(read), text) << "written again the same";
    // The key and the URL scheme match without case, and the value is kept exactly as written.
    EXPECT_EQ(ParseManifest("Version=8\nhomepage=HTTPS://a.example\n").HomePage, "HTTPS://a.example");

    // Each key alone makes version 8, over whatever else the manifest holds;
    // without them each kind keeps its version.
    const struct {
        const char* Kind;
        // Add puts in the least that lifts a plain manifest to Version; the lambdas capture
        // nothing, so they convert to plain function pointers.
        void (*Add)(TManifest&);
        int Version;
    } kinds[] = {
        {"plain", [](TManifest&) {}, 4},
        {"choices",
         [](TManifest& m) {
             m.Tasks = {{"icons", {}, true}};
         },
         5},
        {"scope", [](TManifest& m) { m.Privileges = TPrivileges::Choose; }, 6},
        {"items", [](TManifest& m) { m.MinWindows = "10.0"; }, 7},
    };
    const struct {
        const char* Key;
        // A member pointer, so one loop can set and read back each string field.
        std::string TManifest::*Field;
        const char* Value;
    } keys[] = {
        {"HomePage", &TManifest::HomePage, "https://example.com"},
        {"SupportUrl", &TManifest::SupportUrl, "https://example.com/help"},
        {"LicenseName", &TManifest::LicenseName, "Apache-2.0"},
        {"WingetId", &TManifest::WingetId, "Example.Hello"},
        {"Description", &TManifest::Description, "Hello"},
    };
    // Every kind is paired with every key, 4 times 5 manifests. Each must write version 8 and hold
    // its key, while the kind alone keeps its own version.
    for (const auto& kind : kinds) {
        TManifest manifest;
        manifest.Name = "Hello";
        kind.Add(manifest);
        const std::string without = FormatManifest(manifest);
        EXPECT_NE(without.find("Version=" + std::to_string(kind.Version) + "\r\n"), std::string::npos)
            << kind.Kind << ": " << without;
        for (const auto& key : keys) {
            TManifest with = manifest;
            with.*key.Field = key.Value;
            const std::string withText = FormatManifest(with);
            EXPECT_NE(withText.find("Version=8\r\n"), std::string::npos)
                << kind.Kind << ", " << key.Key << ": " << withText;
            EXPECT_NE(withText.find(std::string(key.Key) + "=" + key.Value + "\r\n"), std::string::npos) << withText;
            EXPECT_EQ(ParseManifest(withText).*key.Field, key.Value) << kind.Kind << ", " << key.Key;
        }
    }
}

// What a listing cannot show is refused where the manifest is written and
// where it is read, naming the key.
TEST(InstallerManifest, RefusesListingsKeysThatDoNotRead)
{
    // Each case gives a line as read and the words its error must contain; the key named is the
    // text before the first '='.
    const struct {
        const char* Line;   // as the manifest holds it
        const char* Fault;  // what the message says
    } cases[] = {
        {"HomePage=example.com", "not an http:// or https:// URL"},
        {"HomePage=ftp://example.com", "not an http:// or https:// URL"},
        {"HomePage=javascript://x", "not an http:// or https:// URL"},
        {"HomePage=https://", "names no address"},
        {"SupportUrl=https://example.com/a b", "holds a space"},
        {"SupportUrl=https://example.com/\x01", "control character"},
        {"LicenseName=MIT\tor GPL", "control character"},
        {"Description=a\x7f", "control character"},
        {"WingetId=Hello", "parts separated by '.'"},
        {"WingetId=A.B.C.D.E.F.G.H.I", "parts separated by '.'"},
        {"WingetId=Example..Hello", "an empty part"},
        {"WingetId=.Example.Hello", "an empty part"},
        {"WingetId=Example.Hello.", "an empty part"},
        {"WingetId=Example.Hello World", "whitespace"},
        {"WingetId=Example.Hello\tWorld", "whitespace"},
        {"WingetId=Example/Tools.Hello", "'/'"},
        {"WingetId=Example.Hello:2", "':'"},
        {"WingetId=Example.Hello|x", "'|'"},
        {"WingetId=Example.Hello*", "'*'"},
        {"WingetId=Example.Hel\"lo", "'\"'"},
    };
    // Only EInvalidManifest is caught, so any other exception escapes and fails the test. A line
    // that reads without error is reported by ADD_FAILURE.
    for (const auto& c : cases) {
        const std::string line = c.Line;
        const std::string key = line.substr(0, line.find('='));
        try {
            ParseManifest("Version=8\n" + line + "\n");
            ADD_FAILURE() << line << " was read";
        } catch (const EInvalidManifest& error) {
            EXPECT_NE(error.Message().find(key), std::string::npos) << error.Message();
            EXPECT_NE(error.Message().find(c.Fault), std::string::npos) << error.Message();
        }
    }
    // Two parts where the second has 33 characters: a single part longer than 32 is refused.
    EXPECT_THROW(CheckWingetId("Example." + std::string(33, 'a'), "WingetId"), EInvalidManifest) << "33 characters";
    std::string longest = std::string(32, 'a');
    for (int i = 0; i < 3; ++i) longest += "." + std::string(31, 'b');  // 32 + 3 * 32 = 128 characters
    EXPECT_NO_THROW(CheckWingetId(longest, "WingetId"));
    // The 128 characters of longest pass, and one more fails, so 128 is the bound on the whole
    // identifier.
    EXPECT_THROW(CheckWingetId(longest + "c", "WingetId"), EInvalidManifest) << "129 characters";
    // The prefix plus kListingUrlMaxSize letters exceeds the bound by the prefix's length.
    EXPECT_THROW(CheckListingUrl("https://example.com/" + std::string(kListingUrlMaxSize, 'a'), "HomePage"),
                 EInvalidManifest);
    // What winget takes passes: eight parts, letters of other scripts (a
    // character each), the characters it allows besides letters.
    std::string umlauts;
    for (int i = 0; i < 32; ++i) umlauts += "\u00fc";  // 32 characters, 64 bytes
    // Eight parts is the most allowed (nine fail above) and two the fewest; '-' and '_' are
    // accepted.
    for (const std::string& good :
         std::vector<std::string> {"A.B", "A.B.C.D.E.F.G.H", "Example.Hello-World_2", "Beispiel." + umlauts})
        EXPECT_NO_THROW(CheckWingetId(good, "WingetId")) << good;
    // The scheme matches without case, and a query and fragment are allowed.
    for (const std::string good : {"https://example.com", "HTTP://EXAMPLE.COM/a?b=c#d"})
        EXPECT_NO_THROW(CheckListingUrl(good, "HomePage")) << good;
    // Written as read: zki refuses what the installer would.
    TManifest bad;
    bad.Name = "Hello";
    // The writer runs the same check as the reader, so a URL with no scheme fails at write time
    // too.
    bad.HomePage = "www.example.com";
    EXPECT_THROW(FormatManifest(bad), EInvalidManifest);
}

// Each item's section refuses what it cannot take, naming the section and
// the key.
TEST(InstallerManifest, RefusesItemsThatDoNotRead)
{
    const struct {
        // Each case is appended to a version 7 header that also declares a task, assoc.
        std::string Text;
        std::string Named;  // what the message must name
    } cases[] = {
        {"[Registry]\nType=string\n", "no Key line"},
        {"[Registry]\nKey=Software\\A\n", "no Type line"},
        {"[Registry]\nKey=Software\\A\nType=text\n", "Type"},
        {"[Registry]\nKey=Software\\A\nType=string\nColour=red\n", "unknown key"},
        {"[Registry]\nKey=Software\\A\nKey=Software\\B\nType=string\n", "given twice"},
        {"[Registry]\nKey=\\Software\\A\nType=string\n", "Key"},
        {"[Registry]\nKey=Software\\A\\\nType=string\n", "Key"},
        {"[Registry]\nKey=Software\\\\A\nType=string\n", "Key"},
        {"[Registry]\nKey=HKLM\\Software\\A\nType=string\n", "the root HKLM"},
        {"[Registry]\nKey=HKEY_CURRENT_USER\\Software\nType=string\n", "the root"},
        {"[Registry]\nRoot=HKCR\nKey=A\nType=string\n", "Root"},
        {"[Registry]\nView=16\nKey=A\nType=string\n", "View"},
        {"[Registry]\nKey=A\nType=dword\nValue=4294967296\n", "not a dword"},
        {"[Registry]\nKey=A\nType=dword\nValue=0x100000000\n", "not a dword"},
        {"[Registry]\nKey=A\nType=dword\nValue=-1\n", "not a dword"},
        {"[Registry]\nKey=A\nType=dword\n", "not a dword"},
        {"[Registry]\nKey=A\nType=qword\nValue=18446744073709551616\n", "not a qword"},
        {"[Registry]\nKey=A\nType=binary\nValue=0g\n", "hex pairs"},
        {"[Registry]\nKey=A\nType=binary\nValue=012\n", "hex pairs"},
        {"[Registry]\nKey=A\nType=string\nValue=a\nValue=b\n", "one line"},
        {"[Registry]\nKey=A\nType=multi\nValue=a\nValue=\n", "not empty"},
        {"[Registry]\nKey=A\nType=string\nValue={home}\n", "unknown placeholder {home}"},
        {"[Registry]\nKey=A\nType=string\nValue={app\n", "without its '}'"},
        {"[Registry]\nKey=A\nType=string\nUninstall=never\n", "Uninstall"},
        {"[Registry]\nKey=A\nType=string\nTask=nope\n", "task nope"},
        {"[Protocol]\nScheme=a\nFile=a.exe\nComponent=assoc\n", "component assoc"},
        {"[Association]\nProgId=A.B\nFile=a.exe\n", "no Extension line"},
        {"[Association]\nExtension=.a\nFile=a.exe\n", "no ProgId line"},
        {"[Association]\nExtension=.a\nProgId=A.B\n", "no File line"},
        {"[Association]\nExtension=a\nProgId=A.B\nFile=a.exe\n", "not an extension"},
        {"[Association]\nExtension=.a.b\nProgId=A.B\nFile=a.exe\n", "not an extension"},
        {"[Association]\nExtension=.a b\nProgId=A.B\nFile=a.exe\n", "not an extension"},
        {"[Association]\nExtension=.a\nProgId=A B\nFile=a.exe\n", "not a ProgID"},
        {"[Association]\nExtension=.a\nProgId=A.B\nFile=..\\a.exe\n", "File"},
        {"[Association]\nExtension=.a\nProgId=A.B\nFile=a.exe\nIcon=a.exe,x\n", "index"},
        {"[Protocol]\nFile=a.exe\n", "no Scheme line"},
        {"[Protocol]\nScheme=hello\n", "no File line"},
        {"[Protocol]\nScheme=hello:\nFile=a.exe\n", "not a URL scheme"},
        {"[Protocol]\nScheme=1hello\nFile=a.exe\n", "not a URL scheme"},
        {"[Protocol]\nScheme=he_llo\nFile=a.exe\n", "not a URL scheme"},
        {"[Prerequisite]\nDescription=x\n", "no File line"},
        {"[Prerequisite]\nFile=a.exe\nSuccessCodes=0,x\n", "\"x\" is not an exit code"},
        {"[Prerequisite]\nFile=a.exe\nSuccessCodes=0,,1\n", "is not an exit code"},
        {"[Prerequisite]\nFile=a.exe\nSuccessCodes=-1\n", "is not an exit code"},
        {"[Prerequisite]\nFile=a.exe\nSkipIfKey=SOFTWARE\\A\n", "SkipIfKey"},
        {"[Prerequisite]\nFile=a.exe\nSkipIfKey=HKLM\n", "no key below"},
        {"[Prerequisite]\nFile=a.exe\nSkipIfName=Installed\n", "without a SkipIfKey"},
        {"[Action]\nWhen=after-install\n", "no File line"},
        {"[Action]\nFile=a.exe\n", "no When line"},
        {"[Action]\nFile=a.exe\nWhen=later\n", "When"},
        {"[Action]\nFile=a.exe\nWhen=after-install\nHidden=maybe\n", "Hidden"},
        {"[Action]\nFile=a.exe\nWhen=after-install\nSuccessCodes=4294967296\n", "not an exit code"},
        {"[Environment]\nValue=x\n", "no Name line"},
        {"[Environment]\nName=A\n", "no Value line"},
        {"[Environment]\nName=A=B\nValue=x\n", "no '='"},
        {"[Environment]\nName=Path\nValue=x\n", "AddToPath"},
        {"[Environment]\nName=A\nValue=x\nMode=replace\n", "Mode"},
        {"[Environment]\nName=A\nValue=x\nComponent=a b\n", "not a name"},
        {"[Settings]\nName=A\n", "unknown section"},
        {"MinWindows=10\n", "not a Windows version"},
        {"MinWindows=10.0.1.2\n", "not a Windows version"},
        {"MaxWindows=ten.0\n", "not a Windows version"},
        {"MinWindows=10.0\nMaxWindows=6.1\n", "newer than MaxWindows"},
        {"MinWindows=10.0.22001\nMaxWindows=10.0.22000\n", "newer than MaxWindows"},
    };
    for (const auto& c : cases) {
        const std::string text = "Version=7\nTask=assoc|default\n" + c.Text;
        try {
            ParseManifest(text);
            ADD_FAILURE() << "read: " << c.Text;
        } catch (const EInvalidManifest& error) {
            EXPECT_NE(error.Message().find(c.Named), std::string::npos) << c.Text << " -> " << error.Message();
            // For section cases the message must also give the section as written and the line of
            // its header; an unknown section is left out because it names no section that way.
            if (c.Text[0] == '[' && c.Text.find("[Settings]") == std::string::npos) {
                EXPECT_NE(error.Message().find(c.Text.substr(0, c.Text.find(']') + 1) + " on line 3"),
                          std::string::npos)
                    << error.Message();
            }
        }
    }
    // A bound without a build takes every build of its version: Windows 11
    // (10.0.22000 on) lies within these.
    EXPECT_NO_THROW(ParseManifest("Version=7\nMinWindows=10.0.22000\nMaxWindows=10.0\n"));
    // The writer refuses what the reader would.
    TManifest manifest = ManifestWithItems();
    // A key that begins with its root is refused when written, as the reader refuses "HKLM\\..."
    // in the cases above.
    manifest.Registry[0].Key = "HKCU\\Software";
    EXPECT_THROW(FormatManifest(manifest), EInvalidManifest);
    manifest = ManifestWithItems();
    manifest.Environment[0].Value = "a\nb";
    EXPECT_THROW(FormatManifest(manifest), EInvalidManifest);
    manifest = ManifestWithItems();
    // A condition naming a task the manifest does not declare is refused at write time.
    manifest.Actions[0].When.Task = "undeclared";
    EXPECT_THROW(FormatManifest(manifest), EInvalidManifest);
}

// The shared checks accept what Windows takes and the numbers as written.
TEST(InstallerManifest, ItemChecksTakeWhatWindowsTakes)
{
    // Extensions take '-' and '_' after the dot, and a single letter suffices.
    for (const std::string good : {".hello", ".h", ".tar-gz", ".x_1"})
        EXPECT_NO_THROW(CheckExtension(good, "e")) << good;
    // After a first letter, schemes take digits, '+', '-' and '.'.
    for (const std::string good : {"hello", "web+hello", "x-y.z", "A1"})
        EXPECT_NO_THROW(CheckScheme(good, "s")) << good;
    // A '/' inside a key is allowed. "HKLMish" is no root, so a root is recognised only as a whole
    // first part.
    for (const std::string good : {"Software\\Hello", "Software\\Classes\\text/plain", "HKLMish\\A"})
        EXPECT_NO_THROW(CheckRegistryKey(good, "k")) << good;
    // Dword takes a 0x prefix for hex and values up to 4294967295; Qword takes up to UINT64_MAX.
    EXPECT_EQ(ParseRegistryNumber("0x10", TRegistryType::Dword, "v"), 16u);
    EXPECT_EQ(ParseRegistryNumber("4294967295", TRegistryType::Dword, "v"), 4294967295u);
    EXPECT_EQ(ParseRegistryNumber("0xFFFFFFFFFFFFFFFF", TRegistryType::Qword, "v"), UINT64_MAX);
    // Pairs may be split by spaces or commas and mix case; an empty text gives no bytes.
    EXPECT_EQ(ParseRegistryBinary("01 ff,2A", "v"), (std::vector<uint8_t> {0x01, 0xff, 0x2a}));
    EXPECT_TRUE(ParseRegistryBinary("", "v").empty());
    // Spaces around each code are skipped.
    EXPECT_EQ(ParseSuccessCodes(" 0, 3010 ", "c"), (std::vector<uint32_t> {0, 3010}));
    const TWindowsVersion version = ParseWindowsVersion("6.1.7601", "w");
    EXPECT_EQ(std::tuple(version.Major, version.Minor, version.Build), std::tuple(6u, 1u, 7601u));
    EXPECT_LT(CompareWindowsVersions(ParseWindowsVersion("6.3", "w"), ParseWindowsVersion("10.0", "w")), 0);
    // An absent build compares equal to build 0.
    EXPECT_EQ(CompareWindowsVersions(ParseWindowsVersion("10.0", "w"), ParseWindowsVersion("10.0.0", "w")), 0);
    // The long root name is read, and the view defaults to Native with an empty value name.
    EXPECT_EQ(ParseRootedKey("HKEY_CURRENT_USER\\Software\\A", "k"),
              (TRegistryProbe {TRegistryRoot::CurrentUser, "Software\\A", "", TRegistryView::Native}));
    // The index is cut at the last comma, so a comma inside the file name stays.
    EXPECT_EQ(IconFile("bin\\a,b.exe,3"), "bin\\a,b.exe");
    // "{{" is a literal brace, and app, sys, pf and tmp are known placeholders. A lone '}' and
    // "%1" pass.
    EXPECT_NO_THROW(CheckPlaceholders("{{app}} {app}{sys}{pf}{tmp} } %1", "a"));
}

TEST(InstallerManifest, TargetsUnderTheSystemsFoldersNeedAdmin)
{
    // An empty target counts as Admin. Folder names match without case, with either slash and on
    // any drive. A variable or folder must match whole: %ProgramFilesData% and "Program Files
    // Extra" need only User.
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
    // Each case is checked on its own, with the target shown when one fails.
    for (const auto& [target, expected] : cases) EXPECT_EQ(DefaultPrivileges(target), expected) << target;
}

}  // namespace
