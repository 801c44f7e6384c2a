// The package file of zki package: what each key gives, paths taken from
// the file's directory, the faults it reports with their line, and through
// RunZki the command line over the file, zki.toml in the current directory
// and a package built from a file alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "package/Manifest.h"
#include "platform/Exception.h"
#include "programs/zki/PackageConfig.h"
#include "programs/zki/ZkiCommands.h"
#include "support/Fixtures.h"
#include "support/PeImage.h"
#include "support/ScratchDirectory.h"
#include "support/ZkiRun.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

// Makes dir the current directory for the object's life.
class TCurrentDirectory {
public:
    // Saves the current directory before changing it, so the destructor can put it back. If
    // fs::current_path(dir) throws (for example when dir does not exist), construction fails and
    // the destructor never runs, which is harmless because the directory was never changed. Nested
    // objects restore in reverse order.
    explicit TCurrentDirectory(const fs::path& dir) : before_(fs::current_path()) { fs::current_path(dir); }
    ~TCurrentDirectory() { fs::current_path(before_); }

private:
    // The directory that was current at construction; the destructor makes it current again.
    fs::path before_;
};

// The texts of a list joined with ";", to compare a list in one string.
std::string Joined(const std::vector<std::string>& texts)
{
    std::string joined;
    // The separator goes in front of every text after the first, so {"bin", "readme.txt"} gives
    // "bin;readme.txt", one text gives itself and an empty list gives "".
    for (const std::string& text : texts) joined += (joined.empty() ? "" : ";") + text;
    return joined;
}

// Each test gets its own scratch tree from TScratchDirectory, whose Write and P build every file
// and path the cases use.
class PackageConfig : public ::testing::Test, public TScratchDirectory {
protected:
    PackageConfig() : TScratchDirectory("zki-config-") {}

    // Reads text as the package file conf/zki.toml.
    TPackageCommand ReadText(const std::string& text, TPackageConfigKeys* keys = nullptr) const
    {
        // Rewrites the same file on every call, so one case's text never carries into the next.
        Write("conf/zki.toml", text);
        // A fresh default command per call, so each case sees only the fields its own text sets.
        TPackageCommand command;
        // ReadPackageConfig fills command in place and returns the keys the file named; the keys
        // are copied out only when the caller passed a place for them.
        const TPackageConfigKeys read = ReadPackageConfig(P("conf/zki.toml"), command);
        if (keys != nullptr) *keys = read;
        return command;
    }

    // The message ReadPackageConfig raises for text, or "" when it reads.
    std::string FaultOf(const std::string& text) const
    {
        // Only EPackageConfigError is caught. Any other exception, such as a file error, escapes
        // and fails the test. A text that reads cleanly returns "", which never matches an
        // expected message.
        try {
            ReadText(text);
        } catch (const EPackageConfigError& error) {
            return error.Message();
        }
        return "";
    }
};

// Table-driven: each case is a one-key package file, an accessor that turns the field it sets into
// a string, and the expected string. The accessors that dereference with * presume the key fills
// that optional field.
TEST_F(PackageConfig, EachKeySetsItsField)
{
    struct TCase {
        std::string Text;
        // std::function lets every captureless generic lambda of the table share one type; each is
        // called with a TPackageCommand.
        std::function<std::string(const TPackageCommand&)> Field;
        std::string Expected;
    };
    // The file's own directory, the base that relative paths in the cases below resolve against.
    const std::string conf = P("conf");
    const TCase cases[] = {
        // Paths of this machine are taken from the file's directory.
        {"output = 'dist/setup.exe'", [](const auto& c) { return c.Output; }, conf + "/dist/setup.exe"},
        {"output = '/srv/setup.exe'", [](const auto& c) { return c.Output; }, "/srv/setup.exe"},
        {"launcher = 'stubs/l.exe'", [](const auto& c) { return c.Launcher; }, conf + "/stubs/l.exe"},
        // ...and written lexically normal: no "." or "name/.." parts.
        {"installer = '../i.exe'", [](const auto& c) { return c.Installer; }, P("i.exe")},
        {"license = './docs/../LICENSE.txt'", [](const auto& c) { return *c.License; }, conf + "/LICENSE.txt"},
        {"directory = '.'", [](const auto& c) { return c.Directory; }, conf + "/"},
        {"icon = 'app.ico'", [](const auto& c) { return *c.Icon; }, conf + "/app.ico"},
        {"license = 'LICENSE.txt'", [](const auto& c) { return *c.License; }, conf + "/LICENSE.txt"},
        {"directory = 'payload'", [](const auto& c) { return c.Directory; }, conf + "/payload"},
        // The files are relative to the directory, or to the file's own one.
        {"files = ['bin', 'readme.txt']", [](const auto& c) { return Joined(c.Paths) + " in " + c.Directory; },
         "bin;readme.txt in " + conf},
        {"directory = 'payload'\nfiles = ['.']", [](const auto& c) { return Joined(c.Paths) + " in " + c.Directory; },
         ". in " + conf + "/payload"},
        // Texts of the installed machine stay as written.
        {"target = '%ProgramFiles%\\App'", [](const auto& c) { return c.Target; }, "%ProgramFiles%\\App"},
        {"add-to-path = 'bin'", [](const auto& c) { return *c.AddToPath; }, "bin"},
        {"run = 'bin\\app.exe'", [](const auto& c) { return *c.Run; }, "bin\\app.exe"},
        {"name = \"Hello \\u00e9\"", [](const auto& c) { return *c.Name; }, "Hello \xC3\xA9"},
        {"id = 'org.example.app'", [](const auto& c) { return *c.Id; }, "org.example.app"},
        {"version = '1.2.3'", [](const auto& c) { return *c.Version; }, "1.2.3"},
        {"product = 'App'", [](const auto& c) { return *c.Product; }, "App"},
        {"company = 'Example'", [](const auto& c) { return *c.Company; }, "Example"},
        {"description = 'App setup'", [](const auto& c) { return *c.Description; }, "App setup"},
        {"copyright = '(c) Example'", [](const auto& c) { return *c.Copyright; }, "(c) Example"},
        // What the listings show, as written.
        {"homepage = 'https://example.com/app'", [](const auto& c) { return *c.HomePage; }, "https://example.com/app"},
        {"support-url = 'http://example.com/help'", [](const auto& c) { return *c.SupportUrl; },
         "http://example.com/help"},
        {"license-name = 'MIT'", [](const auto& c) { return *c.LicenseName; }, "MIT"},
        {"winget-id = 'Example.App'", [](const auto& c) { return *c.WingetId; }, "Example.App"},
        // Choices are taken in any letter case, as the command line takes them.
        {"arch = 'X64'", [](const auto& c) { return c.Arch; }, "x64"},
        {"privileges = 'Admin'", [](const auto& c) { return *c.Privileges; }, "admin"},
        {"privileges = 'Choose'", [](const auto& c) { return *c.Privileges; }, "choose"},
        {"default-scope = 'ALL'", [](const auto& c) { return *c.DefaultScope; }, "all"},
        {"user-target = '%LOCALAPPDATA%\\App'", [](const auto& c) { return c.UserTarget; }, "%LOCALAPPDATA%\\App"},
        {"method = 'LH5'", [](const auto& c) { return c.Method; }, "lh5"},
        {"native = true", [](const auto& c) { return std::to_string(c.Native); }, "1"},
        {"level = 9", [](const auto& c) { return std::to_string(c.Level); }, "9"},
        {"jobs = 256", [](const auto& c) { return std::to_string(c.Jobs); }, "256"},
        {"solid-block = 4096", [](const auto& c) { return std::to_string(c.SolidBlock); }, "4096"},
        {"dictionary = 67108864", [](const auto& c) { return std::to_string(c.Dictionary); }, "67108864"},
        // Shortcuts as strings, as tables, or both, in their order.
        {"shortcuts = ['App=bin\\app.exe|--fast', { name = 'Guide', file = 'guide.txt' },\n"
         "             { name = 'Tool', file = 'tool.exe', args = '-x \"a b\"' }]",
         [](const auto& c) { return Joined(c.Shortcuts); },
         "App=bin\\app.exe|--fast;Guide=guide.txt;Tool=tool.exe|-x \"a b\""},
        {"desktop-shortcuts = [{ name = 'App', file = 'app.exe', args = 'a|b' }]",
         [](const auto& c) { return Joined(c.DesktopShortcuts); }, "App=app.exe|a|b"},
        // What a shortcut or the PATH entry needs chosen leads its text.
        {"desktop-shortcuts = [{ name = 'App', file = 'app.exe', task = 'icon', component = 'core' }]",
         [](const auto& c) { return Joined(c.DesktopShortcuts); }, "<task:icon component:core>App=app.exe"},
        {"add-to-path = { dir = 'bin', task = 'path' }", [](const auto& c) { return *c.AddToPath; }, "<task:path>bin"},
        // Components and tasks; a description by language keeps the order written.
        {"[[components]]\nname = 'core'\ndescription = 'Program'\nfiles = ['bin', 'a.txt']\nrequired = true\n"
         "[[components]]\nname = 'docs'\ndescription = { de = 'Doku', en = 'Docs' }\ndefault = false\n",
         [](const auto& c) {
             // The component's text: name, flags, entries in brackets, each language:text pair,
             // then the pick.
             std::string text;
             for (const TComponentSpec& k : c.Components) {
                 text += k.Name + (k.Required ? " required" : "") + (k.Default ? " default" : "") + " [" +
                         Joined(k.Entries) + "]";
                 for (const TLocalText& d : k.Descriptions) text += " " + d.Language + ":" + d.Text;
                 text += " picks " + PickText(k.Descriptions) + "\n";
             }
             return text;
         },
         "core required default [bin;a.txt] :Program picks Program\ndocs [] de:Doku en:Docs picks Docs\n"},
        {"[[tasks]]\nname = 'icon'\ndescription = { fr = 'Icône', de = 'Symbol' }\n[[tasks]]\nname = 'path'\n"
         "default = false\n",
         [](const auto& c) {
             // One line per task: its name, " default" unless default = false, and the description
             // PickText chooses.
             std::string text;
             for (const TTaskSpec& t : c.Tasks)
                 text += t.Name + (t.Default ? " default" : "") + " picks " + PickText(t.Descriptions) + "\n";
             return text;
         },
         "icon default picks Icône\npath picks \n"},
    };
    // SCOPED_TRACE labels any failure with the case's TOML text. EXPECT_EQ lets later cases run
    // after a mismatch, but a case that throws ends the test there.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(c.Field(ReadText(c.Text)), c.Expected);
    }
}

TEST_F(PackageConfig, SaysWhichKeysItSetAndLeavesTheRest)
{
    // Receives the names ReadPackageConfig reports as set by the file.
    TPackageConfigKeys keys;
    // A comment line, two scalars and an array. Only the three key names should come back, and the
    // comment adds none.
    const TPackageCommand command = ReadText("# a comment\nname = 'App'\nlevel = 3\nfiles = ['a']\n", &keys);
    // The expected names are in alphabetical order, not the file's order (name, level, files).
    EXPECT_EQ(keys, (TPackageConfigKeys {"files", "level", "name"}));
    // "files" without "directory" sets Directory, but the key was not in the file.
    EXPECT_EQ(command.Directory, P("conf"));
    // A default-constructed command is the yardstick for the fields the file never named.
    const TPackageCommand defaults;
    EXPECT_EQ(command.Output, defaults.Output);
    EXPECT_EQ(command.Arch, defaults.Arch);
    EXPECT_EQ(command.Method, defaults.Method);
    EXPECT_EQ(command.SolidBlock, defaults.SolidBlock);
    EXPECT_EQ(command.Target, "");
    // Optional fields stay empty and Native stays false when their keys are absent.
    EXPECT_FALSE(command.Id || command.Version || command.Native);

    // An empty file names no keys and changes nothing. A field set before the call survives, so
    // reading overlays the keys present rather than resetting the command.
    Write("conf/zki.toml", "");
    TPackageCommand untouched;
    untouched.Name = "kept";
    EXPECT_TRUE(ReadPackageConfig(P("conf/zki.toml"), untouched).empty());
    EXPECT_EQ(untouched.Name, "kept");
}

// Each message starts with the file's path and ":", then the line number. The line is that of the
// offending value: an array element's own line, a [[table]] header when a required key is missing,
// or the second of two clashing lines. Component and task names and licence languages clash
// regardless of letter case ("core" and "Core", "de" and "DE"). When the file has several faults,
// the one on the earliest line is reported, whatever key it concerns. The parser's own faults are
// checked only as far as the line prefix, since their wording is the parser's.
TEST_F(PackageConfig, FaultsNameTheFileTheLineAndTheKey)
{
    struct TCase {
        std::string Text;
        std::string Message;  // after "<file>:"
    };
    const TCase cases[] = {
        {"name = 'App'\n\nnmae = 'App'\n", "3: unknown key \"nmae\"; did you mean \"name\"?"},
        {"licence = 'COPYING'\n", "1: unknown key \"licence\"; did you mean \"license\"?"},
        {"frobnicate = 1\n", "1: unknown key \"frobnicate\"$"},
        {"[package]\nname = 'App'\n", "1: unknown key \"package\""},
        {"name = 'App'\n\nlevel = '3'\n", "3: \"level\" must be an integer"},
        {"level = 10", "1: \"level\" must be 1 to 9"},
        {"level = 0", "1: \"level\" must be 1 to 9"},
        {"jobs = 0", "1: \"jobs\" must be 1 to 256"},
        {"solid-block = 4095", "1: \"solid-block\" must be 4096 to 1073741824"},
        {"dictionary = 67108865", "1: \"dictionary\" must be 4096 to 67108864"},
        {"level = 3.0", "1: \"level\" must be an integer"},
        {"name = 3", "1: \"name\" must be a string"},
        {"output = ''", "1: \"output\" must be a path, not empty"},
        {"native = 'yes'", "1: \"native\" must be true or false"},
        {"arch = 'arm64'", "1: \"arch\" must be \"x86\" or \"x64\""},
        {"privileges = 'root'", "1: \"privileges\" must be \"user\", \"admin\" or \"choose\""},
        {"default-scope = 'everyone'", "1: \"default-scope\" must be \"user\" or \"all\""},
        {"method = 'rle'", "1: \"method\" must be \"lzma\", \"lh5\", \"lzh\" or \"non\""},
        {"native = true\narch = 'x64'\n", "2: \"arch\" must be left out when \"native\" is true"},
        // The listings' keys, checked as the installer's manifest checks them.
        {"name = 'App'\nhomepage = 'www.example.com'",
         "2: \"homepage\" \"www.example.com\": not an http:// or https:// URL"},
        {"homepage = 42", "1: \"homepage\" must be a string"},
        {"support-url = 'https://example.com/a b'", "1: \"support-url\" \"https://example.com/a b\": holds a space"},
        {"support-url = 'mailto:help@example.com'", "1: \"support-url\" \"mailto:help@example.com\": not an http://"},
        {"license-name = \"MIT\\nGPL\"", "1: \"license-name\" \"MIT\nGPL\": holds a control character"},
        {"winget-id = 'Hello'", "1: \"winget-id\" \"Hello\": not 2 to 8 parts separated by '.'"},
        {"winget-id = 'Example.Hello World'", "1: \"winget-id\" \"Example.Hello World\": holds whitespace"},
        {"winget-id = 'Example..Hello'", "1: \"winget-id\" \"Example..Hello\": holds an empty part"},
        {"winget-id = 'Example.Hello:1'", "1: \"winget-id\" \"Example.Hello:1\": holds ':'"},
        {"home-page = 'https://example.com'", "1: unknown key \"home-page\"; did you mean \"homepage\"?"},
        {"files = 'bin'", "1: \"files\" must be an array of strings"},
        {"files = [\n  'bin',\n  3,\n]", "3: \"files\" must be an array of strings"},
        {"shortcuts = 'App=app.exe'", "1: \"shortcuts\" must be an array of"},
        {"shortcuts = [\n  42,\n]", "2: \"shortcuts\" must be an array of"},
        {"shortcuts = [{ name = 'App', file = 'app.exe', icon = 'a.ico' }]",
         "1: unknown key \"icon\" in \"shortcuts\""},
        {"desktop-shortcuts = [{ name = 'App', file = 1 }]", "1: \"desktop-shortcuts\": \"file\" must be a string"},
        {"shortcuts = [{ file = 'app.exe' }]", "1: \"shortcuts\": a shortcut needs a name and a file"},
        {"shortcuts = [{ name = 'A=B', file = 'app.exe' }]", "1: \"shortcuts\": the name \"A=B\" holds \"=\""},
        // Components and tasks: their tables, names and descriptions.
        {"components = ['core']", "1: \"components\" must be an array of tables ([[components]])"},
        {"[[components]]\nname = 'core'\nsize = 3\n", "3: unknown key \"size\" in \"components\""},
        {"[[components]]\nfiles = ['bin']\n", "1: \"components\": a component needs a name"},
        {"[[components]]\nname = 'core docs'\n", "2: \"components\": \"name\": \"core docs\" is not a name"},
        {"[[components]]\nname = 'a,b'\n", "2: \"components\": \"name\": \"a,b\" is not a name"},
        {"[[components]]\nname = 'core'\n[[components]]\nname = 'Core'\n",
         "3: \"components\": the component name \"Core\" is given twice"},
        {"[[components]]\nname = 'core'\nfiles = 'bin'\n", "3: \"components\": \"files\" must be an array of paths"},
        {"[[components]]\nname = 'core'\nrequired = 'yes'\n", "3: \"components\": \"required\" must be true or false"},
        {"[[components]]\nname = 'core'\ndescription = 3\n",
         "3: \"components\": \"description\" must be a string or a table by language"},
        {"[[components]]\nname = 'core'\ndescription = { en = 3 }\n",
         "3: \"components\": \"description\": \"en\" must be a string"},
        {"[[tasks]]\nname = 'icon'\nfiles = ['bin']\n", "3: unknown key \"files\" in \"tasks\""},
        {"[[tasks]]\nname = 'icon'\n[[tasks]]\nname = 'icon'\n", "3: \"tasks\": the task name \"icon\" is given twice"},
        {"shortcuts = [{ name = 'App', file = 'app.exe', task = 'a b' }]",
         "1: \"shortcuts\": \"task\" must name a task"},
        {"add-to-path = { dir = 'bin', when = 'x' }", "1: unknown key \"when\" in \"add-to-path\""},
        {"add-to-path = { task = 'path' }", "1: \"add-to-path\" must be a table with a \"dir\""},
        {"add-to-path = 3", "1: \"add-to-path\" must be a directory, or a table {dir, task, component}"},
        // The licence: a path, or paths by language.
        {"license = 3", "1: \"license\" must be a path, or a table of paths by language"},
        {"license = ['LICENSE.txt']", "1: \"license\" must be a path, or a table of paths by language"},
        {"license = {}", "1: \"license\" must be a path, or a table of paths by language"},
        {"license = { 'e n' = 'a.txt' }", "1: \"license\": \"e n\" is not a language code"},
        {"[license]\nen = 'a.txt'\nd = 'b.txt'\n", "3: \"license\": \"d\" is not a language code"},
        {"license = { en = 3 }", "1: \"license\": \"en\" must be a path, not empty"},
        {"license = { en = '' }", "1: \"license\": \"en\" must be a path, not empty"},
        {"license = { de = 'a.txt', DE = 'b.txt' }", "1: \"license\": \"DE\": the language is given twice (as \"de\")"},
        // The first fault by line, whatever the order of the names.
        {"zzz = 1\nlevel = 'x'\n", "1: unknown key \"zzz\""},
        {"level = 'x'\nzzz = 1\n", "1: \"level\" must be an integer"},
        // The parser's own faults, at its line.
        {"name = 'App'\nlevel = \n", "2: "},
        {"name = 'App'\nname = 'Other'\n", "2: "},
        {"name = 'App\n", "1: "},
    };
    // The cases run in order, each failure labelled with its text.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // "" here means the text was read without a fault, which no expected message matches.
        const std::string message = FaultOf(c.Text);
        // A message ending in "$" is the whole message: no suggestion follows.
        if (c.Message.back() == '$') {
            // Appending "$" to the actual message and comparing the whole string demands exact
            // equality, so a trailing "; did you mean ..." would fail this case.
            EXPECT_EQ(message + "$", P("conf/zki.toml") + ":" + c.Message);
        } else {
            // rfind with position 0 can only match at the very start, so this is a starts-with
            // test; a message that lacks the prefix yields npos, not 0.
            EXPECT_EQ(message.rfind(P("conf/zki.toml") + ":" + c.Message, 0), 0u) << message;
        }
    }
}

// The tables of the items besides files: each field as the manifest
// carries it, the defaults for what is left out.
TEST_F(PackageConfig, ItemTablesReadIntoTheManifestsItems)
{
    // Literal TOML strings in single quotes keep their backslashes as written. Basic strings in
    // double quotes unescape them, so "{app}\\b" arrives as {app}\b.
    const TPackageCommand command = ReadText(R"(min-windows = "6.1"
max-windows = "10.0.22631"
[[registry]]
key = 'Software\Hello'
name = "InstallDir"
value = '{app}'
[[registry]]
root = "hklm"
key = 'Software\Hello'
type = "dword"
value = 4294967295
view = 32
uninstall = "keep"
task = "reg"
[[registry]]
root = "HKCU"
key = 'Software\Hello'
name = "Mask"
type = "qword"
value = "0xFFFFFFFFFFFFFFFF"
view = "64"
[[registry]]
key = 'Software\Hello'
name = "List"
type = "multi"
value = ["a", "{app}\\b"]
component = "core"
[[registry]]
key = 'Software\Hello'
name = "Blob"
type = "binary"
value = "00 ff"
[[associations]]
extension = ".hello"
prog-id = "Hello.Document"
description = "Hello document"
file = 'bin\hello.exe'
arguments = '"%1"'
icon = 'bin\hello.exe,0'
[[protocols]]
scheme = "hello"
description = "URL:Hello"
file = 'bin\hello.exe'
arguments = '"%1"'
icon = 'bin\hello.ico'
[[prerequisites]]
description = "Visual C++ runtime"
file = 'redist\vc_redist.x64.exe'
arguments = "/install /quiet /norestart"
success-codes = [0, 1638, 3010, -2147024891, 4294967295]
skip-if = { registry = 'HKLM\SOFTWARE\Microsoft\VisualStudio\14.0\VC\Runtimes\x64', name = "Installed", view = 64 }
[[prerequisites]]
file = 'redist\other.exe'
[[actions]]
file = 'bin\hello.exe'
arguments = "--register {app}"
success-codes = [0, 1]
hidden = false
[[actions]]
file = 'bin\hello.exe'
when = "before-uninstall"
[[environment]]
name = "HELLO_HOME"
value = '{app}'
[[environment]]
name = "HELLO_PLUGINS"
value = '{app}\plugins'
mode = "append"
)");
    // Kept as the strings written; the version checks appear among the item faults below.
    EXPECT_EQ(command.MinWindows, "6.1");
    EXPECT_EQ(command.MaxWindows, "10.0.22631");
    // Positional expectations. Omitted fields default: root to Auto, type to String, name to "".
    // Root is taken in any case ("hklm", "HKCU"), and view as the integer 32 or the string "64".
    // The bool field is true only for the entry with uninstall = "keep". The dword's integer
    // 4294967295 becomes the text "4294967295", and the qword string stays as written. A multi
    // value goes to the list with an empty text. The last field holds {task, component}, so task =
    // "reg" gives {"reg", ""} and component = "core" gives {"", "core"}.
    const std::vector<TRegistrySpec> registry = {
        {TRegistryRoot::Auto, "Software\\Hello", "InstallDir", TRegistryType::String, "{app}", {}, false, {}, {}},
        {TRegistryRoot::LocalMachine,
         "Software\\Hello",
         "",
         TRegistryType::Dword,
         "4294967295",
         {},
         true,
         TRegistryView::Bits32,
         {"reg", ""}},
        {TRegistryRoot::CurrentUser,
         "Software\\Hello",
         "Mask",
         TRegistryType::Qword,
         "0xFFFFFFFFFFFFFFFF",
         {},
         false,
         TRegistryView::Bits64,
         {}},
        {TRegistryRoot::Auto,
         "Software\\Hello",
         "List",
         TRegistryType::Multi,
         "",
         {"a", "{app}\\b"},
         false,
         {},
         {"", "core"}},
        {TRegistryRoot::Auto, "Software\\Hello", "Blob", TRegistryType::Binary, "00 ff", {}, false, {}, {}},
    };
    // One comparison covers all five entries and their order.
    EXPECT_EQ(command.Registry, registry);
    // Association fields appear in the struct's order, with the item's condition empty.
    EXPECT_EQ(command.Associations,
              (std::vector<TAssociationSpec> {
                  {".hello", "Hello.Document", "Hello document", "bin\\hello.exe", "\"%1\"", "bin\\hello.exe,0", {}}}));
    EXPECT_EQ(command.Protocols,
              (std::vector<TProtocolSpec> {{"hello", "URL:Hello", "bin\\hello.exe", "\"%1\"", "bin\\hello.ico", {}}}));
    // A negative success code is kept as its 32-bit unsigned pattern: -2147024891 plus 2^32 is
    // 2147942405, written here as 0x80070005u. skip-if's registry text is split into its root
    // (HKLM gives LocalMachine) and the key after it, and view 64 gives Bits64. The second
    // prerequisite shows the defaults: empty description and arguments, no codes, no probe.
    const std::vector<TPrerequisiteSpec> prerequisites = {
        {"Visual C++ runtime",
         "redist\\vc_redist.x64.exe",
         "/install /quiet /norestart",
         {0, 1638, 3010, 0x80070005u, 4294967295u},
         TRegistryProbe {TRegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64",
                         "Installed", TRegistryView::Bits64},
         {}},
        {"", "redist\\other.exe", "", {}, std::nullopt, {}},
    };
    EXPECT_EQ(command.Prerequisites, prerequisites);
    // "when" defaults to AfterInstall and "hidden" to true. The first action is shown only because
    // hidden = false is written.
    EXPECT_EQ(command.Actions, (std::vector<TActionSpec> {
                                   {"bin\\hello.exe", "--register {app}", TActionTime::AfterInstall, {0, 1}, false, {}},
                                   {"bin\\hello.exe", "", TActionTime::BeforeUninstall, {}, true, {}}}));
    // An omitted mode is Set; "append" gives Append.
    EXPECT_EQ(command.Environment,
              (std::vector<TEnvironmentSpec> {{"HELLO_HOME", "{app}", TEnvironmentMode::Set, {}},
                                              {"HELLO_PLUGINS", "{app}\\plugins", TEnvironmentMode::Append, {}}}));
}

// What the item tables get wrong, named by file, line, table and key.
TEST_F(PackageConfig, ItemTableFaultsNameTheTableAndTheKey)
{
    struct TCase {
        std::string Text;
        std::string Message;  // after "<file>:"
    };
    const TCase cases[] = {
        {"registry = 'x'", "1: \"registry\" must be an array of tables ([[registry]])"},
        {"[[registry]]\nkey = 'A'\nnmae = 'x'\n", "3: unknown key \"nmae\" in \"registry\"; did you mean \"name\"?"},
        {"[[registry]]\nkey = 'A'\ncolour = 'red'\n", "3: unknown key \"colour\" in \"registry\"$"},
        {"[[registry]]\nname = 'x'\n", "1: \"registry\": a registry value needs the key \"key\""},
        {"[[registry]]\nkey = 'HKLM\\Software'\n", "2: \"registry\": \"key\" \"HKLM\\Software\": begins with the root"},
        {"[[registry]]\nkey = 'Software\\'\n", "2: \"registry\": \"key\" \"Software\\\": a key has no backslash"},
        {"[[registry]]\nkey = 'A'\nroot = 'HKCR'\n", "3: \"registry\": \"root\" \"HKCR\": not HKCU, HKLM or HKA"},
        {"[[registry]]\nkey = 'A'\ntype = 'text'\n", "3: \"registry\": \"type\" \"text\": not string, expand"},
        {"[[registry]]\nkey = 'A'\nview = 16\n", "3: \"registry\": \"view\" must be 32, 64 or \"native\""},
        {"[[registry]]\nkey = 'A'\nuninstall = 'never'\n", "3: \"registry\": \"uninstall\" must be \"delete\" or"},
        {"[[registry]]\nkey = 'A'\nvalue = 3\n", "3: \"registry\": \"value\" must be a string for type string"},
        {"[[registry]]\nkey = 'A'\ntype = 'dword'\n", "1: \"registry\": \"value\" is needed for type dword"},
        {"[[registry]]\nkey = 'A'\ntype = 'dword'\nvalue = 4294967296\n",
         "4: \"registry\": \"value\" \"4294967296\": not a dword"},
        {"[[registry]]\nkey = 'A'\ntype = 'dword'\nvalue = -1\n", "4: \"registry\": \"value\" must be 0 or more"},
        {"[[registry]]\nkey = 'A'\ntype = 'qword'\nvalue = 'lots'\n",
         "4: \"registry\": \"value\" \"lots\": not a qword"},
        {"[[registry]]\nkey = 'A'\ntype = 'multi'\nvalue = 'a'\n",
         "4: \"registry\": \"value\" must be an array of strings"},
        {"[[registry]]\nkey = 'A'\ntype = 'multi'\nvalue = ['a', '']\n", "4: \"registry\": \"value\": a multi value's"},
        {"[[registry]]\nkey = 'A'\ntype = 'binary'\nvalue = '0x01'\n",
         "4: \"registry\": \"value\" \"0x01\": binary data is hex pairs"},
        {"[[registry]]\nkey = 'A'\nvalue = '{home}'\n",
         "3: \"registry\": \"value\" \"{home}\": unknown placeholder {home}"},
        {"[[registry]]\nkey = 'A'\ntask = 'a b'\n", "3: \"registry\": \"task\" must name a task"},
        {"[[associations]]\nprog-id = 'A.B'\nfile = 'a.exe'\n",
         "1: \"associations\": a file type needs the key \"extension\""},
        {"[[associations]]\nextension = 'hello'\n", "2: \"associations\": \"extension\" \"hello\": not an extension"},
        {"[[associations]]\nextension = '.a'\nprogid = 'A.B'\n",
         "3: unknown key \"progid\" in \"associations\"; did you mean \"prog-id\"?"},
        {"[[associations]]\nextension = '.a'\nprog-id = 'A B'\n",
         "3: \"associations\": \"prog-id\" \"A B\": not a ProgID"},
        {"[[associations]]\nextension = '.a'\nprog-id = 'A.B'\n",
         "1: \"associations\": a file type needs the key \"file\""},
        {"[[associations]]\nextension = '.a'\nprog-id = 'A.B'\nfile = '..\\a.exe'\n",
         "4: \"associations\": \"file\" \"..\\a.exe\" leads out of the target"},
        {"[[associations]]\nextension = '.a'\nprog-id = 'A.B'\nfile = 'a.exe'\nicon = 'a.exe,first'\n",
         "5: \"associations\": \"icon\" \"a.exe,first\": not FILE,INDEX"},
        {"[[associations]]\nextension = '.a'\nprog-id = 'A.B'\nfile = 'a.exe'\narguments = '{1}'\n",
         "5: \"associations\": \"arguments\" \"{1}\": unknown placeholder {1}"},
        {"[[protocols]]\nscheme = 'hello:'\n", "2: \"protocols\": \"scheme\" \"hello:\": not a URL scheme"},
        {"[[protocols]]\nscheme = 'hello'\n", "1: \"protocols\": a protocol needs the key \"file\""},
        {"[[protocols]]\nscheme = 'hello'\nfile = ''\n", "3: \"protocols\": \"file\" must not be empty"},
        {"[[prerequisites]]\ndescription = 'x'\n", "1: \"prerequisites\": a prerequisite needs the key \"file\""},
        {"[[prerequisites]]\nfile = 'a.exe'\nsuccess-codes = 0\n",
         "3: \"prerequisites\": \"success-codes\" must be an array of exit codes"},
        {"[[prerequisites]]\nfile = 'a.exe'\nsuccess-codes = [0, '1']\n",
         "3: \"prerequisites\": \"success-codes\" must be an array of exit codes"},
        {"[[prerequisites]]\nfile = 'a.exe'\nsuccess-codes = [4294967296]\n",
         "3: \"prerequisites\": \"success-codes\" must be an array of exit codes"},
        {"[[prerequisites]]\nfile = 'a.exe'\nsuccess-codes = [-2147483649]\n",
         "3: \"prerequisites\": \"success-codes\" must be an array of exit codes"},
        {"[[prerequisites]]\nfile = 'a.exe'\nskip-if = 'HKLM\\A'\n",
         "3: \"prerequisites\": \"skip-if\" must be a table"},
        {"[[prerequisites]]\nfile = 'a.exe'\nskip-if = { name = 'x' }\n",
         "3: \"prerequisites\": \"skip-if\" must be a table"},
        {"[[prerequisites]]\nfile = 'a.exe'\nskip-if = { registry = 'SOFTWARE\\A' }\n",
         "3: \"prerequisites\": \"skip-if\" \"SOFTWARE\\A\": not a key with its root"},
        {"[[prerequisites]]\nfile = 'a.exe'\nskip-if = { registry = 'HKLM\\A', nam = 'x' }\n",
         "3: \"prerequisites\": \"skip-if\" holds the unknown key \"nam\"; did you mean \"name\"?"},
        {"[[prerequisites]]\nfile = 'a.exe'\nskip-if = { registry = 'HKLM\\A', view = 16 }\n",
         "3: \"prerequisites\": \"skip-if\" must be a table"},
        {"[[actions]]\narguments = 'x'\n", "1: \"actions\": an action needs the key \"file\""},
        {"[[actions]]\nfile = 'a.exe'\nwhen = 'later'\n",
         "3: \"actions\": \"when\" \"later\": not after-install or before-uninstall"},
        {"[[actions]]\nfile = 'a.exe'\nhidden = 'yes'\n", "3: \"actions\": \"hidden\" must be true or false"},
        {"[[actions]]\nfile = 'a.exe'\nhiden = true\n",
         "3: unknown key \"hiden\" in \"actions\"; did you mean \"hidden\"?"},
        {"[[environment]]\nvalue = 'x'\n", "1: \"environment\": an environment variable needs the key \"name\""},
        {"[[environment]]\nname = 'A'\n", "1: \"environment\": \"value\" is needed"},
        {"[[environment]]\nname = 'Path'\nvalue = 'x'\n",
         "2: \"environment\": \"name\" is PATH, whose entry \"add-to-path\" makes"},
        {"[[environment]]\nname = 'A=B'\nvalue = 'x'\n",
         "2: \"environment\": \"name\" \"A=B\": a variable's name holds no '='"},
        {"[[environment]]\nname = 'A'\nvalue = 'x'\nmode = 'replace'\n",
         "4: \"environment\": \"mode\" \"replace\": not set, append or prepend"},
        {"min-windows = 10", "1: \"min-windows\" must be a string"},
        {"min-windows = '10'", "1: \"min-windows\" must be a Windows version"},
        {"max-windows = '10.0.1.1'", "1: \"max-windows\" must be a Windows version"},
    };
    // The same exact-or-prefix check as the key faults above.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::string message = FaultOf(c.Text);
        if (c.Message.back() == '$') {
            EXPECT_EQ(message + "$", P("conf/zki.toml") + ":" + c.Message);
        } else {
            EXPECT_EQ(message.rfind(P("conf/zki.toml") + ":" + c.Message, 0), 0u) << message;
        }
    }
}

// "license" as a table: each path taken from the file's directory, in the
// order written (the first is the fallback after English).
TEST_F(PackageConfig, LicenceByLanguageKeepsItsOrderAndPaths)
{
    // The languages are out of alphabetical order, to show the order written is the order kept.
    const TPackageCommand command =
        ReadText("license = { fr = 'LICENCE.txt', en = '../LICENSE.txt', de-AT = 'x/L.txt' }\n");
    // A table fills Licenses only; the single-path field stays empty.
    EXPECT_FALSE(command.License);
    // Each path resolves from conf, so '../LICENSE.txt' lands in the scratch root.
    const std::vector<TLocalText> expected = {
        {"fr", P("conf/LICENCE.txt")}, {"en", P("LICENSE.txt")}, {"de-AT", P("conf/x/L.txt")}};
    EXPECT_EQ(command.Licenses, expected);
    // A single path fills License only, so the two forms never both hold values.
    EXPECT_TRUE(ReadText("license = 'LICENSE.txt'\n").Licenses.empty());
}

// A slip of a letter or two, or two letters swapped, finds the name meant;
// a word that is merely long does not.
TEST(ClosestName, SuggestsOnlyNamesNearEnough)
{
    // The candidate names; ClosestName returns a std::optional, which value_or turns into "" for
    // no suggestion.
    const std::vector<std::string> names = {"license", "level", "name", "id", "output", "icon", "installer"};
    // By these cases, letter case alone is ignored ("LICENSE"), and a swapped pair ("nmae",
    // "levle", "ouptut"), one wrong or missing letter, or one extra letter ("idd") still finds its
    // name. A short prefix ("lic"), an unrelated word and the empty text find none.
    const std::pair<std::string, std::string> cases[] = {
        {"licence", "license"},
        {"lisence", "license"},
        {"LICENSE", "license"},
        {"nmae", "name"},
        {"levle", "level"},
        {"instaler", "installer"},
        {"ouptut", "output"},
        {"frobnicate", ""},
        {"xyz", ""},
        {"lic", ""},
        {"idd", "id"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ClosestName(text, names).value_or(""), expected);
    }
}

TEST_F(PackageConfig, AMissingFileIsAFileError)
{
    TPackageCommand command;
    // A missing file raises the file error EFOpenError, not EPackageConfigError, so it is not
    // reported as a fault of the file's contents.
    EXPECT_THROW(ReadPackageConfig(P("none.toml"), command), EFOpenError);
}

TEST_F(PackageConfig, ReadsTheHelloExample)
{
    // The example shipped in the source tree, read in place.
    const std::string file = (SourceDir() / "examples" / "hello" / "zki.toml").string();
    TPackageCommand command;
    ReadPackageConfig(file, command);
    EXPECT_EQ(*command.Name, "Hello");
    EXPECT_EQ(Joined(command.Paths), "README.txt;config;docs");
    // fs::equivalent compares the directories themselves, not their spelling; both must exist or
    // it throws.
    EXPECT_TRUE(fs::equivalent(command.Directory, SourceDir() / "examples" / "hello"));
    // Every listed path exists under Directory, so the example's files resolve where it says.
    for (const std::string& path : command.Paths) EXPECT_TRUE(fs::exists(fs::path(command.Directory) / path)) << path;
    // Both sides are normalised, so only the location is compared, not how it is spelled.
    EXPECT_EQ(fs::path(command.Output).lexically_normal(),
              (SourceDir() / "build" / "hello-setup.exe").lexically_normal());
}

// zki package with a package file: stand-in stubs (a PE launcher image
// with its marker, any bytes as the installer) and a small payload.
class PackageConfigCli : public PackageConfig {
protected:
    // Runs before each test, so every test starts from the same tree. The launcher bytes come from
    // SyntheticSectionedImage. The installer is 3000 'i' bytes and the payload is a readme plus a
    // 2000-byte bin/app.exe. other/extra.txt sits outside conf for the current-directory cases.
    // zki.toml's relative paths resolve from conf, so its output lands at conf/setup.exe.
    void SetUp() override
    {
        const std::vector<uint8_t> image = SyntheticSectionedImage(SyntheticCodeAndData());
        Write("conf/stubs/launcher.exe", std::string(image.begin(), image.end()));
        Write("conf/stubs/installer.exe", std::string(3000, 'i'));
        Write("conf/payload/readme.txt", "read me\n");
        Write("conf/payload/bin/app.exe", std::string(2000, 'a'));
        Write("other/extra.txt", "extra\n");
        Write("conf/zki.toml", "output = 'setup.exe'\n"
                               "name = 'From the file'\n"
                               "target = '~/App'\n"
                               "launcher = 'stubs/launcher.exe'\n"
                               "installer = 'stubs/installer.exe'\n"
                               "shortcuts = ['App=bin\\app.exe']\n"
                               "directory = 'payload'\n"
                               "files = ['readme.txt', 'bin']\n");
    }

    // Runs zki in process with these arguments; TRun carries the exit Code, Out and Err.
    TRun Run(std::vector<std::string> args) const { return RunZkiArgs(std::move(args)); }

    // zki info of a package: its manifest line and the names of its files.
    std::string Info(const std::string& package) const
    {
        // EXPECT rather than ASSERT: a failed info still returns its output, and the caller's find
        // checks then fail with it.
        const TRun info = Run({"info", package});
        EXPECT_EQ(info.Code, 0) << info.Err;
        return info.Out;
    }
};

TEST_F(PackageConfigCli, BuildsThePackageTheFileDescribes)
{
    // Only the package file gives the output, so the package lands where "output" resolves:
    // conf/setup.exe.
    const TRun r = Run({"package", "-q", "--config", P("conf/zki.toml")});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const std::string info = Info(P("conf/setup.exe"));
    // Info's lines are a padded label followed by the quoted value, so a whole line is matched.
    EXPECT_NE(info.find("\n  name               \"From the file\"\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\n  target             \"~/App\"\n"), std::string::npos) << info;
    EXPECT_NE(info.find(" readme.txt\n"), std::string::npos) << info;
    // The payload was written with "/", but info lists the file with a backslash.
    EXPECT_NE(info.find(" bin\\app.exe\n"), std::string::npos) << info;
}

// What only the payload and the whole file can tell is checked when the
// package is built, and the message names the key.
TEST_F(PackageConfigCli, ComponentsAndTasksAreCheckedAgainstThePayload)
{
    // Each Message is looked for anywhere in the error output.
    struct TCase {
        std::string Text;
        std::string Message;
    };
    // These faults need the whole file or the payload: a task or component used but never
    // declared, a component path that is missing or leads out with "..", and bin/app.exe claimed
    // both through "bin" and by name.
    const TCase cases[] = {
        {"shortcuts = [{ name = 'App', file = 'bin\\app.exe', task = 'icon' }]\n",
         "\"App\": the task \"icon\" is not one of \"tasks\""},
        {"desktop-shortcuts = [{ name = 'App', file = 'bin\\app.exe', component = 'docs' }]\n",
         "\"App\": the component \"docs\" is not one of \"components\""},
        {"add-to-path = { dir = 'bin', task = 'path' }\n", "the task \"path\" is not one of \"tasks\""},
        {"[[components]]\nname = 'core'\nfiles = ['lib']\n",
         "components: \"core\": files: \"lib\" is not a file or directory of the payload"},
        {"[[components]]\nname = 'core'\nfiles = ['../readme.txt']\n",
         "components: \"core\": files: \"../readme.txt\" is not a path of the payload"},
        {"[[components]]\nname = 'core'\nfiles = ['bin']\n[[components]]\nname = 'app'\nfiles = ['bin/app.exe']\n",
         "components: bin\\app.exe is named by \"core\" and by \"app\"; a file belongs to one component"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // The base keys come first and the case's text is appended after "files", so a case can
        // add [[components]] tables at the end.
        Write("conf/choices.toml", "output = 'setup.exe'\nlauncher = 'stubs/launcher.exe'\n"
                                   "installer = 'stubs/installer.exe'\ndirectory = 'payload'\n"
                                   "files = ['readme.txt', 'bin']\n" +
                                       c.Text);
        const TRun r = Run({"package", "-q", "--config", P("conf/choices.toml")});
        // Exit code 2 for each of these faults, with no package left behind.
        EXPECT_EQ(r.Code, 2) << r.Err;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        // Also keeps one case's output from hiding another's failure.
        EXPECT_FALSE(fs::exists(Root() / "conf/setup.exe"));
    }
}

// zki info shows the components and tasks, and what each item needs chosen.
TEST_F(PackageConfigCli, InfoShowsComponentsTasksAndConditions)
{
    // core holds bin and is required; docs holds readme.txt and is off by default. icon has a
    // plain description and stays on by default; path has none and is off.
    Write("conf/choices.toml", "output = 'setup.exe'\nlauncher = 'stubs/launcher.exe'\n"
                               "installer = 'stubs/installer.exe'\ndirectory = 'payload'\n"
                               "files = ['readme.txt', 'bin']\n"
                               "add-to-path = { dir = 'bin', task = 'path', component = 'core' }\n"
                               "desktop-shortcuts = [{ name = 'App', file = 'bin\\app.exe', task = 'icon' }]\n"
                               "[[components]]\nname = 'core'\nfiles = ['bin']\nrequired = true\n"
                               "[[components]]\nname = 'docs'\nfiles = ['readme.txt']\ndefault = false\n"
                               "description = { de = 'Doku', en = 'Docs' }\n"
                               "[[tasks]]\nname = 'icon'\ndescription = 'A desktop icon'\n"
                               "[[tasks]]\nname = 'path'\ndefault = false\n");
    const TRun r = Run({"package", "-q", "--config", P("conf/choices.toml")});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const std::string info = Info(P("conf/setup.exe"));
    // core's "1 file" is bin's only file, app.exe. docs shows "Docs", the English text, though
    // German is written first. The conditions appear in parentheses after each item.
    for (const char* line : {"\n  desktop shortcut   \"App\": bin\\app.exe (with task icon)\n",
                             "\n  PATH entry         bin (with task path, component core)\n",
                             "\n  component          core, required, 1 file\n",
                             "\n  component          docs, optional: \"Docs\", 1 file\n",
                             "\n  task               icon, chosen by default: \"A desktop icon\"\n",
                             "\n  task               path, optional\n"})
        EXPECT_NE(info.find(line), std::string::npos) << line << info;
    // The phrase must be absent from the whole output, not only near these lines.
    EXPECT_EQ(info.find("not read by this zki"), std::string::npos) << info;
}

// Each licence of a table is checked when the package is built, as
// --license's file is, the message naming the key and the language.
TEST_F(PackageConfigCli, EachLicenceByLanguageIsChecked)
{
    // The cases name these files. latin1.txt holds byte 0xFC, which no UTF-8 sequence can start,
    // and big.txt is one byte over kLicenseMaxSize.
    Write("conf/en.txt", "Terms.\n");
    Write("conf/empty.txt", "");
    Write("conf/latin1.txt", "Lizenz f\xFCr alle\n");
    Write("conf/big.txt", std::string(kLicenseMaxSize + 1, 'x'));
    struct TCase {
        std::string German;  // the file "de" names
        int Code;
        std::string Message;  // after "\"license\" in <file>, de: <path>: "
    };
    // The file cannot be opened ("missing.txt", the directory "payload"): code 1. The contents are
    // refused (empty, not UTF-8, too large): code 2.
    const TCase cases[] = {
        {"missing.txt", 1, "no such file"},
        {"payload", 1, "a folder, not a file"},
        {"empty.txt", 2, "the file is empty"},
        {"latin1.txt", 2, "the text is not UTF-8"},
        {"big.txt", 2, std::to_string(kLicenseMaxSize + 1) + " bytes, more than the"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.German);
        // The English licence is always valid, so each case's fault comes from "de" alone.
        Write("conf/lic.toml", "output = 'setup.exe'\nlauncher = 'stubs/launcher.exe'\n"
                               "installer = 'stubs/installer.exe'\ndirectory = 'payload'\nfiles = ['readme.txt']\n"
                               "license = { en = 'en.txt', de = '" +
                                   c.German + "' }\n");
        const TRun r = Run({"package", "-q", "--config", P("conf/lic.toml")});
        EXPECT_EQ(r.Code, c.Code) << r.Err;
        // The expected prefix names the key, the package file, the language and de's resolved
        // path.
        const std::string given = "\"license\" in " + P("conf/lic.toml") + ", de: " + P("conf/" + c.German) + ": ";
        EXPECT_NE(r.Err.find(given + c.Message), std::string::npos) << r.Err;
        EXPECT_FALSE(fs::exists(Root() / "conf/setup.exe"));
    }
}

// A package with a licence per language carries each, and zki info lists
// them with their language and size; --license replaces the table with
// its one file.
TEST_F(PackageConfigCli, InfoListsEachLicenceByLanguage)
{
    // 23 bytes: the 22 characters of "Bedingungen für alle.\n" plus one, because ü takes two bytes
    // in UTF-8.
    Write("conf/LIZENZ.txt", "Bedingungen f\xC3\xBCr alle.\n");
    // Starts with the three-byte UTF-8 byte order mark. Info below shows 15 bytes, the length of
    // "Terms for all.\n" alone, so the mark is not counted in what the package carries.
    Write("conf/LICENSE.txt", "\xEF\xBB\xBFTerms for all.\n");
    Write("conf/lic.toml", "output = 'setup.exe'\nlauncher = 'stubs/launcher.exe'\n"
                           "installer = 'stubs/installer.exe'\ndirectory = 'payload'\nfiles = ['readme.txt']\n"
                           "license = { de = 'LIZENZ.txt', en = 'LICENSE.txt' }\n");
    ASSERT_EQ(Run({"package", "-q", "--config", P("conf/lic.toml")}).Code, 0);
    const std::string info = Info(P("conf/setup.exe"));
    // English is marked the default though "de" is written first, and each language gets its own
    // license-<lang>.txt name.
    for (const char* line :
         {"\n  licence            de: Installer\\license-de.txt, 23 bytes\n",
          "\n  licence            en (the default): Installer\\license-en.txt, 15 bytes\n", "format version 4"})
        EXPECT_NE(info.find(line), std::string::npos) << line << info;
    EXPECT_EQ(info.find("not read by this zki"), std::string::npos) << info;

    // --license replaces the table. The one file is carried as license.txt (23 bytes, the German
    // text), and no per-language name remains.
    ASSERT_EQ(Run({"package", "-q", "--config", P("conf/lic.toml"), "--license", P("conf/LIZENZ.txt")}).Code, 0);
    const std::string single = Info(P("conf/setup.exe"));
    EXPECT_NE(single.find("\n  licence            Installer\\license.txt, 23 bytes\n"), std::string::npos) << single;
    EXPECT_EQ(single.find("license-"), std::string::npos) << single;
}

TEST_F(PackageConfigCli, TheCommandLineOverridesTheFile)
{
    // The fixture's file without "directory": its files are relative to its own directory.
    Write("conf/flat.toml", "name = 'Flat'\nlauncher = 'stubs/launcher.exe'\ninstaller = 'stubs/installer.exe'\n"
                            "files = ['payload']\n");
    // A target the installer's default would install for all users, and a file that says otherwise.
    Write("conf/user.toml", "privileges = 'user'\ntarget = '%ProgramFiles%\\App'\nlauncher = 'stubs/launcher.exe'\n"
                            "installer = 'stubs/installer.exe'\nfiles = ['payload']\n");
    struct TCase {
        std::string File;
        std::vector<std::string> Options;
        std::string Shows;     // in zki info of the package
        std::string NotShown;  // "" for nothing
    };
    // Shows and NotShown are substrings of info. The "choose" options are split into two cases
    // with the same options, so that the value of the all-users target is never pinned. PATH
    // cases: "bin" is under -C's directory; "readme.txt" is under zki.toml's "directory" payload;
    // "extra.txt" is under the current directory "other", because flat.toml has no "directory".
    const TCase cases[] = {
        {"zki.toml",
         {"--name", "From the command line"},
         "\n  name               \"From the command line\"\n",
         "From the file"},
        {"zki.toml",
         {"--target", "~/Elsewhere", "--privileges", "admin"},
         "\n  privileges         admin\n  target             \"~/Elsewhere\"\n",
         "privileges         user"},
        {"flat.toml", {}, " payload\\bin\\app.exe\n", ""},
        // A package that lets the install choose shows both targets and the default scope.
        {"zki.toml",
         {"--privileges", "choose", "--user-target", "~/Mine", "--default-scope", "all"},
         "\n  privileges         choose\n  target (all users) \"",
         "  target             "},
        {"zki.toml",
         {"--privileges", "choose", "--user-target", "~/Mine", "--default-scope", "all"},
         "\"\n  target (user)      \"~/Mine\"\n  default scope      all users\n",
         ""},
        // The file's keys the command line does not name stay, whatever else it gives.
        {"user.toml",
         {"--name", "Mine", "-m", "lh5"},
         "\n  privileges         user\n  target             \"%ProgramFiles%\\App\"\n",
         ""},
        // PATHs replace the file's files, relative to -C, else to the file's
        // "directory", else to the current directory.
        {"zki.toml", {"-C", P("conf/payload"), "bin"}, " bin\\app.exe\n", "readme.txt"},
        {"zki.toml", {"readme.txt", "--shortcut", "R=readme.txt"}, " readme.txt\n", "app.exe"},
        {"flat.toml", {"extra.txt"}, " extra.txt\n", "readme.txt"},
    };
    // Every case runs with "other" current, so a PATH taken from the current directory finds
    // extra.txt there.
    const TCurrentDirectory other(P("other"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File + " " + ::testing::PrintToString(c.Options));
        // -o always points the package at cli.exe, overriding any "output" in the file.
        std::vector<std::string> args {"package", "-q", "--config", P("conf/" + c.File), "-o", P("cli.exe")};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const TRun r = Run(args);
        // ASSERT ends the test at the first failing case, since the later checks would only read a
        // missing package.
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_FALSE(fs::exists(P("conf/setup.exe")));  // -o over "output"
        // The output path is not taken from the payload directory, even when -C names it.
        EXPECT_FALSE(fs::exists(P("conf/payload/cli.exe")));
        const std::string info = Info(P("cli.exe"));
        EXPECT_NE(info.find(c.Shows), std::string::npos) << info;
        if (!c.NotShown.empty()) {
            EXPECT_EQ(info.find(c.NotShown), std::string::npos) << info;
        }
        // Removed so the next case builds its own package.
        fs::remove(P("cli.exe"));
    }
}

// The listings' keys, from the file or the command line, reach the
// installer's manifest and zki info; a value the installer would refuse
// ends the run before any work, naming where it was given.
TEST_F(PackageConfigCli, ListingKeysReachTheManifest)
{
    // Gives every listing key and both version and company, so no warning is expected.
    Write("conf/listed.toml", "output = 'setup.exe'\nlauncher = 'stubs/launcher.exe'\n"
                              "installer = 'stubs/installer.exe'\ndirectory = 'payload'\nfiles = ['readme.txt']\n"
                              "version = '1.2'\ncompany = 'Example Ltd'\ndescription = 'Says hello'\n"
                              "homepage = 'https://example.com/app'\nsupport-url = 'https://example.com/help'\n"
                              "license-name = 'MIT'\nwinget-id = 'Example.App'\n");
    // --license-name replaces the file's "MIT"; info below must show "Apache-2.0".
    const TRun r = Run({"package", "-q", "--config", P("conf/listed.toml"), "--license-name", "Apache-2.0"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Err.find("warning"), std::string::npos) << r.Err;
    const std::string info = Info(P("conf/setup.exe"));
    for (const char* line :
         {"installer manifest (Installer\\manifest.ini, format version 8):\n",
          "\n  description        \"Says hello\"\n", "\n  home page          \"https://example.com/app\"\n",
          "\n  support            \"https://example.com/help\"\n", "\n  licence name       \"Apache-2.0\"\n",
          "\n  winget id          \"Example.App\"\n"})
        EXPECT_NE(info.find(line), std::string::npos) << line << info;
    EXPECT_EQ(info.find("not read by this zki"), std::string::npos) << info;

    // Removed first so that the refused runs below cannot pass on an old package.
    fs::remove(P("conf/setup.exe"));
    const struct {
        std::vector<std::string> Options;
        std::string Message;
    } cases[] = {
        {{"--homepage", "example.com"}, "--homepage: \"example.com\": not an http:// or https:// URL"},
        {{"--support-url", "https://"}, "--support-url: \"https://\": names no address after https://"},
        {{"--winget-id", "Example"}, "--winget-id: \"Example\": not 2 to 8 parts separated by '.'"},
        {{"--license-name", "MIT\x01"}, "--license-name: \"MIT\x01\": holds a control character"},
    };
    // Each bad option ends the run with code 2 and names the option, and no package is written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        std::vector<std::string> args {"package", "-q", "--config", P("conf/listed.toml")};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const TRun bad = Run(args);
        EXPECT_EQ(bad.Code, 2);
        EXPECT_NE(bad.Err.find(c.Message), std::string::npos) << bad.Err;
        EXPECT_FALSE(fs::exists(P("conf/setup.exe")));
    }
    Write("conf/bad.toml", "output = 'setup.exe'\nlauncher = 'stubs/launcher.exe'\n"
                           "installer = 'stubs/installer.exe'\ndirectory = 'payload'\nfiles = ['readme.txt']\n"
                           "homepage = 'ftp://example.com'\n");
    const TRun bad = Run({"package", "-q", "--config", P("conf/bad.toml")});
    EXPECT_EQ(bad.Code, 2);
    EXPECT_NE(
        bad.Err.find(P("conf/bad.toml") + ":6: \"homepage\" \"ftp://example.com\": not an http:// or https:// URL"),
        std::string::npos)
        << bad.Err;
    EXPECT_FALSE(fs::exists(P("conf/setup.exe")));
}

// Without a version or a publisher the package is built, and zki says what
// the list of installed programs and package managers lose.
TEST_F(PackageConfigCli, WarnsWithoutVersionOrCompany)
{
    // The fixture's zki.toml gives neither version nor company, so the case with no options
    // expects both warnings.
    const struct {
        std::vector<std::string> Options;
        bool VersionWarned;
        bool CompanyWarned;
    } cases[] = {
        {{}, true, true},
        {{"--version", "1.0"}, false, true},
        {{"--company", "Example Ltd"}, true, false},
        {{"--version", "1.0", "--company", "Example Ltd"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Options));
        std::vector<std::string> args {"package", "-q", "--config", P("conf/zki.toml")};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        // Run with -q, yet the warnings still reach Err, so -q does not silence them.
        const TRun r = Run(args);
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_TRUE(fs::exists(P("conf/setup.exe")));
        const bool versionWarned =
            r.Err.find("zki: warning: no --version: the system's list of installed programs shows no version") !=
            std::string::npos;
        const bool companyWarned =
            r.Err.find("zki: warning: no --company: the system's list of installed programs shows no publisher") !=
            std::string::npos;
        EXPECT_EQ(versionWarned, c.VersionWarned) << r.Err;
        EXPECT_EQ(companyWarned, c.CompanyWarned) << r.Err;
        if (c.VersionWarned) {
            // Only the version warning goes on to mention package managers.
            EXPECT_NE(r.Err.find("package managers cannot tell an upgrade"), std::string::npos) << r.Err;
        }
        // Removed between cases, so the exists check above sees this run's package.
        fs::remove(P("conf/setup.exe"));
    }
}

// --arch names a Windows package, whatever the file says of "native": the
// x86 stand-in launcher is then checked against x64 and refused.
TEST_F(PackageConfigCli, ArchOnTheCommandLineOverridesNativeInTheFile)
{
    // The file asks for a native package with the fixture's launcher.
    Write("conf/native.toml", "native = true\nlauncher = 'stubs/launcher.exe'\ninstaller = 'stubs/installer.exe'\n"
                              "directory = 'payload'\nfiles = ['.']\n");
    const std::vector<std::string> args {"package", "-q", "--config", P("conf/native.toml"), "-o", P("n.exe")};
    const TRun native = Run(args);
    // Without --arch, "native" stands and the build succeeds.
    EXPECT_EQ(native.Code, 0) << native.Err;
    std::vector<std::string> x64 = args;
    x64.insert(x64.end(), {"--arch", "x64"});
    const TRun windows = Run(x64);
    // Code 1: the launcher is refused for x64, which --arch names over "native = true".
    EXPECT_EQ(windows.Code, 1);
    EXPECT_NE(windows.Err.find("but the package is for x64"), std::string::npos) << windows.Err;
}

// zki.toml of the current directory is read whenever it is there, PATHs
// or not, and says so unless -q; PATHs replace its files. --no-config reads
// none.
TEST_F(PackageConfigCli, ReadsZkiTomlOfTheCurrentDirectoryUnlessNoConfig)
{
    // Declared outside the scope, so the results outlive the change of directory and the checks
    // run after it is restored.
    TRun fromFile, withPath, withoutFile, nothing;
    {
        const TCurrentDirectory conf(P("conf"));
        // A version and a publisher, so that zki has nothing to warn of.
        fromFile = Run({"package", "--version", "1.0", "--company", "Example"});
        // The PATH "bin" resolves through the file's "directory" payload and replaces the file's
        // files.
        withPath = Run({"package", "-q", "-o", P("with-path.exe"), "--version", "1.0", "--company", "Example", "bin"});
        // --no-config ignores conf/zki.toml. The stubs and payload/readme.txt resolve from conf as
        // the current directory.
        withoutFile = Run({"package", "-q", "--no-config", "-o", P("bare.exe"), "--launcher", "stubs/launcher.exe",
                           "--installer", "stubs/installer.exe", "payload/readme.txt"});
        // With no file and no options, the run has neither output nor files.
        nothing = Run({"package", "--no-config"});
    }
    ASSERT_EQ(fromFile.Code, 0) << fromFile.Err;
    EXPECT_EQ(fromFile.Err, "zki: reading package file zki.toml\n");
    EXPECT_NE(Info(P("conf/setup.exe")).find("\n  name               \"From the file\"\n"), std::string::npos);

    ASSERT_EQ(withPath.Code, 0) << withPath.Err;
    EXPECT_EQ(withPath.Err, "") << "-q says nothing";
    const std::string info = Info(P("with-path.exe"));
    EXPECT_NE(info.find("\n  name               \"From the file\"\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\n  target             \"~/App\"\n"), std::string::npos) << info;
    EXPECT_NE(info.find(" bin\\app.exe\n"), std::string::npos) << info;
    // readme.txt is in the file's files but not in the PATH, so it must be absent.
    EXPECT_EQ(info.find("readme.txt"), std::string::npos) << "the PATH replaces the file's files: " << info;

    ASSERT_EQ(withoutFile.Code, 0) << withoutFile.Err;
    const std::string bare = Info(P("bare.exe"));
    // No name was given; the shown name "bare" matches the stem of -o's file here.
    EXPECT_NE(bare.find("\n  name               \"bare\"\n"), std::string::npos) << bare;
    // No target was given, so info reports the installer's default.
    EXPECT_NE(bare.find("\n  target             none (the installer's default)\n"), std::string::npos) << bare;
    EXPECT_NE(bare.find(" payload\\readme.txt\n"), std::string::npos) << bare;

    EXPECT_EQ(nothing.Code, 2);
    EXPECT_NE(nothing.Err.find("zki: --output is required"), std::string::npos) << nothing.Err;
    // No package file was asked for, so none is reported missing; only the missing output is.
    EXPECT_EQ(nothing.Err.find("no package file"), std::string::npos) << "--no-config asked for none: " << nothing.Err;
}

// Without a package file and without -o, zki package says that it found no
// file and where it looked, then what is missing.
TEST_F(PackageConfigCli, NoPackageFileIsSaidWithWhatIsMissing)
{
    TRun r;
    {
        // "other" has no zki.toml, so no package file is found.
        const TCurrentDirectory other(P("other"));
        r = Run({"package", "--native"});
    }
    EXPECT_EQ(r.Code, 2);
    // The whole Err in order: the missing file and where zki looked, each missing part, then the
    // pointer to help.
    EXPECT_EQ(r.Err, "zki: no package file: there is no zki.toml in the current directory, and no --config FILE was "
                     "given\n"
                     "zki: --output is required (or \"output\" in a package file)\n"
                     "zki: PATH is required: a package needs files to install (PATHs, or \"files\" in a package "
                     "file)\n"
                     "zki: see \"zki package --help\"\n");
}

TEST_F(PackageConfigCli, FaultsOfTheFileAndMissingPartsEndTheRun)
{
    struct TCase {
        std::string Text;  // the package file
        std::vector<std::string> Options;
        int Code;
        std::string Message;
    };
    const std::string file = P("conf/bad.toml");
    // File faults carry the path and line after "zki: ". A missing "files" and an empty list are
    // both refused as no PATH. A missing output is refused even with files.
    const TCase cases[] = {
        {"name = 'App'\nnmae = 'App'\n", {}, 2, "zki: " + file + ":2: unknown key \"nmae\""},
        {"level = 'high'\n", {}, 2, "zki: " + file + ":1: \"level\" must be an integer"},
        {"name = 'App\n", {}, 2, "zki: " + file + ":1: "},
        // A package of no files at all is refused, file or not.
        {"output = 'x.exe'\n", {}, 2, "PATH is required: a package needs files to install"},
        {"output = 'x.exe'\nfiles = []\n", {}, 2, "PATH is required"},
        {"files = ['payload']\n", {}, 2, "--output is required"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // Each case overwrites bad.toml; every case exits with code 2 before writing x.exe.
        Write("conf/bad.toml", c.Text);
        std::vector<std::string> args {"package", "-q", "--config", file};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const TRun r = Run(args);
        EXPECT_EQ(r.Code, c.Code);
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        EXPECT_FALSE(fs::exists(P("conf/x.exe")));
    }
    // A --config file that does not exist is a file error: code 1, with the path named in the
    // message.
    const TRun missing = Run({"package", "--config", P("none.toml")});
    EXPECT_EQ(missing.Code, 1);
    EXPECT_NE(missing.Err.find(P("none.toml")), std::string::npos) << missing.Err;
}

}  // namespace
