// A stand-in installer for the launcher's end-to-end tests. It waits a
// moment (so that a launcher that does not wait is caught), writes what it
// saw and exits with code 3, or with ZKI_TEST_EXIT_CODE when that is set.
//
// The record goes to the directory ZKI_TEST_RECORD names (the launcher
// removes the installer's own folder after the run), else beside its own
// program file:
//   VXInstall.args     its arguments, one a line
//   VXInstall.where    its own program file, then "elevated" or "not
//                      elevated" (as the launcher that started it)
//   VXInstall.data     a copy of the file /DATA= names
//   VXInstall.package  what others may do with the /SOURCE= package while
//                      it runs: "read ok" or "read refused", then
//                      "write allowed" or "write refused", then
//                      "rename allowed" or "rename refused"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/Exception.h"
#include "platform/FolderSecurity.h"
#include "platform/PathText.h"
#include "platform/Stream.h"
#include "platform/Strings.h"
#include "platform/System.h"

using namespace zki;

namespace {

constexpr int kDefaultExitCode = 3;
constexpr auto kDelay = std::chrono::milliseconds(300);

std::string SwitchValue(int argc, char** argv, const std::string& prefix)
{
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind(prefix, 0) == 0) return std::string(argv[i]).substr(prefix.size());
    return {};
}

// The installer's own open of the package: read, others may read and write.
bool CanRead(const std::string& file)
{
    try {
        TFileStream stream(file, TFileMode::OpenReadShared);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CanOpenForWriting(const std::string& file)
{
    std::FILE* stream = std::fopen(file.c_str(), "r+b");
    if (!stream) return false;
    std::fclose(stream);
    return true;
}

// Renames the file away and back again.
bool CanRename(const std::string& file)
{
    const std::string moved = file + ".moved";
    if (std::rename(file.c_str(), moved.c_str()) != 0) return false;
    std::rename(moved.c_str(), file.c_str());
    return true;
}

void CopyFileTo(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
}

}  // namespace

int main(int argc, char** argv)
{
    std::this_thread::sleep_for(kDelay);
    const std::string self = ProgramFileName();
    const std::optional<std::string> recordDir = EnvironmentVariable("ZKI_TEST_RECORD");
    const std::string dir = recordDir && !recordDir->empty() ? *recordDir : ExtractFilePath(self);
    const auto recordFile = [&](const char* name) { return JoinPath(dir, name); };

    std::ofstream(recordFile("VXInstall.where"), std::ios::binary | std::ios::trunc)
        << self << '\n'
        << (IsProcessElevated() ? "elevated" : "not elevated") << '\n';
    const std::string data = SwitchValue(argc, argv, "/DATA=");
    if (!data.empty()) CopyFileTo(data, recordFile("VXInstall.data"));
    const std::string package = SwitchValue(argc, argv, "/SOURCE=");
    if (!package.empty()) {
        std::ofstream probe(recordFile("VXInstall.package"), std::ios::binary | std::ios::trunc);
        probe << (CanRead(package) ? "read ok" : "read refused") << '\n'
              << (CanOpenForWriting(package) ? "write allowed" : "write refused") << '\n'
              << (CanRename(package) ? "rename allowed" : "rename refused") << '\n';
    }
    // Written last: a record of arguments says the rest is there.
    std::ofstream out(recordFile("VXInstall.args"), std::ios::binary | std::ios::trunc);
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
    out.close();

    const std::optional<std::string> exitCode = EnvironmentVariable("ZKI_TEST_EXIT_CODE");
    return exitCode && !exitCode->empty() ? std::atoi(exitCode->c_str()) : kDefaultExitCode;
}
