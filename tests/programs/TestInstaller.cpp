// A stand-in installer for the launcher's end-to-end tests. It waits a
// moment (so that a launcher that does not wait is caught), writes its
// arguments, one a line, to VXInstall.args beside its own program file, and
// exits with code 3.
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/Strings.h"
#include "platform/System.h"

using namespace zki;

namespace {

constexpr int kExitCode = 3;
constexpr auto kDelay = std::chrono::milliseconds(300);

} // namespace

int main(int argc, char** argv)
{
    std::this_thread::sleep_for(kDelay);
    const std::string record = ExtractFilePath(ProgramFileName()) + "VXInstall.args";
    std::ofstream out(record, std::ios::binary | std::ios::trunc);
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
    return kExitCode;
}
