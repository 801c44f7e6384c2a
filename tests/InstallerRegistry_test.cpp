// The installer's steps besides files that live in the registry: values of
// every type, file types, protocols and environment variables, through the
// fake system. Each is written where Windows looks for it, put back byte
// for byte when a later item fails, partly removed by an upgrade that no
// longer names it, and removed by the uninstaller down to the registry as
// it was before, other programs' values untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "instcompress/ArchiveWriter.h"
#include "platform/PathText.h"
#include "programs/installer/InstallLog.h"
#include "programs/installer/InstallStore.h"
#include "programs/installer/Registration.h"
#include "programs/installer/Upgrade.h"
#include "programs/installer/steps/Associations.h"
#include "programs/installer/steps/EnvironmentStep.h"
#include "programs/installer/steps/RegistryStep.h"
#include "programs/installer/steps/SystemRecord.h"
#include "programs/installer/steps/SystemSteps.h"
#include "support/FakeInstallerCalls.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

// Short names for the two hives and the native view. The native view is the default of both Value
// and Read, so a test that writes to the 32-bit or 64-bit view must also pass that view to Read to
// find the value.
constexpr TRegistryHive HKCU = TRegistryHive::CurrentUser;
constexpr TRegistryHive HKLM = TRegistryHive::LocalMachine;
constexpr TRegistryView kNative = TRegistryView::Native;

// Expected data of a textual type. It defaults to a plain string; an expandable string must be
// asked for explicitly, since tests compare the whole data, type included.
TRegistryData Text(const std::string& text, TRegistryType type = TRegistryType::String)
{
    TRegistryData data;
    data.Type = type;
    data.Text = text;
    return data;
}

// Expected data for Dword or Qword. There is no default type, because the test that a value came
// back must also check which of the two it was written as.
TRegistryData Number(uint64_t number, TRegistryType type)
{
    TRegistryData data;
    data.Type = type;
    data.Number = number;
    return data;
}

// A registry item as a manifest names it, with its value still unparsed text. Root Auto lets the
// install's privileges pick the hive: HKCU for a one-user install, HKLM for all users. For Multi
// items the text is left empty and the strings go into Strings instead.
TRegistrySpec Value(const std::string& key, const std::string& name, TRegistryType type, const std::string& value,
                    TRegistryRoot root = TRegistryRoot::Auto, TRegistryView view = kNative)
{
    TRegistrySpec spec;
    spec.Root = root;
    spec.View = view;
    spec.Key = key;
    spec.Name = name;
    spec.Type = type;
    spec.Value = value;
    return spec;
}

// A file type whose program and icon are given relative to the install target. The value tests
// check the command as the quoted installed program followed by "%1", and the icon as that program
// with ",0".
TAssociationSpec HelloType()
{
    return {".hello", "Hello.Document", "Hello document", "bin\\hello.exe", "\"%1\"", "bin\\hello.exe,0", {}};
}

// A protocol with an empty icon field. FileTypesAndProtocolsGoWhereTheShellLooks relies on this to
// check that no DefaultIcon key is made for it.
TProtocolSpec HelloProtocol() { return {"hello", "URL:Hello", "bin\\hello.exe", "\"%1\"", "", {}}; }

TEnvironmentSpec Variable(const std::string& name, const std::string& value, TEnvironmentMode mode)
{
    return {name, value, mode, {}};
}

// Used only in trace messages, so a failure shows which of the two scopes it came from.
const char* ScopeName(TPrivileges privileges) { return privileges == TPrivileges::Admin ? "all users" : "one user"; }

// Each test starts with an empty fake registry. Loops that run several cases reassign calls_, so
// nothing from one case leaks into the next.
class InstallerRegistry : public ::testing::Test {
protected:
    // Everything the fake registry holds: typed values and keys, and the
    // texts of the environment.
    struct TSnapshot {
        // Keyed by the fake's key identity, so the same path in another hive or view is a separate
        // entry. Equality compares whole maps, so a leftover empty key or a changed value type
        // makes two snapshots differ.
        std::map<TFakeInstallerCalls::TKeyOf, std::map<std::string, TRegistryData>> Values;
        std::set<TFakeInstallerCalls::TKeyOf> Keys;
        std::map<std::pair<TRegistryHive, std::string>, std::map<std::string, std::string>> Texts;

        bool operator==(const TSnapshot&) const = default;
    };
    // Texts is taken from the fake's Registry map, which holds the environment strings read
    // through ReadRegistryText.
    TSnapshot Snapshot() const { return {calls_.Values, calls_.Keys, calls_.Registry}; }

    TPlaceholders Placeholders() const
    {
        // {app} becomes target_, pasted as text: the multi case expects target_ + "\\data", with
        // no path joining. Only USERPROFILE and ProgramFiles resolve here; every other name gives
        // nullopt.
        return {target_, {}, [](const std::string& name) -> std::optional<std::string> {
                    if (name == "USERPROFILE") return std::string("C:\\Users\\ann");
                    if (name == "ProgramFiles") return std::string("C:\\Program Files");
                    return std::nullopt;
                }};
    }

    TManifest Package(TPrivileges privileges) const
    {
        // Only a name and a scope. Each test adds the items it is about, so no other step writes
        // to the fake.
        TManifest manifest;
        manifest.Name = "Hello";
        manifest.Privileges = privileges;
        return manifest;
    }

    // One install of manifest over earlier's record: planned, done, finished.
    TSystemRecord Install(const TManifest& manifest, const TSystemRecord& earlier = {})
    {
        // The constructor already checks every item and resolves placeholders, throwing before
        // anything is written. Do then writes, and Record reports what was made so that a later
        // install or uninstall can act on it. Passing the earlier record is what lets an upgrade
        // remove the items the new manifest no longer names.
        TSystemSteps steps(calls_, manifest, Placeholders(), earlier);
        steps.Do();
        steps.Finish(log_);
        return steps.Record();
    }

    // The uninstall of what record holds, the record read back from its text first.
    void Uninstall(const TSystemRecord& record)
    {
        // Going through FormatSystemRecord and ParseSystemRecord means every uninstall here also
        // tests that the record survives its text form. The name "registry.ini" is only used in
        // parse error messages. A nonzero result fails the test but does not stop it.
        EXPECT_EQ(RemoveSystemRecord(calls_, ParseSystemRecord(FormatSystemRecord(record), "registry.ini"), log_), 0);
    }

    std::optional<TRegistryData> Read(TRegistryHive hive, const std::string& key, const std::string& name,
                                      TRegistryView view = kNative)
    {
        // Returns nullopt when the value is absent, so EXPECT_TRUE and EXPECT_FALSE on the result
        // test for presence alone.
        return calls_.ReadRegistryValue(hive, view, key, name);
    }

    std::optional<std::string> Environment(TRegistryHive hive, const std::string& name)
    {
        // EnvironmentKeyFor picks the user's or the machine's environment key by hive, so the same
        // test body serves both scopes.
        return calls_.ReadRegistryText(hive, EnvironmentKeyFor(hive), name);
    }

    // Another program's value, there before the install.
    void Seed(TRegistryHive hive, const std::string& key, const std::string& name, const TRegistryData& data)
    {
        // Written straight into the fake rather than through the steps, so it appears in no record
        // and must survive every install and uninstall untouched.
        calls_.SetRegistryValue(hive, kNative, key, name, data);
    }

    TFakeInstallerCalls calls_;
    // The log is given an empty path.
    TInstallLog log_ {""};
    std::string target_ = "/programs/Hello";
};

// Every value type, at both scopes, through parsing and placeholder expansion to the data actually
// stored.
TEST_F(InstallerRegistry, ValuesOfEveryTypeLandInTheHiveAndViewAsked)
{
    struct TCase {
        const char* What;
        TRegistrySpec Spec;
        TRegistryHive UserHive, AdminHive;  // where it lands for an install for one user, for all users
        TRegistryData Expected;
    };
    // A multi string with an empty string in the middle. The expectation keeps it, so empty
    // members are neither dropped nor merged.
    TRegistrySpec multi = Value("Software\\Hello", "Folders", TRegistryType::Multi, "");
    multi.Strings = {"{app}\\data", "", "%USERPROFILE%\\docs"};
    TRegistryData multiData;
    multiData.Type = TRegistryType::Multi;
    // {app}\\data becomes "/programs/Hello\\data" and %USERPROFILE%\\docs becomes
    // "C:\\Users\\ann\\docs": each member is expanded separately.
    multiData.Strings = {target_ + "\\data", "", "C:\\Users\\ann\\docs"};
    // "de ad BEEF 00" must give these five bytes. Hex digits may be grouped more than two to a
    // word and in either case, and spaces between groups are skipped.
    TRegistryData binary;
    binary.Type = TRegistryType::Binary;
    binary.Bytes = {0xde, 0xad, 0xbe, 0xef, 0x00};
    // The Expand case names LOCALAPPDATA, which the resolver cannot answer, yet it passes, because
    // that type keeps %VAR% as text. The string case with USERPROFILE expands immediately. The
    // dword and qword cases use the largest value of each width, so neither may overflow while
    // parsing.
    const TCase cases[] = {
        {"string with {app}", Value("Software\\Hello", "InstallDir", TRegistryType::String, "{app}"), HKCU, HKLM,
         Text(target_)},
        {"the default value", Value("Software\\Hello", "", TRegistryType::String, "Hello"), HKCU, HKLM, Text("Hello")},
        {"string expands %VAR% now", Value("Software\\Hello", "Docs", TRegistryType::String, "%USERPROFILE%\\docs"),
         HKCU, HKLM, Text("C:\\Users\\ann\\docs")},
        {"expand keeps %VAR% for Windows",
         Value("Software\\Hello", "Cache", TRegistryType::Expand, "%LOCALAPPDATA%\\Hello;{app}"), HKCU, HKLM,
         Text("%LOCALAPPDATA%\\Hello;" + target_, TRegistryType::Expand)},
        {"dword in hex", Value("Software\\Hello", "Flags", TRegistryType::Dword, "0xFFFFFFFF"), HKCU, HKLM,
         Number(0xFFFFFFFFu, TRegistryType::Dword)},
        {"dword in decimal", Value("Software\\Hello", "Count", TRegistryType::Dword, "42"), HKCU, HKLM,
         Number(42, TRegistryType::Dword)},
        {"qword, all 64 bits", Value("Software\\Hello", "Big", TRegistryType::Qword, "18446744073709551615"), HKCU,
         HKLM, Number(UINT64_MAX, TRegistryType::Qword)},
        {"multi, each string expanded", multi, HKCU, HKLM, multiData},
        {"binary, spaces between pairs", Value("Software\\Hello", "Blob", TRegistryType::Binary, "de ad BEEF 00"), HKCU,
         HKLM, binary},
        {"HKLM whatever the scope",
         Value("Software\\Hello", "Machine", TRegistryType::String, "m", TRegistryRoot::LocalMachine), HKLM, HKLM,
         Text("m")},
        {"HKCU whatever the scope",
         Value("Software\\Hello", "User", TRegistryType::String, "u", TRegistryRoot::CurrentUser), HKCU, HKCU,
         Text("u")},
    };
    for (const TPrivileges privileges : {TPrivileges::User, TPrivileges::Admin}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.What) + ", " + ScopeName(privileges));
            // A fresh fake for each case, so the count of keys checked below counts only this
            // case's writes.
            calls_ = TFakeInstallerCalls();
            TManifest manifest = Package(privileges);
            manifest.Registry = {c.Spec};
            const TSystemRecord record = Install(manifest);
            const TRegistryHive hive = privileges == TPrivileges::Admin ? c.AdminHive : c.UserHive;
            EXPECT_EQ(Read(hive, c.Spec.Key, c.Spec.Name), c.Expected);
            // Values is grouped by key, so exactly one entry means the value went under no other
            // hive, view or key.
            EXPECT_EQ(calls_.Values.size(), 1u);  // nowhere else
            ASSERT_EQ(record.Values.size(), 1u);
            // The record must name the hive actually used, or the uninstall would look for the
            // value in the wrong place.
            EXPECT_EQ(record.Values[0].Hive, hive);
        }
    }
}

TEST_F(InstallerRegistry, AViewGivenIsTheViewWritten)
{
    // Reading the native view finds nothing, so a view given in the manifest is written as given
    // and the fake keeps views apart.
    for (const TRegistryView view : {TRegistryView::Bits32, TRegistryView::Bits64}) {
        calls_ = TFakeInstallerCalls();
        TManifest manifest = Package(TPrivileges::Admin);
        manifest.Registry = {Value("Software\\Hello", "Bits", TRegistryType::Dword, "1", TRegistryRoot::Auto, view)};
        Install(manifest);
        EXPECT_TRUE(Read(HKLM, "Software\\Hello", "Bits", view));
        EXPECT_FALSE(Read(HKLM, "Software\\Hello", "Bits", kNative));
    }
}

// Each bad value is placed after a good one. The good item would show up in calls_.Values if
// checking happened only as items were written.
TEST_F(InstallerRegistry, AValueThatDoesNotReadIsRefusedBeforeAnythingIsWritten)
{
    struct TCase {
        TRegistryType Type;
        std::string Value;
        std::string Problem;
    };
    // The failing dword and qword values are each one past their type's maximum, or carry a stray
    // character, a sign, no digits, or only a prefix. The binary values have an odd digit count or
    // characters that are not hex.
    const TCase cases[] = {
        {TRegistryType::Dword, "4294967296", "not a dword"},
        {TRegistryType::Dword, "12a", "not a dword"},
        {TRegistryType::Dword, "-1", "not a dword"},
        {TRegistryType::Qword, "", "not a qword"},
        {TRegistryType::Qword, "0x", "not a qword"},
        {TRegistryType::Qword, "18446744073709551616", "not a qword"},
        {TRegistryType::Binary, "abc", "hex pairs"},
        {TRegistryType::Binary, "zz", "hex pairs"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value);
        TManifest manifest = Package(TPrivileges::User);
        manifest.Registry = {Value("Software\\Hello", "Good", TRegistryType::String, "x"),
                             Value("Software\\Hello", "Bad", c.Type, c.Value)};
        try {
            // The constructor must throw. If it returns, the value was taken and the test fails.
            TSystemSteps steps(calls_, manifest, Placeholders(), {});
            ADD_FAILURE() << "taken";
        } catch (const EInvalidManifest& error) {
            // The message names the resolved hive (HKCU for a user install), the key and the
            // value's name, so the user can find the item.
            EXPECT_NE(std::string(error.what()).find("HKCU\\Software\\Hello\\Bad"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.Problem), std::string::npos) << error.what();
        }
        // Checked even after the throw: nothing may be written before the refusal, not even the
        // valid first item.
        EXPECT_TRUE(calls_.Values.empty());
    }
    TManifest manifest = Package(TPrivileges::User);
    manifest.Registry = {Value("Software\\Hello", "Where", TRegistryType::String, "{nowhere}")};
    // An unknown placeholder is also refused while planning, through its own exception type.
    EXPECT_THROW(TSystemSteps(calls_, manifest, Placeholders(), {}), EPlaceholderError);
}

// The registry as another program left it: a value under the package's
// key, a type it owns, a variable of the user's.
class InstallerRegistryRollback : public InstallerRegistry {
protected:
    // Each seeded thing is one the manifest touches. InstallDir is a String here but the manifest
    // writes it as Expand, so a restore must bring back the type as well as the text. Sub\\Deep
    // makes nested keys that must vanish again. The .txt type already has a default. LIST gets an
    // entry prepended, while HELLO_HOME is new.
    void SetUp() override
    {
        Seed(HKCU, "Software\\Hello", "InstallDir", Text("D:\\old place"));
        Seed(HKCU, "Software\\Hello", "Other", Number(7, TRegistryType::Dword));
        Seed(HKCU, "Software\\Classes\\.txt", "", Text("txtfile"));
        calls_.WriteRegistryValues(HKCU, kUserEnvironmentKey, {{"LIST", false, "a;b", 0}});
        manifest_ = Package(TPrivileges::User);
        manifest_.Registry = {Value("Software\\Hello", "InstallDir", TRegistryType::Expand, "{app}"),
                              Value("Software\\Hello\\Sub\\Deep", "Level", TRegistryType::Dword, "3")};
        manifest_.Associations = {HelloType(), {".txt", "Hello.Text", "", "bin\\hello.exe", "\"%1\"", "", {}}};
        manifest_.Protocols = {HelloProtocol()};
        manifest_.Environment = {Variable("LIST", "{app}", TEnvironmentMode::Prepend),
                                 Variable("HELLO_HOME", "{app}", TEnvironmentMode::Set)};
    }
    TManifest manifest_;
};

TEST_F(InstallerRegistryRollback, AFailingItemPutsEveryValueAndKeyBack)
{
    // Each place in the list where the failure may come: the first item,
    // one in the middle, the last.
    const char* failingKeys[] = {"Software\\Hello", "Software\\Classes\\.hello\\OpenWithProgids",
                                 "Software\\Classes\\hello\\shell\\open\\command"};
    for (const char* failing : failingKeys) {
        SCOPED_TRACE(failing);
        const TSnapshot before = Snapshot();
        // The fake fails writes under this key with ERegistryError. It is cleared at the end of
        // each pass so that the next pass fails only where it asks.
        calls_.FailingValueKey = failing;
        TSystemSteps steps(calls_, manifest_, Placeholders(), {});
        EXPECT_THROW(steps.Do(), ERegistryError);
        // before is taken afresh on every pass, so each pass checks its own rollback against the
        // state the previous one left.
        EXPECT_TRUE(Snapshot() == before);
        calls_.FailingValueKey.clear();
    }
}

TEST_F(InstallerRegistryRollback, ALaterFailureUndoesAllOfIt)
{
    // Everything written, then the install fails after it (the uninstall
    // entry, a publisher's action).
    const TSnapshot before = Snapshot();
    // Do without Finish, as the installer would be when a step after the registry fails.
    TSystemSteps steps(calls_, manifest_, Placeholders(), {});
    steps.Do();
    EXPECT_EQ(*Read(HKCU, "Software\\Hello", "InstallDir"), Text(target_, TRegistryType::Expand));
    // Prepend puts the new entry first: "a;b" becomes target_ + ";a;b".
    EXPECT_EQ(*Environment(HKCU, "LIST"), target_ + ";a;b");
    steps.Undo();
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_EQ(*Read(HKCU, "Software\\Hello", "InstallDir"), Text("D:\\old place"));  // its type and data
}

TEST_F(InstallerRegistry, FileTypesAndProtocolsGoWhereTheShellLooks)
{
    // The path the command and icon texts are expected to hold, built the same way as the
    // installer builds it.
    const std::string exe = InstalledPath(target_, "bin\\hello.exe");
    struct TExpected {
        std::string Key;
        std::string Name;
        std::string Text;
    };
    // The first row is an OpenWithProgids value named after the ProgID and stored with type None,
    // so it is compared to empty None data rather than text. The protocol gets an empty-named
    // description and an empty "URL Protocol" value.
    const TExpected expected[] = {
        {"Software\\Classes\\.hello\\OpenWithProgids", "Hello.Document", ""},
        {"Software\\Classes\\.hello", "", "Hello.Document"},
        {"Software\\Classes\\Hello.Document", "", "Hello document"},
        {"Software\\Classes\\Hello.Document\\DefaultIcon", "", exe + ",0"},
        {"Software\\Classes\\Hello.Document\\shell\\open\\command", "", "\"" + exe + "\" \"%1\""},
        {"Software\\Classes\\hello", "", "URL:Hello"},
        {"Software\\Classes\\hello", "URL Protocol", ""},
        {"Software\\Classes\\hello\\shell\\open\\command", "", "\"" + exe + "\" \"%1\""},
    };
    for (const TPrivileges privileges : {TPrivileges::User, TPrivileges::Admin}) {
        SCOPED_TRACE(ScopeName(privileges));
        calls_ = TFakeInstallerCalls();
        TManifest manifest = Package(privileges);
        manifest.Associations = {HelloType()};
        manifest.Protocols = {HelloProtocol()};
        // The file type and the protocol are installed together in one pass.
        const TSystemRecord record = Install(manifest);
        const TRegistryHive hive = privileges == TPrivileges::Admin ? HKLM : HKCU;
        for (const TExpected& e : expected) {
            SCOPED_TRACE(e.Key + "\\" + e.Name);
            const bool openWith = e.Key.find("OpenWithProgids") != std::string::npos;
            TRegistryData none;
            none.Type = TRegistryType::None;
            EXPECT_EQ(Read(hive, e.Key, e.Name), openWith ? none : Text(e.Text));
        }
        EXPECT_FALSE(calls_.RegistryKeyExists(hive, kNative, "Software\\Classes\\hello\\DefaultIcon"));  // none given
        // One announcement covers the file type and the protocol together. The uninstall adds
        // exactly one more.
        EXPECT_EQ(calls_.AssociationAnnouncements, 1);
        Uninstall(record);
        // The fake started empty, so after the uninstall even the parent keys the install created
        // must be gone.
        EXPECT_TRUE(calls_.Values.empty());
        EXPECT_TRUE(calls_.Keys.empty());
        EXPECT_EQ(calls_.AssociationAnnouncements, 2);
    }
}

// Seeded before the install, this .hello default belongs to another program and must not be
// replaced.
TEST_F(InstallerRegistry, AnotherProgramsFileTypeIsNeverTakenOver)
{
    // Owned before the install: only "Open with" gains the program.
    Seed(HKCU, "Software\\Classes\\.hello", "", Text("Other.Document"));
    const TSnapshot before = Snapshot();
    TManifest manifest = Package(TPrivileges::User);
    manifest.Associations = {HelloType()};
    const TSystemRecord record = Install(manifest);
    EXPECT_EQ(*Read(HKCU, "Software\\Classes\\.hello", ""), Text("Other.Document"));
    // Only the OpenWithProgids entry is added, so the program still appears under "Open with".
    EXPECT_TRUE(Read(HKCU, "Software\\Classes\\.hello\\OpenWithProgids", "Hello.Document"));
    Uninstall(record);
    // The snapshot match shows that the OpenWithProgids key was removed, while the seeded .hello
    // key and its default stayed.
    EXPECT_TRUE(Snapshot() == before);

    // Free at the install, taken by another program since: the uninstall
    // leaves that program's default.
    calls_ = TFakeInstallerCalls();
    const TSystemRecord second = Install(manifest);
    EXPECT_EQ(*Read(HKCU, "Software\\Classes\\.hello", ""), Text("Hello.Document"));
    // The other program takes the default after the install. The uninstall must see that the value
    // is no longer the one it wrote and leave it alone.
    Seed(HKCU, "Software\\Classes\\.hello", "", Text("Other.Document"));
    Uninstall(second);
    EXPECT_EQ(*Read(HKCU, "Software\\Classes\\.hello", ""), Text("Other.Document"));
    // The install's own keys still go, even though the .hello default is left in place.
    EXPECT_FALSE(calls_.RegistryKeyExists(HKCU, kNative, "Software\\Classes\\.hello\\OpenWithProgids"));
    EXPECT_FALSE(calls_.RegistryKeyExists(HKCU, kNative, "Software\\Classes\\Hello.Document"));
}

TEST_F(InstallerRegistry, EnvironmentVariablesAreSetAddedToAndTakenBack)
{
    // Each row gives the variable's text before the install, after it, and after the uninstall.
    const std::string app = target_;
    struct TCase {
        const char* What;
        TEnvironmentMode Mode;
        std::string Value;
        std::optional<std::string> Before;
        std::string Installed;
        std::optional<std::string> Uninstalled;  // nothing: the value is gone
    };
    // For Set, the uninstall deletes a text the install replaced instead of restoring it, as "old"
    // shows. A text that was already identical is not the install's and stays. For Append and
    // Prepend only the entry is removed, and a variable the install created disappears entirely.
    // Prepending to an empty value gives target_ alone, with no separator, and the uninstall
    // leaves the value empty but present. An entry already in the list is neither added twice nor
    // removed.
    const TCase cases[] = {
        {"set, new", TEnvironmentMode::Set, "{app};%X%", std::nullopt, app + ";%X%", std::nullopt},
        {"set over another text (the install owns it)", TEnvironmentMode::Set, "{app}", "old", app, std::nullopt},
        {"set, the same text there already (not the install's)", TEnvironmentMode::Set, "{app}", app, app, app},
        {"append", TEnvironmentMode::Append, "{app}", "a;b", "a;b;" + app, "a;b"},
        {"prepend", TEnvironmentMode::Prepend, "{app}", "a;b", app + ";a;b", "a;b"},
        {"append, new", TEnvironmentMode::Append, "{app}", std::nullopt, app, std::nullopt},
        {"prepend to an empty value, which stays", TEnvironmentMode::Prepend, "{app}", "", app, ""},
        {"append, the entry there already (not the install's)", TEnvironmentMode::Append, "{app}", "a;" + app,
         "a;" + app, "a;" + app},
    };
    for (const TPrivileges privileges : {TPrivileges::User, TPrivileges::Admin}) {
        const TRegistryHive hive = privileges == TPrivileges::Admin ? HKLM : HKCU;
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.What) + ", " + ScopeName(privileges));
            calls_ = TFakeInstallerCalls();
            // The seeded text goes straight into the environment key, so it is not the install's.
            if (c.Before) calls_.WriteRegistryValues(hive, EnvironmentKeyFor(hive), {{"HELLO", false, *c.Before, 0}});
            TManifest manifest = Package(privileges);
            manifest.Environment = {Variable("HELLO", c.Value, c.Mode)};
            const TSystemRecord record = Install(manifest);
            EXPECT_EQ(Environment(hive, "HELLO"), c.Installed);
            // Only when the install changed the text: it must then be stored as expandable and
            // announced once. A text left as it was triggers neither.
            if (Environment(hive, "HELLO") != c.Before) {
                EXPECT_TRUE(calls_.Value("HELLO")->Expandable);  // %VAR%s stay for Windows to expand
                EXPECT_EQ(calls_.EnvironmentAnnouncements, 1);
            }
            Uninstall(record);
            EXPECT_EQ(Environment(hive, "HELLO"), c.Uninstalled);
        }
    }
    // A value the user changed since the install is not the install's any more.
    calls_ = TFakeInstallerCalls();
    TManifest manifest = Package(TPrivileges::User);
    manifest.Environment = {Variable("HELLO", "{app}", TEnvironmentMode::Set)};
    const TSystemRecord record = Install(manifest);
    calls_.WriteRegistryValues(HKCU, kUserEnvironmentKey, {{"HELLO", false, "mine", 0}});
    Uninstall(record);
    EXPECT_EQ(Environment(HKCU, "HELLO"), "mine");
}

TEST_F(InstallerRegistry, UninstallLeavesTheRegistryAsItWasBefore)
{
    for (const TPrivileges privileges : {TPrivileges::User, TPrivileges::Admin}) {
        SCOPED_TRACE(ScopeName(privileges));
        calls_ = TFakeInstallerCalls();
        const TRegistryHive hive = privileges == TPrivileges::Admin ? HKLM : HKCU;
        // Another program's value in a key the package writes into, and a
        // variable of the user's that the package adds to.
        Seed(hive, "Software\\Vendor", "Other", Text("theirs"));
        Seed(hive, "Software\\Classes\\.txt", "", Text("txtfile"));
        // The empty entry between a and b must survive both the append and the removal. The
        // snapshot compares the exact text "a;;b".
        calls_.WriteRegistryValues(hive, EnvironmentKeyFor(hive), {{"LIST", false, "a;;b", 0}});
        const TSnapshot before = Snapshot();

        TManifest manifest = Package(privileges);
        manifest.Registry = {Value("Software\\Vendor", "Hello", TRegistryType::String, "{app}"),
                             Value("Software\\Vendor\\Hello\\Settings", "Level", TRegistryType::Qword, "0x10"),
                             Value("Software\\Vendor\\Hello\\Settings", "", TRegistryType::String, "settings")};
        manifest.Associations = {HelloType()};
        manifest.Protocols = {HelloProtocol()};
        manifest.Environment = {Variable("LIST", "{app}\\bin", TEnvironmentMode::Append),
                                Variable("HELLO_HOME", "{app}", TEnvironmentMode::Set)};
        const TSystemRecord record = Install(manifest);
        // Proves the install changed something, so the final match cannot pass by doing nothing.
        EXPECT_FALSE(Snapshot() == before);
        Uninstall(record);
        EXPECT_TRUE(Snapshot() == before);
    }
}

TEST_F(InstallerRegistry, AnUpgradeRemovesWhatTheNewVersionNoLongerNames)
{
    Seed(HKCU, "Software\\Hello", "Other", Text("theirs"));
    TManifest first = Package(TPrivileges::User);
    // The first version chooses the extras task. TChoice holds components first and tasks second,
    // as AnItemNotChosenIsNotMade also shows.
    first.Tasks = {{"extras", {}, false}};
    first.Chosen = TChoice {{}, {"extras"}};
    TRegistrySpec kept = Value("Software\\Hello\\Kept", "Seen", TRegistryType::Dword, "1");
    kept.KeepOnUninstall = true;
    TRegistrySpec extra = Value("Software\\Hello\\Extras", "On", TRegistryType::Dword, "1");
    extra.When.Task = "extras";
    first.Registry = {Value("Software\\Hello", "InstallDir", TRegistryType::String, "{app}"),
                      Value("Software\\Hello\\Old", "Gone", TRegistryType::String, "x"), kept, extra};
    first.Associations = {HelloType()};
    first.Environment = {Variable("LIST", "{app}\\old", TEnvironmentMode::Append),
                         Variable("HOME_OF_HELLO", "{app}", TEnvironmentMode::Set)};
    // The record carried into the upgrade. The second install removes what it names but the new
    // manifest no longer makes.
    const TSystemRecord earlier = Install(first);
    ASSERT_TRUE(Read(HKCU, "Software\\Hello\\Extras", "On"));

    // The new version: the same InstallDir, no Old value, the kept value
    // still named, the extras task not chosen this time, no file type, the
    // list's entry moved.
    TManifest second = first;
    // The extras item is still in the manifest, but with its task not chosen it counts as no
    // longer named and is removed.
    second.Chosen = TChoice {};
    second.Registry = {Value("Software\\Hello", "InstallDir", TRegistryType::String, "{app}\\v2"), kept, extra};
    second.Associations.clear();
    second.Environment = {Variable("LIST", "{app}\\new", TEnvironmentMode::Append),
                          Variable("HOME_OF_HELLO", "{app}", TEnvironmentMode::Set)};
    // Reset so the check below counts only announcements made by the upgrade.
    calls_.AssociationAnnouncements = 0;
    const TSystemRecord record = Install(second, earlier);
    EXPECT_EQ(*Read(HKCU, "Software\\Hello", "InstallDir"), Text(target_ + "\\v2"));
    EXPECT_EQ(*Read(HKCU, "Software\\Hello", "Other"), Text("theirs"));
    EXPECT_TRUE(Read(HKCU, "Software\\Hello\\Kept", "Seen"));
    EXPECT_FALSE(calls_.RegistryKeyExists(HKCU, kNative, "Software\\Hello\\Old"));
    EXPECT_FALSE(calls_.RegistryKeyExists(HKCU, kNative, "Software\\Hello\\Extras"));
    EXPECT_FALSE(calls_.RegistryKeyExists(HKCU, kNative, "Software\\Classes\\Hello.Document"));
    EXPECT_EQ(calls_.AssociationAnnouncements, 1);  // the file type went
    // LIST did not exist before the first version. After the move it holds only the new entry, and
    // the old one is taken out.
    EXPECT_EQ(Environment(HKCU, "LIST"), target_ + "\\new");
    EXPECT_EQ(Environment(HKCU, "HOME_OF_HELLO"), target_);

    // The variables the first version made stay the install's: the
    // uninstall of the second removes them.
    Uninstall(record);
    EXPECT_FALSE(Environment(HKCU, "LIST"));
    EXPECT_FALSE(Environment(HKCU, "HOME_OF_HELLO"));
    EXPECT_EQ(*Read(HKCU, "Software\\Hello", "Other"), Text("theirs"));
    // KeepOnUninstall holds through the upgrade and through the uninstall.
    EXPECT_TRUE(Read(HKCU, "Software\\Hello\\Kept", "Seen"));  // kept on uninstall
    EXPECT_FALSE(Read(HKCU, "Software\\Hello", "InstallDir"));
}

TEST_F(InstallerRegistry, AnItemNotChosenIsNotMade)
{
    TManifest manifest = Package(TPrivileges::User);
    manifest.Tasks = {{"assoc", {}, false}};
    // A component named docs, referred to by the value's condition below.
    manifest.Components = {{"docs", {}, false, false, {}}};
    TAssociationSpec type = HelloType();
    type.When.Task = "assoc";
    TRegistrySpec value = Value("Software\\Hello", "Docs", TRegistryType::String, "x");
    value.When.Component = "docs";
    TEnvironmentSpec variable = Variable("HELLO", "x", TEnvironmentMode::Set);
    // Tied to the same task as the file type, so one choice switches both.
    variable.When.Task = "assoc";
    manifest.Associations = {type};
    manifest.Registry = {value};
    manifest.Environment = {variable};
    manifest.Chosen = TChoice {};
    // With nothing chosen, the record is empty and neither announcement is made.
    EXPECT_TRUE(Install(manifest).Empty());
    EXPECT_TRUE(calls_.Values.empty());
    // Registry holds the environment texts, so this shows that no variable was written.
    EXPECT_TRUE(calls_.Registry.empty());
    EXPECT_EQ(calls_.AssociationAnnouncements, 0);
    EXPECT_EQ(calls_.EnvironmentAnnouncements, 0);

    // Choosing the docs component and the assoc task makes all three items at once.
    manifest.Chosen = TChoice {{"docs"}, {"assoc"}};
    Install(manifest);
    EXPECT_TRUE(Read(HKCU, "Software\\Hello", "Docs"));
    EXPECT_TRUE(Read(HKCU, "Software\\Classes\\.hello", ""));
    EXPECT_TRUE(Environment(HKCU, "HELLO"));
}

// Whole runs of the installer: a package whose manifest names one item of
// each kind, installed, upgraded and uninstalled, or failing late.
class InstallerRegistryRun : public InstallerRun {
protected:
    void SetUp() override
    {
        // The base fixture's setup runs first, so the package directory and the fake exist before
        // anything is seeded.
        InstallerRun::SetUp();
        MakePackage("$SCRATCH/app");
        // Another program's value in the package's key, and a list the
        // package adds to.
        calls_.SetRegistryValue(HKCU, kNative, "Software\\Hello", "Other", Text("theirs"));
        calls_.WriteRegistryValues(HKCU, kUserEnvironmentKey, {{"HELLO_LIST", false, "C:\\a;C:\\b", 0}});
        // Taken after seeding. Every whole-run test compares its end state with this.
        before_ = Snapshot();
    }

    // The same shape as the other fixture's snapshot, repeated because this fixture derives from a
    // different base.
    struct TSnapshot {
        std::map<TFakeInstallerCalls::TKeyOf, std::map<std::string, TRegistryData>> Values;
        std::set<TFakeInstallerCalls::TKeyOf> Keys;
        std::map<std::pair<TRegistryHive, std::string>, std::map<std::string, std::string>> Texts;

        bool operator==(const TSnapshot&) const = default;
    };
    // The fake here is the one the base fixture hands to the installer runs.
    TSnapshot Snapshot() const { return {calls_.Values, calls_.Keys, calls_.Registry}; }

    // The package's manifest: a value to keep, one to drop later, a file
    // type, a protocol, an entry in a list.
    TManifest Package() const
    {
        TManifest manifest;
        manifest.Name = "Hello";
        manifest.Target = "$SCRATCH/app";
        manifest.Privileges = TPrivileges::User;
        // Old\\Gone is the last item, so pop_back in the tests removes exactly that value.
        manifest.Registry = {Value("Software\\Hello", "InstallDir", TRegistryType::String, "{app}"),
                             Value("Software\\Hello\\Old", "Gone", TRegistryType::Dword, "1")};
        // The associated program is readme.txt inside the target, checked later through the
        // command text.
        manifest.Associations = {{".hello", "Hello.Document", "Hello document", "readme.txt", "\"%1\"", "", {}}};
        manifest.Protocols = {{"hello", "URL:Hello", "readme.txt", "\"%1\"", "", {}}};
        manifest.Environment = {Variable("HELLO_LIST", "{app}", TEnvironmentMode::Append)};
        return manifest;
    }

    // Archive 1 as the launcher hands it over, holding manifest.
    void WriteArchive1(const TManifest& manifest)
    {
        // The manifest's text is stored as one LH5-compressed entry under kManifestEntryName, in
        // memory first. The finished archive bytes are then written to ZKI1.tmp.
        const std::string text = FormatManifest(manifest);
        TZKInstCompress settings;
        TMemoryStream archive;
        TArchiveWriter writer(archive, settings, "LH5");
        writer.Add(PrepareEntry(settings, kManifestEntryName, reinterpret_cast<const uint8_t*>(text.data()),
                                static_cast<int32_t>(text.size()), kMethodLH5, 0));
        writer.Finish();
        const std::vector<uint8_t> bytes = archive.Bytes();
        Write("ZKI1.tmp", std::string(bytes.begin(), bytes.end()));
    }

    // The installed location in the same normal form the installer writes into values and the
    // list.
    std::string App() const { return NormalPath(P("app")); }

    TSnapshot before_;
};

TEST_F(InstallerRegistryRun, InstalledUpgradedAndUninstalled)
{
    std::string errors;
    WriteArchive1(Package());
    // The errors text is printed if the install fails.
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
    const std::string command = "\"" + InstalledPath(App(), "readme.txt") + "\" \"%1\"";
    EXPECT_EQ(calls_.ReadRegistryValue(HKCU, kNative, "Software\\Hello", "InstallDir"), Text(App()));
    EXPECT_TRUE(calls_.ReadRegistryValue(HKCU, kNative, "Software\\Hello\\Old", "Gone"));
    EXPECT_EQ(calls_.ReadRegistryValue(HKCU, kNative, "Software\\Classes\\.hello", ""), Text("Hello.Document"));
    EXPECT_EQ(calls_.ReadRegistryValue(HKCU, kNative, "Software\\Classes\\Hello.Document\\shell\\open\\command", ""),
              Text(command));
    EXPECT_EQ(calls_.ReadRegistryValue(HKCU, kNative, "Software\\Classes\\hello", "URL Protocol"), Text(""));
    EXPECT_EQ(calls_.ReadRegistryText(HKCU, kUserEnvironmentKey, "HELLO_LIST"), "C:\\a;C:\\b;" + App());
    EXPECT_EQ(calls_.AssociationAnnouncements, 1);
    // InstallDir did not exist before, so its record line carries the delete rule.
    EXPECT_NE(ReadRecord("app", kRegistryRecordName).find("value=HKCU|native|Software\\Hello|InstallDir|delete"),
              std::string::npos);

    // The next version no longer names Old\Gone: it goes with its key.
    TManifest next = Package();
    // The next version drops Old\\Gone, which must go together with its Old key.
    next.Registry.pop_back();
    WriteArchive1(next);
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
    EXPECT_FALSE(calls_.RegistryKeyExists(HKCU, kNative, "Software\\Hello\\Old"));
    EXPECT_EQ(calls_.ReadRegistryValue(HKCU, kNative, "Software\\Hello", "InstallDir"), Text(App()));
    // Reinstalling does not add the list entry a second time.
    EXPECT_EQ(calls_.ReadRegistryText(HKCU, kUserEnvironmentKey, "HELLO_LIST"), "C:\\a;C:\\b;" + App());

    ASSERT_EQ(Run({"--uninstall", P("app"), "/S"}, errors), 0) << errors;
    EXPECT_TRUE(Snapshot() == before_);
    // The registry record is removed along with the uninstall.
    EXPECT_FALSE(fs::exists(Root() / RecordFile("app", kRegistryRecordName)));
}

TEST_F(InstallerRegistryRun, ALateFailureLeavesTheRegistryAsItWas)
{
    // The uninstall entry is written in these runs, so it can be made to fail after every item is
    // done.
    registerForUninstall_ = true;
    struct TCase {
        const char* What;
        std::string FailingRegistryKey;  // the uninstall entry's
        std::string FailingValueKey;     // an item's
    };
    const TCase cases[] = {
        {"the uninstall entry fails", std::string(kUninstallKeyRoot) + UninstallKeyName("Hello"), ""},
        {"the protocol's command fails", "", "Software\\Classes\\hello\\shell\\open\\command"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        calls_.FailingRegistryKey = c.FailingRegistryKey;
        calls_.FailingValueKey = c.FailingValueKey;
        WriteArchive1(Package());
        std::string errors;
        // A result of 1, with the fake's "access denied" text among the errors.
        EXPECT_EQ(Install(errors, {"/S"}), 1) << errors;
        EXPECT_NE(errors.find("access denied"), std::string::npos) << errors;
        // The installed file is rolled back along with the registry.
        EXPECT_FALSE(fs::exists(Root() / "app" / "readme.txt"));
        // The same before_ serves both cases, because each failing run must leave the state
        // untouched.
        EXPECT_TRUE(Snapshot() == before_);
    }

    // Over an installed version: the registry as that version left it, and
    // its record still whole, so that its uninstall takes everything.
    calls_.FailingRegistryKey.clear();
    calls_.FailingValueKey.clear();
    std::string errors;
    WriteArchive1(Package());
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
    const TSnapshot installed = Snapshot();
    TManifest next = Package();
    next.Registry.pop_back();
    // Old\\Gone is dropped and New\\Level added, so a correct rollback must both restore Old and
    // remove New.
    next.Registry.push_back(Value("Software\\Hello\\New", "Level", TRegistryType::Dword, "2"));
    WriteArchive1(next);
    calls_.FailingRegistryKey = std::string(kUninstallKeyRoot) + UninstallKeyName("Hello");
    EXPECT_EQ(Install(errors, {"/S"}), 1) << errors;
    // The failed upgrade leaves the first version's values and keys, and its record, as they were.
    EXPECT_TRUE(Snapshot() == installed);
    calls_.FailingRegistryKey.clear();
    TInstallerEnvironment fromUninstaller = Environment(errors);
    // The uninstall runs as the installed uninstaller, from inside the target folder.
    fromUninstaller.ProgramPath = (Root() / "app" / "uninstall.exe").string();
    EXPECT_EQ(RunInstaller({"/UNINSTALL", "/S"}, fromUninstaller), 0) << err_;
    // The uninstall entry's key is taken out of the fake's texts before comparing, since before_
    // was taken without it.
    calls_.Registry.erase({HKCU, std::string(kUninstallKeyRoot) + UninstallKeyName("Hello")});
    EXPECT_TRUE(Snapshot() == before_);
}

TEST(SystemRecord, ReadsBackWhatItWrites)
{
    // The round trip must give back an equal record, field by field.
    TSystemRecord record;
    // Names may hold the record's separator, its escape and line breaks.
    record.Values = {{HKCU, TRegistryView::Bits32, "Software\\A|B", "100%|\nx", TRemovalRule::Delete, "", false},
                     {HKLM, kNative, "Software\\Classes\\.hello", "", TRemovalRule::IfUnchanged, "Hello|Doc", true}};
    // The literal "%25" checks that text already looking like an escape is escaped again, not read
    // as one.
    record.Keys = {{HKLM, TRegistryView::Bits64, "Software\\A|B\\%25"}};
    record.Environment = {{HKCU, "LIST", TEnvironmentMode::Prepend, "C:\\a%b%;\r\n", true},
                          {HKLM, "X", TEnvironmentMode::Set, "", false}};
    EXPECT_EQ(ParseSystemRecord(FormatSystemRecord(record), "registry.ini"), record);
    // An empty record formats and parses back to an empty record.
    EXPECT_TRUE(ParseSystemRecord(FormatSystemRecord({}), "registry.ini").Empty());
}

TEST(SystemRecord, ALineThatDoesNotReadIsNamed)
{
    // Each bad line is placed after a comment and one valid line, so the reported line is always
    // 3. That shows comment lines are counted and the valid line is accepted first.
    const char* lines[] = {
        "value=HKXX|native|Software\\A|N|delete||registry",   // no such hive
        "value=HKCU|16|Software\\A|N|delete||registry",       // no such view
        "value=HKCU|native|Software\\A|N|restore||registry",  // no such rule
        "value=HKCU|native||N|delete||registry",              // no key
        "value=HKCU|native|Software\\A|N|delete|",            // a field short
        "key=HKCU|native|Software\\A%7",                      // a broken escape
        "environment=HKCU|X|replace|v|yes",                   // no such mode
        "environment=HKCU|X|set|v|maybe",
        "something=else",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        try {
            ParseSystemRecord(std::string("; comment\nkey=HKCU|native|Software\n") + line + "\n", "R:\\registry.ini");
            ADD_FAILURE() << "read";
        } catch (const ESystemRecordError& error) {
            // The message must name the file as given and the line number, so a damaged record can
            // be found.
            EXPECT_NE(std::string(error.what()).find("R:\\registry.ini: line 3"), std::string::npos) << error.what();
        }
    }
}

}  // namespace
