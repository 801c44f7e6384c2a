// The fake system's calls that touch the scratch tree, and the fixture's
// package and run helpers.
#include "support/FakeInstallerCalls.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "package/PackageLayout.h"
#include "platform/PathText.h"
#include "programs/zki/ZkiCommands.h"
#include "support/PeImage.h"

namespace zki {

namespace fs = std::filesystem;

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
    if (!FailingShortcut.empty() && fs::path(shortcut.LinkFile).filename() == FailingShortcut)
        throw EShortcutError(shortcut.LinkFile + ": access denied");
    Shortcuts.push_back(shortcut);
    std::ofstream(shortcut.LinkFile, std::ios::binary) << shortcut.Target << "|" << shortcut.Arguments;
}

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

std::string InstallerRun::RecordFile(const std::string& target, const std::string& name) const
{
    std::string folder = RecordFor(P("store/machine"), NormalPath(P(target))).Folder;
    if (!fs::exists(folder)) {
        const std::string user = RecordFor(P("store/user"), NormalPath(P(target))).Folder;
        if (fs::exists(user)) folder = user;
    }
    return (fs::path(folder).lexically_relative(Root()) / name).string();
}

std::string InstallerRun::ReadRecord(const std::string& target, const std::string& name) const
{
    return Read(RecordFile(target, name));
}

void InstallerRun::MakePackage(const std::string& target, const std::vector<std::string>& options,
                               const std::string& payload)
{
    std::ostringstream sink;
    std::vector<std::string> args = {"zki",        "package",     "-q",          "-o",           P("pkg"),
                                     "--launcher", P("launcher"), "--installer", P("installer"), "--name",
                                     "Hello",      "--target",    target};
    args.insert(args.end(), options.begin(), options.end());
    for (const char* rest : {"-C", "", "."}) args.push_back(*rest ? std::string(rest) : P(payload));
    ASSERT_EQ(RunZki(args, sink, sink, {}), 0) << sink.str();
    CopyArchive1();
}

void InstallerRun::CopyArchive1()
{
    TFileStream package(P("pkg"), TFileMode::OpenReadShared);
    const TPackageLayout layout = ReadPackageLayout(package);
    const std::string bytes = Read("pkg");
    Write("ZKI1.tmp",
          bytes.substr(static_cast<size_t>(layout.Archive1Offset), static_cast<size_t>(layout.Archive1Size)));
}

TInstallerEnvironment InstallerRun::Environment(std::string& errors)
{
    TInstallerEnvironment environment;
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
    environment.MakeUi = [this](bool silent, const std::string&, const TInstallerStrings& strings) {
        silentUi_ = silent;
        ui_ = TUiRecord();
        ui_.Answers = answers_;
        ui_.ChosenFolder = chosenFolder_;
        ui_.ChosenComponents = chosenComponents_;
        ui_.ChosenTasks = chosenTasks_;
        ui_.ChosenScope = chosenScope_;
        ui_.CancelPages = cancelPages_;
        ui_.LeaveRunChecked = leaveRunChecked_;
        ui_.Strings = &strings;
        return std::unique_ptr<TInstallUi>(std::make_unique<TFakeUi>(ui_, cancelAfter_, silent));
    };
    environment.ShowError = [&](const std::string& message) { errors += "[box] " + message + "\n"; };
    environment.Err = [this](const std::string& text) { err_ += text; };
    err_.clear();
    return environment;
}

int InstallerRun::Run(const std::vector<std::string>& args, std::string& errors)
{
    const TInstallerEnvironment environment = Environment(errors);
    const int code = RunInstaller(args, environment);
    errors += err_;
    return code;
}

int InstallerRun::Install(std::string& errors, const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {"/SOURCE=" + P("pkg"), "/DATA=" + P("ZKI1.tmp")};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args, errors);
}

}  // namespace zki
