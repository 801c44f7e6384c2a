// The fake system's calls that touch the scratch tree, and the fixture's
// package and run helpers.
#include "support/FakeInstallerCalls.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "package/PackageLayout.h"
#include "platform/PathText.h"
#include "programs/zki/ZkiCommands.h"
#include "support/PeImage.h"

namespace zki {

namespace fs = std::filesystem;

// fs::create_directory returns false without an error when the folder already exists, hence the
// "it exists" reason. Only a folder this call made is recorded in NewFolders, with the access
// asked for.
bool TFakeInstallerCalls::CreateNewFolder(const std::string& path, TFolderAccess access, std::string& reason)
{
    std::error_code error;
    if (!fs::create_directory(path, error)) {
        reason = error ? error.message() : "it exists";
        return false;
    }
    NewFolders.emplace_back(path, access);
    return true;
}

void TFakeInstallerCalls::CreateShortcut(const TShortcut& shortcut)
{
    // Only the link's file name is compared, so a link of that name fails in any folder. The throw
    // comes before the record, so Shortcuts lists only links that were made.
    if (!FailingShortcut.empty() && fs::path(shortcut.LinkFile).filename() == FailingShortcut)
        throw EShortcutError(shortcut.LinkFile + ": access denied");
    Shortcuts.push_back(shortcut);
    // The link file holds "target|arguments", so a test can read back what the shortcut points to.
    std::ofstream(shortcut.LinkFile, std::ios::binary) << shortcut.Target << "|" << shortcut.Arguments;
}

// Two lookups, first the (hive, view, key) triple and then the value name. A missing key or a
// missing name both give nullopt.
std::optional<TRegistryData> TFakeInstallerCalls::ReadRegistryValue(TRegistryHive hive, TRegistryView view,
                                                                    const std::string& key, const std::string& name)
{
    const auto values = Values.find({hive, view, key});
    if (values == Values.end()) return std::nullopt;
    const auto value = values->second.find(name);
    if (value == values->second.end()) return std::nullopt;
    return value->second;
}

void TFakeInstallerCalls::SetRegistryValue(TRegistryHive hive, TRegistryView view, const std::string& key,
                                           const std::string& name, const TRegistryData& data)
{
    // Only this exact key fails, not keys below it, and the throw comes before any key is created.
    if (!FailingValueKey.empty() && key == FailingValueKey)
        throw ERegistryError("Cannot write under the registry key " + key + ": access denied");
    // The key and every key above it come to be, as RegCreateKeyEx makes them.
    for (size_t end = key.find('\\');; end = key.find('\\', end + 1)) {
        // For "Software\A\B" the loop inserts "Software", then "Software\A", then, with end at
        // npos, the whole key before it breaks.
        Keys.insert({hive, view, key.substr(0, end)});
        if (end == std::string::npos) break;
    }
    // operator[] creates the key's value map when needed; a second write of the same name replaces
    // the data.
    Values[{hive, view, key}][name] = data;
}

// Refuses an unknown key, a key that still has values, or one with any key below it in the same
// hive and view. Only when all three checks pass are the key and its empty value map erased.
bool TFakeInstallerCalls::DeleteEmptyRegistryKey(TRegistryHive hive, TRegistryView view, const std::string& key)
{
    if (!Keys.count({hive, view, key})) return false;
    const auto values = Values.find({hive, view, key});
    if (values != Values.end() && !values->second.empty()) return false;
    // The trailing backslash keeps "Software\AB" from counting as a subkey of "Software\A".
    const std::string prefix = key + "\\";
    for (const TKeyOf& other : Keys) {
        if (std::get<0>(other) == hive && std::get<1>(other) == view && std::get<2>(other).rfind(prefix, 0) == 0)
            return false;
    }
    Keys.erase({hive, view, key});
    Values.erase({hive, view, key});
    return true;
}

// Every call is recorded, even one that cannot start. Programs are told apart by file name alone:
// an Unstartable name reports not started with code 0, and any other name gets its ExitCodes entry
// or 0.
TProcessRun TFakeInstallerCalls::RunAndWait(const std::string& program, const std::string& parameters,
                                            const std::string& directory, bool hidden)
{
    Runs.push_back({program, parameters, directory, hidden});
    const std::string name = fs::path(program).filename().string();
    if (Unstartable.count(name)) return {false, {}, 0};
    const auto code = ExitCodes.find(name);
    return {true, {}, code == ExitCodes.end() ? 0u : code->second};
}

namespace {

// The fake Restart Manager: the holders of the session's files, closed by
// taking them out of the fake system's list.
class TFakeRestartSession final : public TRestartSession {
public:
    TFakeRestartSession(TFakeInstallerCalls& calls, std::vector<std::string> files)
            : calls_(calls), files_(std::move(files))
    {
    }
    // Gathers the holders of every session file from the fake's Holders. A program holding several
    // files is listed once, by ProcessId, in the order first seen.
    std::vector<TRunningProgram> Programs() override
    {
        std::vector<TRunningProgram> programs;
        for (const std::string& file : files_) {
            const auto holders = calls_.Holders.find(file);
            if (holders == calls_.Holders.end()) continue;
            for (const TRunningProgram& program : holders->second) {
                const bool listed = std::any_of(programs.begin(), programs.end(), [&](const TRunningProgram& p) {
                    return p.ProcessId == program.ProcessId;
                });
                if (!listed) programs.push_back(program);
            }
        }
        return programs;
    }
    // When CloseSucceeds is false nothing changes. Otherwise every listed program goes into
    // Closed, but only restartable ones are kept for RestartPrograms.
    bool ClosePrograms(std::string& reason) override
    {
        if (!calls_.CloseSucceeds) {
            reason = "a program did not close";
            return false;
        }
        for (const TRunningProgram& program : Programs()) {
            calls_.Closed.push_back(program.ProcessId);
            if (program.Restartable) closed_.push_back(program.ProcessId);
        }
        // The erase comes after the loop because Programs reads Holders. Once the holders are
        // gone, later Programs calls and the environment's FileInUse see these files as free.
        for (const std::string& file : files_) calls_.Holders.erase(file);
        return true;
    }
    // Appends the restartable programs this session closed to Restarted, then clears them, so a
    // second call adds nothing.
    bool RestartPrograms() override
    {
        calls_.Restarted.insert(calls_.Restarted.end(), closed_.begin(), closed_.end());
        closed_.clear();
        return true;
    }

private:
    // The fake's state is shared by reference, so the calls object must outlive the session.
    TFakeInstallerCalls& calls_;
    std::vector<std::string> files_;
    std::vector<uint32_t> closed_;
};

}  // namespace

namespace {

// A held name of TFakeInstallerCalls::HeldLocks, gone with the object.
class TFakeInstallLock final : public TInstallLock {
public:
    // The lock keeps a reference to HeldLocks, and the destructor erases its name. The set must
    // therefore outlive the lock, and the name is free again once the unique_ptr is destroyed.
    TFakeInstallLock(std::set<std::string>& held, std::string name) : held_(held), name_(std::move(name)) {}
    ~TFakeInstallLock() override { held_.erase(name_); }

private:
    std::set<std::string>& held_;
    std::string name_;
};

}  // namespace

// A second take of a name that is still held returns nullptr. LocksTaken records only successful
// takes and keeps them after release.
std::unique_ptr<TInstallLock> TFakeInstallerCalls::TakeInstallLock(const std::string& id)
{
    const std::string name = InstallLockName(id);
    if (!HeldLocks.insert(name).second) return nullptr;
    LocksTaken.push_back(name);
    return std::make_unique<TFakeInstallLock>(HeldLocks, name);
}

// Each session shares this object's Holders, so closing programs in one session frees the files
// for the whole fake.
std::unique_ptr<TRestartSession> TFakeInstallerCalls::StartRestartSession(const std::vector<std::string>& files)
{
    ++RestartSessions;
    return std::make_unique<TFakeRestartSession>(*this, files);
}

// The installer is 3000 'I' bytes, and values.csv holds 3000 numbers i*7919%1000 (i=1 gives 919,
// i=2 gives 838), plus an empty file. The two temp folders exist so that Environment's
// ElevatedTemp and UserTemp point at real folders.
void InstallerRun::SetUp()
{
    // With sections, so that --version can brand it.
    const std::vector<uint8_t> image = SyntheticSectionedImage(SyntheticCodeAndData());
    Write("launcher", std::string(image.begin(), image.end()));
    Write("installer", std::string(3000, 'I'));
    Write("payload/readme.txt", "read me\n");
    std::string values;
    for (int i = 0; i < 3000; ++i) values += std::to_string(i * 7919 % 1000) + ",";
    Write("payload/data/values.csv", values);
    Write("payload/data/empty.txt", "");
    for (const char* folder : {"windows-temp", "user-temp"}) fs::create_directories(Root() / folder);
}

// The machine store comes first. The user store is used only when its folder exists, so with
// neither present the machine path is returned anyway.
std::string InstallerRun::RecordFile(const std::string& target, const std::string& name) const
{
    std::string folder = RecordFor(P("store/machine"), NormalPath(P(target))).Folder;
    if (!fs::exists(folder)) {
        const std::string user = RecordFor(P("store/user"), NormalPath(P(target))).Folder;
        if (fs::exists(user)) folder = user;
    }
    // The path is made relative to Root, the form Read takes, as in Read("pkg").
    return (fs::path(folder).lexically_relative(Root()) / name).string();
}

std::string InstallerRun::ReadRecord(const std::string& target, const std::string& name) const
{
    return Read(RecordFile(target, name));
}

// The caller's options go before the trailing "-C <payload> .". In the loop the empty string
// stands for P(payload). The single stream collects both zki outputs for the failure message.
void InstallerRun::MakePackage(const std::string& target, const std::vector<std::string>& options,
                               const std::string& payload)
{
    std::ostringstream sink;
    std::vector<std::string> args = {"zki",        "package",     "-q",          "-o",           P("pkg"),
                                     "--launcher", P("launcher"), "--installer", P("installer"), "--name",
                                     "Hello",      "--target",    target};
    args.insert(args.end(), options.begin(), options.end());
    for (const char* rest : {"-C", "", "."}) args.push_back(*rest ? std::string(rest) : P(payload));
    // ASSERT_EQ returns from this void function on failure, so CopyArchive1 is skipped when zki
    // fails.
    ASSERT_EQ(RunZki(args, sink, sink, {}), 0) << sink.str();
    CopyArchive1();
}

// Copies the Archive1 byte range of the package, as the layout gives it, into ZKI1.tmp, which
// Install passes as /DATA=.
void InstallerRun::CopyArchive1()
{
    TFileStream package(P("pkg"), TFileMode::OpenReadShared);
    const TPackageLayout layout = ReadPackageLayout(package);
    const std::string bytes = Read("pkg");
    Write("ZKI1.tmp",
          bytes.substr(static_cast<size_t>(layout.Archive1Offset), static_cast<size_t>(layout.Archive1Size)));
}

// With freeSpace_ set, every folder reports that amount; otherwise FreeSpace stays as the
// environment's default. Lookup knows only SCRATCH. Several handlers capture errors by reference,
// so it must outlive the environment's use.
TInstallerEnvironment InstallerRun::Environment(std::string& errors)
{
    TInstallerEnvironment environment;
    if (freeSpace_) environment.FreeSpace = [free = *freeSpace_](const std::string&) { return free; };
    environment.Lookup = [&](const std::string& name) -> std::optional<std::string> {
        if (name == "SCRATCH") return Root().string();
        return std::nullopt;
    };
    environment.Calls = &calls_;
    environment.ProgramPath = P("installer");
    environment.MachineStore = P("store/machine");
    environment.UserStore = P("store/user");
    environment.ElevatedTemp = P("windows-temp");
    environment.UserTemp = P("user-temp");
    environment.RegisterForUninstall = registerForUninstall_;
    // Each UI creation starts a fresh record loaded with the scripted answers and choices, and it
    // notes the mode last asked for.
    environment.MakeUi = [this](TUiMode mode, const std::string&, const TInstallerStrings& strings) {
        const bool silent = mode == TUiMode::Silent;
        silentUi_ = silent;
        uiMode_ = mode;
        ui_ = TUiRecord();
        ui_.Answers = answers_;
        ui_.ThreeWayAnswers = threeWayAnswers_;
        ui_.ChosenFolder = chosenFolder_;
        ui_.ChosenComponents = chosenComponents_;
        ui_.ChosenTasks = chosenTasks_;
        ui_.ChosenScope = chosenScope_;
        ui_.CancelPages = cancelPages_;
        ui_.LeaveRunChecked = leaveRunChecked_;
        ui_.Strings = &strings;
        // As the program does: under /PASSIVE the window (here the fake
        // user, who would answer as scripted) behind the passive interface.
        std::unique_ptr<TInstallUi> ui = std::make_unique<TFakeUi>(ui_, cancelAfter_, silent);
        return mode == TUiMode::Passive ? CreatePassiveUi(std::move(ui)) : std::move(ui);
    };
    environment.ShowHelp = [&](const std::string& caption, const std::string& text) {
        errors += "[help box] " + caption + "\n" + text;
    };
    environment.Console = [this](const std::string& text) { console_ += text; };
    environment.ShowError = [&](const std::string& message) { errors += "[box] " + message + "\n"; };
    environment.Err = [this](const std::string& text) { err_ += text; };
    // A file is in use while the fake Restart Manager names a program
    // that holds it, or one it does not name does.
    environment.FileInUse = [this](const std::string& file, std::string* reason) {
        const auto holders = calls_.Holders.find(file);
        if ((holders == calls_.Holders.end() || holders->second.empty()) && !calls_.HeldUnnamed.count(file))
            return false;
        if (reason) *reason = "held by a running program";
        return true;
    };
    // Cleared so that each run's console and stderr text start empty.
    err_.clear();
    console_.clear();
    return environment;
}

int InstallerRun::Run(const std::vector<std::string>& args, std::string& errors)
{
    const TInstallerEnvironment environment = Environment(errors);
    const int code = RunInstaller(args, environment);
    // The installer's stderr text is appended after RunInstaller returns, so it follows any boxes
    // already in errors.
    errors += err_;
    return code;
}

int InstallerRun::Install(std::string& errors, const std::vector<std::string>& extra)
{
    // /SOURCE= and /DATA= come first, then extra. Both files exist only after MakePackage.
    std::vector<std::string> args = {"/SOURCE=" + P("pkg"), "/DATA=" + P("ZKI1.tmp")};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args, errors);
}

}  // namespace zki
