// Where zki package takes the launcher image and the installer program when
// the command line names neither: from zki's own install tree, found
// relative to the running program so that a moved prefix still works, and,
// for a zki run from its build tree, from the files that zki-stubs.txt
// beside it names (CMake writes that file; an install carries none).
//
//   install tree                          build tree (zki-stubs.txt keys)
//   <bin>/../share/zki/win32/launcher.exe   win32.launcher     (x86 Windows)
//   <bin>/../share/zki/win32/VXInstall.exe  win32.installer
//   <bin>/../share/zki/win64/launcher.exe   win64.launcher     (x64 Windows)
//   <bin>/../share/zki/win64/VXInstall.exe  win64.installer
//   <bin>/../libexec/zki/launcher           native.launcher
//   <bin>/../libexec/zki/VXInstall          native.installer
//
// (The directories relative to <bin> come from the build's install layout,
// programs/zki/ZkiConfig.h.) For a Windows build of zki, native means the
// Windows stubs of its own width.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace zki {

// No stub where zki looked, or a zki-stubs.txt that does not read.
// Message: what was wanted and every place looked at.
class EStubNotFound : public Exception {
public:
    using Exception::Exception;
};

enum class TStubFlavour { WindowsX86, WindowsX64, Native };

// The places to look, in the order tried.
struct TStubCandidates {
    std::vector<std::filesystem::path> Launchers;
    std::vector<std::filesystem::path> Installers;
};

// The build tree's list beside zki.
constexpr const char* kStubListName = "zki-stubs.txt";

// The candidates for a zki whose full path is programPath: the install
// tree's files first, then those that zki-stubs.txt in the program's
// directory names for the flavour (its relative paths taken from that
// directory). An empty programPath (the system did not say) gives none.
// Raises EStubNotFound when the list exists but cannot be read.
TStubCandidates StubCandidates(const std::filesystem::path& programPath, TStubFlavour flavour);

// The first candidate that is a regular file. Raises EStubNotFound naming
// what ("the Windows launcher image"), every candidate and the option that
// names one instead.
std::filesystem::path FindStub(const std::vector<std::filesystem::path>& candidates, const std::string& what,
                               const std::string& option);

// "x86 Windows", "x64 Windows" or "native" (what native means on this host).
const char* StubFlavourName(TStubFlavour flavour);

}  // namespace zki
