// setup.exe /EXTRACT=DIR through VXInstall's whole runs against the fake
// system: every component's files land in DIR keeping their folders, a
// prerequisite's program does not, and nothing else happens (no prompt, no
// program run, no registry value, no record); a damaged or hostile payload,
// a cancel, a link and files held by programs leave DIR as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "instcompress/ArchiveWriter.h"
#include "package/PackageLayout.h"
#include "programs/installer/Installer.h"
#include "support/FakeInstallerCalls.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

// A package with a required component, one left out by default, a file no
// component names, a prerequisite and an action after the install.
class InstallerExtract : public InstallerRun {
public:
    // Runs the base setup first, so that Root, Write and the scratch folder exist before anything
    // is added. The tests below also expect readme.txt and data with values.csv and empty.txt,
    // which this method does not write.
    void SetUp() override
    {
        InstallerRun::SetUp();
        // At 5000 bytes the guide is longer than Tree's 64-byte limit, so Tree shows it as "5000
        // bytes", not as its contents.
        Write("payload/docs/guide.txt", std::string(5000, 'g'));
        // The prerequisite's program: an extraction must leave it out, and the log reports it as
        // "left out (a prerequisite's program) redist".
        Write("payload/redist/setup.exe", "the runtime's installer");
        Write("payload/bin/tool.exe", "a tool");
        // The docs component is left out by default but is still extracted. No component lists
        // data, yet it is extracted too. The prerequisite and the action name redist\setup.exe and
        // bin\tool.exe, and neither of them may run during an extraction.
        Write("zki.toml", "id = 'hello'\n"
                          "privileges = 'admin'\n"
                          "[[components]]\nname = 'core'\nfiles = ['readme.txt', 'bin']\nrequired = true\n"
                          "[[components]]\nname = 'docs'\nfiles = ['docs']\ndefault = false\n"
                          "[[prerequisites]]\ndescription = 'Runtime'\nfile = 'redist\\setup.exe'\n"
                          "[[actions]]\nfile = 'bin\\tool.exe'\n");
        // Builds pkg from this config. FailuresLeaveTheFolderAsItWas calls this again for each
        // case, because some cases overwrite pkg.
        MakePackage("$SCRATCH/target", {"--config", P("zki.toml")});
    }

    int Extract(std::string& errors, const std::string& folder, const std::vector<std::string>& extra = {})
    {
        // /EXTRACT comes first and the extra switches follow it. Install then runs the package
        // with the combined list.
        std::vector<std::string> switches = {"/EXTRACT=" + folder};
        switches.insert(switches.end(), extra.begin(), extra.end());
        return Install(errors, switches);
    }

    // Every file and folder under the scratch folder's dir, relative with
    // '/', with its bytes ("<dir>" for a folder; a long file's size).
    std::map<std::string, std::string> Tree(const std::string& dir) const
    {
        std::map<std::string, std::string> tree;
        // A folder that is missing gives an empty map. This lets a before-and-after comparison
        // pass when the run never made the folder.
        if (!fs::exists(Root() / dir)) return tree;
        // recursive_directory_iterator does not follow directory links by default. A link inside
        // the tree therefore shows as "<dir>" without its target's files.
        for (const auto& entry : fs::recursive_directory_iterator(Root() / dir)) {
            const std::string name = entry.path().lexically_relative(Root() / dir).generic_string();
            const std::string bytes = entry.is_directory() ? "<dir>" : Read(dir + "/" + name);
            // Contents of up to 64 bytes are kept as they are, and longer ones become their size.
            // For example, the 5000-byte guide becomes "5000 bytes" and data/empty.txt stays "".
            tree[name] = bytes.size() <= 64 ? bytes : std::to_string(bytes.size()) + " bytes";
        }
        return tree;
    }

    // A package whose archive 2 holds exactly these entries (stored).
    void MakeRawPayload(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        TZKInstCompress settings;
        TMemoryStream payload;
        // Each entry is added with kMethodNON and level 0, so the names and bytes go into archive
        // 2 exactly as given here.
        TArchiveWriter writer(payload, settings, "LH5");
        for (const auto& [name, data] : entries) {
            writer.Add(PrepareEntry(settings, name, reinterpret_cast<const uint8_t*>(data.data()),
                                    static_cast<int32_t>(data.size()), kMethodNON, 0));
        }
        writer.Finish();
        const std::string launcher = Read("launcher");
        // The launcher and archive 1 are read back from the scratch folder, so only archive 2
        // differs from the package that MakePackage built.
        const std::string archive1 = Read("ZKI1.tmp");
        const std::vector<uint8_t> package =
            AssemblePackage(std::vector<uint8_t>(launcher.begin(), launcher.end()),
                            std::vector<uint8_t>(archive1.begin(), archive1.end()), payload.Bytes());
        Write("pkg", std::string(package.begin(), package.end()));
    }
};

// The folder's path holds letters beyond ASCII and two folders that do not
// exist yet; the run is not elevated although the package installs for
// all users.
TEST_F(InstallerExtract, WritesEveryComponentsFilesAndNothingElse)
{
    // The package needs admin rights but the run is not elevated. The empty ElevatedStarts below
    // shows that the extraction asks for no elevation.
    calls_.Elevated = false;
    // Registering for uninstall is turned on, so the empty Values and Registry checks would catch
    // any registration the extraction made.
    registerForUninstall_ = true;
    std::string errors;
    ASSERT_EQ(Extract(errors, P("unpacked/Überblick \xe6\x97\xa5\xe6\x9c\xac"), {"/LOG=" + P("extract.log")}), 0)
        << errors;
    const std::string dir = "unpacked/Überblick \xe6\x97\xa5\xe6\x9c\xac";
    const std::map<std::string, std::string> expected = {
        {"readme.txt", "read me\n"},
        {"bin", "<dir>"},
        {"bin/tool.exe", "a tool"},
        {"data", "<dir>"},
        {"data/values.csv", std::to_string(Read("payload/data/values.csv").size()) + " bytes"},
        {"data/empty.txt", ""},
        {"docs", "<dir>"},
        {"docs/guide.txt", "5000 bytes"},
    };
    // The expected tree has no redist folder and no uninstaller. It does have docs, which is not a
    // default component, and data, which no component names.
    EXPECT_EQ(Tree(dir), expected) << "every component, the prerequisite's program left out, no uninstaller";
    EXPECT_EQ(Read(dir + "/data/values.csv"), Read("payload/data/values.csv"));

    EXPECT_TRUE(calls_.ElevatedStarts.empty()) << "no elevation prompt";
    EXPECT_TRUE(calls_.Runs.empty()) << "neither the prerequisite nor the action ran";
    EXPECT_TRUE(calls_.Writes.empty());
    EXPECT_TRUE(calls_.Values.empty());
    EXPECT_TRUE(calls_.Registry.empty());
    EXPECT_FALSE(fs::exists(Root() / "store")) << "no record, no journal";
    EXPECT_FALSE(fs::exists(Root() / "target"));
    // The UI is started with the package name and the full path of the folder.
    EXPECT_EQ(ui_.Began, "extract Hello -> " + P(dir));
    EXPECT_TRUE(ui_.Succeeded);
    EXPECT_NE(ui_.Message.find(P(dir)), std::string::npos) << ui_.Message;
    const std::string log = Read("extract.log");
    for (const std::string line : {"extracted readme.txt", "left out (a prerequisite's program) redist", "exit code 0"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
}

TEST_F(InstallerExtract, AnExistingFileIsReplacedAndOthersStay)
{
    // One file that the package also holds and one that it does not. Only the first may change.
    Write("out/readme.txt", "an older copy");
    Write("out/mine.txt", "the user's");
    std::string errors;
    ASSERT_EQ(Extract(errors, P("out"), {"/S"}), 0) << errors;
    EXPECT_EQ(Read("out/readme.txt"), Read("payload/readme.txt"));
    EXPECT_EQ(Read("out/mine.txt"), "the user's");
    // /S passed on to the extraction runs it with the silent UI.
    EXPECT_TRUE(silentUi_);
}

// Whatever goes wrong, the folder is as it was: its files untouched, no
// temporary file left, the folders the run made gone again.
TEST_F(InstallerExtract, FailuresLeaveTheFolderAsItWas)
{
    struct TCase {
        const char* What;
        std::function<void(InstallerExtract&, const std::string& folder)> Prepare;
        int Code;
        std::vector<std::string> Messages;  // each in the errors
    };
    const TCase cases[] = {
        {"a damaged entry",
         [](InstallerExtract& t, const std::string&) {
             std::string bytes = t.Read("pkg");
             // XOR with 0x33 changes one byte 200 from the end of pkg. The expected messages name
             // values.csv as the entry that fails.
             bytes[bytes.size() - 200] = static_cast<char>(bytes[bytes.size() - 200] ^ 0x33);
             t.Write("pkg", bytes);
         },
         kInstallFailed,
         {"Extraction failed", "pkg: nothing was extracted into", "values.csv"}},
        {"a name that leaves the folder",
         [](InstallerExtract& t, const std::string&) {
             // fine.txt comes before the escaping name, so the run has already written something
             // it must take back when it refuses the second entry.
             t.MakeRawPayload({{"fine.txt", "x"}, {"..\\escaped.txt", "x"}});
         },
         kInstallFailed,
         {"refused entry name \"..\\escaped.txt\""}},
        {"the user cancels",
         [](InstallerExtract& t, const std::string&) { t.cancelAfter_ = 2; },
         kInstallCancelled,
         {}},
        {"a program holds a file to replace",
         [](InstallerExtract& t, const std::string& folder) {
             // The held path follows the target folder. In the deeper case it names a file the run
             // would create, not the older copy under out.
             t.calls_.HeldUnnamed.insert(t.P(folder + "/readme.txt"));
         },
         kInstallFilesInUse,
         {"files in use", "readme.txt"}},
        {"the drive lacks the space",
         [](InstallerExtract& t, const std::string&) { t.freeSpace_ = 3; },
         kInstallDiskFull,
         {"3 bytes are free"}},
    };
    // out exists for every case. In out/new/deeper the last two folders do not exist yet, so the
    // run has to remove the folders it made.
    for (const char* folder : {"out", "out/new/deeper"}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.What) + " into " + folder);
            // Every case starts from the same out and a freshly built pkg, because the first two
            // cases overwrite pkg.
            fs::remove_all(Root() / "out");
            Write("out/readme.txt", "an older copy");
            MakePackage("$SCRATCH/target", {"--config", P("zki.toml")});
            // Each setting a case may change is reset here, so that one case's setting does not
            // carry into the next.
            cancelAfter_ = -1;
            freeSpace_.reset();
            calls_.HeldUnnamed.clear();
            c.Prepare(*this, folder);
            // The snapshot is taken after Prepare, which may itself write files, and before the
            // run.
            const std::map<std::string, std::string> before = Tree("out");
            std::string errors;
            EXPECT_EQ(Extract(errors, P(folder)), c.Code) << errors;
            for (const std::string& message : c.Messages)
                EXPECT_NE(errors.find(message), std::string::npos) << message << " in " << errors;
            // The comparison covers the whole of out. A leftover temporary file, or new or
            // new/deeper left behind, would fail it.
            EXPECT_EQ(Tree("out"), before);
            // Taken from out, "..\escaped.txt" would land in the scratch root, which is the place
            // this line checks.
            EXPECT_FALSE(fs::exists(Root() / "escaped.txt"));
            EXPECT_FALSE(ui_.Succeeded);
            // The UI is finished even when the run fails.
            EXPECT_TRUE(ui_.Finished);
        }
    }
}

TEST_F(InstallerExtract, RefusesAFolderItMustNotWriteInto)
{
    Write("elsewhere/keep.txt", "not the extraction's");
    // link is a directory link to elsewhere, so an extraction into it would write into elsewhere.
    fs::create_directory_symlink(Root() / "elsewhere", Root() / "link");
    fs::create_directories(Root() / "real");
    // real is an ordinary folder, but its data entry is a link. Extracting data/values.csv there
    // would write through it into elsewhere.
    fs::create_directory_symlink(Root() / "elsewhere", Root() / "real" / "data");
    Write("a file", "");
    const struct {
        const char* Folder;  // "" for a relative one
        int Code;
        const char* Message;
    } cases[] = {
        {"link", kInstallFailed, "is a link (a junction or a symbolic link)"},
        {"real", kInstallFailed, "link"},
        {"a file", kInstallFailed, "is not a folder"},
        {"", kInstallUsageError, "/EXTRACT= needs the full path of a folder, not \"relative\\dir\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Folder);
        std::string errors;
        // An empty Folder passes the relative "relative\dir" unchanged instead of a scratch path.
        EXPECT_EQ(Extract(errors, *c.Folder ? P(c.Folder) : "relative\\dir"), c.Code) << errors;
        EXPECT_NE(errors.find(c.Message), std::string::npos) << errors;
        EXPECT_EQ(Tree("elsewhere"), (std::map<std::string, std::string> {{"keep.txt", "not the extraction's"}}));
        // real keeps only its link. Tree shows the link as "<dir>" and does not list what is
        // behind it.
        EXPECT_EQ(Tree("real"), (std::map<std::string, std::string> {{"data", "<dir>"}}));
    }
}

}  // namespace
