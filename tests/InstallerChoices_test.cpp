// The components and tasks an install chooses, through VXInstall's whole
// runs against the fake system: /COMPONENTS= and /TASKS=, the defaults, the
// choice an upgrade keeps from the installed version, the files and links
// each choice makes, the space the pages are told, the record, and the
// uninstaller removing exactly what was installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

#include "programs/installer/InstallStore.h"
#include "programs/installer/Installer.h"
#include "support/FakeInstallerCalls.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

// A package of four parts: core (readme.txt, required), data (data\, by
// default), docs (docs\guide.txt, unless chosen), and free.txt, which no
// component names. Three tasks: the desktop shortcut (by default), the
// docs' Start menu shortcut (by default, and only with docs) and the PATH
// entry (unless chosen, and only with data).
class InstallerChoices : public InstallerRun {
public:
    void SetUp() override
    {
        InstallerRun::SetUp();
        Write("payload/docs/guide.txt", std::string(5000, 'g'));
        Write("payload/free.txt", "free");
        calls_.ProgramsFolder = P("start menu");
        calls_.DesktopFolder = P("desktop");
        fs::create_directories(Root() / "start menu");
        fs::create_directories(Root() / "desktop");
        Write("choices.toml", "id = 'hello'\n"
                              "privileges = 'user'\n"
                              "desktop-shortcuts = [{ name = 'Hello', file = 'readme.txt', task = 'desktopicon' }]\n"
                              "shortcuts = [{ name = 'Values', file = 'data/values.csv', component = 'data' },\n"
                              "  { name = 'Guide', file = 'docs/guide.txt', component = 'docs', task = 'guideicon' }]\n"
                              "add-to-path = { dir = 'data', task = 'path', component = 'data' }\n"
                              "[[components]]\nname = 'core'\nfiles = ['readme.txt']\nrequired = true\n"
                              "[[components]]\nname = 'data'\nfiles = ['data']\n"
                              "[[components]]\nname = 'docs'\nfiles = ['docs']\ndefault = false\n"
                              "[[tasks]]\nname = 'desktopicon'\ndescription = 'Create a desktop shortcut'\n"
                              "[[tasks]]\nname = 'guideicon'\n"
                              "[[tasks]]\nname = 'path'\ndefault = false\n");
        MakePackage("$SCRATCH/target", {"--config", P("choices.toml")});
    }

    // The machine as before any install, for the next case: no target, no
    // store, empty link folders, no registry values.
    void ClearInstalls()
    {
        fs::remove_all(Root() / "target");
        fs::remove_all(Root() / "store");
        for (const char* folder : {"start menu", "desktop"}) {
            fs::remove_all(Root() / folder);
            fs::create_directories(Root() / folder);
        }
        calls_.Registry.clear();
    }

    // The files under the target, relative with '/', the installer's own left out.
    std::set<std::string> Installed() const
    {
        std::set<std::string> files;
        if (!fs::exists(Root() / "target")) return files;
        for (const auto& entry : fs::recursive_directory_iterator(Root() / "target")) {
            if (entry.is_regular_file())
                files.insert(entry.path().lexically_relative(Root() / "target").generic_string());
        }
        return files;
    }
    // The links made, as "start menu/Hello/NAME.lnk" or "desktop/NAME.lnk".
    std::set<std::string> Links() const
    {
        std::set<std::string> links;
        for (const char* folder : {"start menu", "desktop"}) {
            for (const auto& entry : fs::recursive_directory_iterator(Root() / folder)) {
                if (entry.is_regular_file()) links.insert(entry.path().lexically_relative(Root()).generic_string());
            }
        }
        return links;
    }
    bool PathHasData()
    {
        const auto path = calls_.ReadRegistryText(TRegistryHive::CurrentUser, "Environment", "Path");
        return path && path->find((Root() / "target" / "data").string()) != std::string::npos;
    }
};

const std::set<std::string> kCore = {"readme.txt", "free.txt"};

std::set<std::string> With(std::set<std::string> files, const std::set<std::string>& more)
{
    files.insert(more.begin(), more.end());
    return files;
}

const std::set<std::string> kData = {"data/values.csv", "data/empty.txt"};
const std::set<std::string> kDocs = {"docs/guide.txt"};

TEST_F(InstallerChoices, TheSwitchesTheDefaultsAndTheInstalledChoiceDecideFilesAndLinks)
{
    struct TCase {
        const char* What;
        std::vector<std::string> Before;  // the switches of an install before this one; empty: none
        std::vector<std::string> Switches;
        std::set<std::string> Files;
        std::set<std::string> Links;
        bool Path;
        const char* Record;  // the choice the record keeps
    };
    const TCase cases[] = {
        {"the defaults",
         {},
         {},
         With(kCore, kData),
         {"desktop/Hello.lnk", "start menu/Hello/Values.lnk"},
         false,
         "ChosenComponents=core,data\r\nChosenTasks=desktopicon,guideicon\r\n"},
        {"docs only (core is required)",
         {},
         {"/COMPONENTS=docs"},
         With(kCore, kDocs),
         {"desktop/Hello.lnk", "start menu/Hello/Guide.lnk"},
         false,
         "ChosenComponents=core,docs\r\nChosenTasks=desktopicon,guideicon\r\n"},
        {"nothing chosen",
         {},
         {"/COMPONENTS=", "/TASKS="},
         kCore,
         {},
         false,
         "ChosenComponents=core\r\nChosenTasks=\r\n"},
        {"everything, names in any case",
         {},
         {"/COMPONENTS=DATA, docs", "/TASKS=path,GuideIcon"},
         With(With(kCore, kData), kDocs),
         {"start menu/Hello/Values.lnk", "start menu/Hello/Guide.lnk"},
         true,
         "ChosenComponents=core,data,docs\r\nChosenTasks=guideicon,path\r\n"},
        {"an upgrade keeps what is installed",
         {"/COMPONENTS=docs", "/TASKS=path"},
         {},
         With(kCore, kDocs),
         {},
         false,
         "ChosenComponents=core,docs\r\nChosenTasks=path\r\n"},
        {"an upgrade with the switches drops docs",
         {"/COMPONENTS=data,docs", "/TASKS=guideicon,path"},
         {"/COMPONENTS=data"},
         With(kCore, kData),
         {"start menu/Hello/Values.lnk"},
         true,
         "ChosenComponents=core,data\r\nChosenTasks=guideicon,path\r\n"},
        {"an upgrade adding docs and a task",
         {"/COMPONENTS=", "/TASKS="},
         {"/COMPONENTS=docs", "/TASKS=desktopicon"},
         With(kCore, kDocs),
         {"desktop/Hello.lnk"},
         false,
         "ChosenComponents=core,docs\r\nChosenTasks=desktopicon\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        ClearInstalls();
        std::string errors;
        if (!c.Before.empty()) {
            CopyArchive1();
            std::vector<std::string> before = c.Before;
            before.push_back("/S");
            ASSERT_EQ(Install(errors, before), 0) << errors;
        }
        CopyArchive1();
        std::vector<std::string> switches = c.Switches;
        switches.push_back("/S");
        ASSERT_EQ(Install(errors, switches), 0) << errors;
        EXPECT_EQ(Installed(), c.Files);
        EXPECT_EQ(Links(), c.Links);
        EXPECT_EQ(PathHasData(), c.Path);
        // The space the pages show for the boxes as proposed is that of the chosen files.
        int64_t bytes = 0;
        for (const std::string& file : c.Files) bytes += static_cast<int64_t>(fs::file_size(Root() / "payload" / file));
        ASSERT_TRUE(ui_.Pages);
        EXPECT_EQ(NeededBytes(ui_.Pages->NeededBytes, ui_.Pages->Components), bytes);
        const std::string record = ReadRecord("target", kPackageRecordName);
        EXPECT_NE(record.find(c.Record), std::string::npos) << record;
        std::string list;
        for (const std::string& file : c.Files) list += fs::path(file).make_preferred().string() + "\n";
        const std::string installedList = ReadRecord("target", kInstalledListName);
        for (const std::string& file : c.Files)
            EXPECT_NE(installedList.find(fs::path(file).make_preferred().string() + "\n"), std::string::npos) << file;
        EXPECT_EQ(std::count(installedList.begin(), installedList.end(), '\n'), static_cast<long>(c.Files.size()));
    }
}

// The uninstaller takes what the choice installed: files, links, the PATH entry.
TEST_F(InstallerChoices, TheUninstallerRemovesWhatTheChoiceInstalled)
{
    std::string errors;
    ASSERT_EQ(Install(errors, {"/S", "/COMPONENTS=data,docs", "/TASKS=guideicon,path"}), 0) << errors;
    ASSERT_TRUE(PathHasData());
    ASSERT_EQ(Links().size(), 2u);
    ASSERT_EQ(Run({"--uninstall", P("target"), "/S"}, errors), 0) << errors;
    EXPECT_EQ(Installed(), std::set<std::string>());
    EXPECT_EQ(Links(), std::set<std::string>());
    EXPECT_FALSE(PathHasData());
}

// The finish page offers to start the program only when the choice
// installed it.
TEST_F(InstallerChoices, RunIsOfferedOnlyWhenItsFileIsInstalled)
{
    MakePackage("$SCRATCH/target", {"--config", P("choices.toml"), "--run", "docs/guide.txt"});
    leaveRunChecked_ = true;
    for (const auto& [components, offered] :
         {std::pair {"/COMPONENTS=", false}, std::pair {"/COMPONENTS=docs", true}}) {
        SCOPED_TRACE(components);
        calls_.UserStarts.clear();
        std::string errors;
        ASSERT_EQ(Install(errors, {components}), 0) << errors;
        EXPECT_EQ(ui_.Offer.RunLabel.empty(), !offered);
        EXPECT_EQ(calls_.UserStarts.size(), offered ? 1u : 0u);
        CopyArchive1();
    }
}

// Names the package lacks, or that are no names, end the run with exit code
// 2 and a message naming them, before anything is installed.
TEST_F(InstallerChoices, UnknownNamesAreUsageErrors)
{
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"/COMPONENTS=core,plugins"}, "/COMPONENTS=: the package has no component named \"plugins\""},
        {{"/TASKS=desktopicon,quicklaunch"}, "/TASKS=: the package has no task named \"quicklaunch\""},
        {{"/TASKS=core"}, "/TASKS=: the package has no task named \"core\""},
        {{"/COMPONENTS=core;docs"}, "the switch /COMPONENTS= takes names separated by commas, not \"core;docs\""},
        {{"/TASKS=a,,b"}, "the switch /TASKS= takes names separated by commas, not \"\""},
        {{"/COMPONENTS=core", "/COMPONENTS=docs"}, "the switch /COMPONENTS= is given twice"},
    };
    for (const auto& [switches, message] : cases) {
        SCOPED_TRACE(message);
        std::vector<std::string> args = switches;
        args.push_back("/S");
        std::string errors;
        EXPECT_EQ(Install(errors, args), 2);
        EXPECT_NE(errors.find(message), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(Root() / "target"));
    }
}

// A package without components installs every file, whatever an install
// before it chose, and its record is the manifest as before; an upgrade from
// it to one with components takes the defaults.
TEST_F(InstallerChoices, APackageWithoutComponentsInstallsEverything)
{
    std::string errors;
    ASSERT_EQ(Install(errors, {"/S", "/COMPONENTS="}), 0) << errors;
    ASSERT_EQ(Installed(), kCore);
    MakePackage("$SCRATCH/target", {"--id", "hello", "--privileges", "user"});
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
    EXPECT_EQ(Installed(), With(With(kCore, kData), kDocs));
    const std::string record = ReadRecord("target", kPackageRecordName);
    EXPECT_NE(record.find("Version=4\r\n"), std::string::npos) << record;
    EXPECT_EQ(record.find("Chosen"), std::string::npos) << record;
    CopyArchive1();
    EXPECT_EQ(Install(errors, {"/S", "/COMPONENTS=docs"}), 2) << "it has no component docs";

    // Back to the version with components: the installed one chose none,
    // so the defaults, and the docs it had installed go.
    MakePackage("$SCRATCH/target", {"--config", P("choices.toml")});
    ASSERT_EQ(Install(errors, {"/S"}), 0) << errors;
    EXPECT_EQ(Installed(), With(kCore, kData));
    EXPECT_EQ(Links(), (std::set<std::string> {"desktop/Hello.lnk", "start menu/Hello/Values.lnk"}));
}

}  // namespace

// A window install: the pages offer a box per component (its size, the
// required one greyed) and per task, as proposed; what the user leaves
// checked is what is installed and made.
TEST_F(InstallerChoices, TheBoxesOfTheWindowDecideFilesAndLinks)
{
    const struct {
        const char* What;
        std::vector<std::string> Components;  // left checked
        std::vector<std::string> Tasks;
        std::set<std::string> Files;
        std::set<std::string> Links;
    } cases[] = {
        {"docs unchecked, no tasks", {"data"}, {}, With(kCore, kData), {"start menu/Hello/Values.lnk"}},
        {"docs checked, the guide's link", {"docs"}, {"guideicon"}, With(kCore, kDocs), {"start menu/Hello/Guide.lnk"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ClearInstalls();
        CopyArchive1();
        chosenComponents_ = c.Components;
        chosenTasks_ = c.Tasks;
        std::string errors;
        ASSERT_EQ(Install(errors, {}), 0) << errors;
        EXPECT_EQ(Installed(), c.Files);
        EXPECT_EQ(Links(), c.Links);

        ASSERT_TRUE(ui_.Pages);
        const auto size = [&](const char* file) {
            return static_cast<int64_t>(fs::file_size(Root() / "payload" / file));
        };
        const std::vector<TPageOption> components = {
            {"core", "", size("readme.txt"), true, true},
            {"data", "", size("data/values.csv") + size("data/empty.txt"), false, true},
            {"docs", "", size("docs/guide.txt"), false, false},
        };
        EXPECT_EQ(ui_.Pages->Components, components);
        EXPECT_EQ(ui_.Pages->NeededBytes, size("free.txt")) << "the files no component owns";
        const std::vector<TPageOption> tasks = {
            {"desktopicon", "Create a desktop shortcut", 0, false, true},
            {"guideicon", "", 0, false, true},
            {"path", "", 0, false, false},
        };
        EXPECT_EQ(ui_.Pages->Tasks, tasks);
        EXPECT_FALSE(ui_.Pages->Scope) << "a user package asks no scope";
    }
}
