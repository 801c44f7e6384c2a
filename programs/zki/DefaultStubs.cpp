/*
 * Lists the places where zki looks for the launcher and installer stubs, and picks the first one
 * that exists. StubCandidates resolves the flavour, so that on Windows builds Native becomes the
 * Windows stubs of zki's own width. It first adds the install tree's path, then any entries from
 * the stub list beside the program. FindStub walks a candidate list in order and otherwise raises,
 * naming every path it looked at.
 */
#include "programs/zki/DefaultStubs.h"

#include <system_error>

#include "platform/Paths.h"
#include "platform/Strings.h"
#include "programs/zki/CreateArchive.h"
#include "programs/zki/ZkiConfig.h"

namespace zki {

namespace fs = std::filesystem;

namespace {

// What native means: on Windows, the Windows flavour of zki's own width.
TStubFlavour Resolved(TStubFlavour flavour)
{
#if defined(_WIN64)
    if (flavour == TStubFlavour::Native) return TStubFlavour::WindowsX64;
#elif defined(_WIN32)
    if (flavour == TStubFlavour::Native) return TStubFlavour::WindowsX86;
#endif
    return flavour;
}

// The zki-stubs.txt key prefix and the install tree's directory (relative
// to zki's) of a resolved flavour.
const char* ListPrefix(TStubFlavour flavour)
{
    // Native never reaches this switch after Resolved on Windows; elsewhere it falls through to
    // the native prefix.
    switch (flavour) {
    case TStubFlavour::WindowsX86: return "win32.";
    case TStubFlavour::WindowsX64: return "win64.";
    case TStubFlavour::Native: break;
    }
    return "native.";
}

const char* StubsFromBin(TStubFlavour flavour)
{
    switch (flavour) {
    case TStubFlavour::WindowsX86: return kWindowsStubsFromBin;
    case TStubFlavour::WindowsX64: return kWindows64StubsFromBin;
    case TStubFlavour::Native: break;
    }
    return kNativeStubsFromBin;
}

// The entries of zki-stubs.txt for the resolved flavour (its prefix's keys),
// in the file's order, relative paths taken from the file's directory.
void AddListedStubs(const fs::path& list, TStubFlavour flavour, TStubCandidates& candidates)
{
    std::error_code error;
    // A missing list, or one whose status cannot be read, is skipped without an error; only a list
    // that exists but fails to read raises.
    if (!fs::is_regular_file(SystemPath(list), error)) return;
    std::string text;
    try {
        const std::vector<uint8_t> bytes = ReadWholeFile(list);
        text.assign(bytes.begin(), bytes.end());
    } catch (const std::exception& failure) {
        throw EStubNotFound(TextFromPath(list) + ": " + failure.what());
    }
    const std::string prefix = ListPrefix(flavour);
    const std::vector<std::string> lines = TextLines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        const int lineNumber = static_cast<int>(n + 1);
        const std::string& line = lines[n];
        if (line.empty() || line.front() == '#') continue;
        const size_t equals = line.find('=');
        // The form is checked before the prefix, so a malformed line raises even when it belongs
        // to another flavour.
        if (equals == std::string::npos || equals + 1 == line.size()) {
            throw EStubNotFound(TextFromPath(list) + ": line " + std::to_string(lineNumber) + " is not key=path");
        }
        const std::string key = line.substr(0, equals);
        // Keys of other flavours are ignored, and so are keys with this prefix other than exactly
        // launcher or installer.
        if (key.compare(0, prefix.size(), prefix) != 0) continue;
        // An absolute path replaces the list's directory; "../stubs/launcher.exe" in a list in /b
        // becomes /stubs/launcher.exe.
        const fs::path path = (list.parent_path() / PathFromText(line.substr(equals + 1))).lexically_normal();
        if (key == prefix + "launcher") candidates.Launchers.push_back(path);
        if (key == prefix + "installer") candidates.Installers.push_back(path);
    }
}

}  // namespace

TStubCandidates StubCandidates(const fs::path& programPath, TStubFlavour flavour)
{
    TStubCandidates candidates;
    // FindStub then raises its message saying that the system does not tell where zki runs from.
    if (programPath.empty()) return candidates;
    const fs::path bin = programPath.parent_path();
    const TStubFlavour resolved = Resolved(flavour);
    const bool windows = resolved != TStubFlavour::Native;
    const fs::path stubs = bin / PathFromText(StubsFromBin(resolved));
    candidates.Launchers.push_back((stubs / (windows ? "launcher.exe" : "launcher")).lexically_normal());
    candidates.Installers.push_back((stubs / (windows ? "VXInstall.exe" : "VXInstall")).lexically_normal());
    // The list comes after the install tree's paths, so an installed stub is found first when both
    // exist.
    AddListedStubs(bin / kStubListName, resolved, candidates);
    return candidates;
}

fs::path FindStub(const std::vector<fs::path>& candidates, const std::string& what, const std::string& option)
{
    if (candidates.empty())
        throw EStubNotFound("no " + what + ": the system does not say where zki runs from; name one with " + option);
    std::string looked;
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        // A candidate whose status cannot be read counts as absent, and the search goes on.
        if (fs::is_regular_file(SystemPath(candidate), error)) return candidate;
        looked += (looked.empty() ? "" : ", ") + TextFromPath(candidate);
    }
    throw EStubNotFound("no " + what + " found (looked for " + looked + "); name one with " + option);
}

const char* StubFlavourName(TStubFlavour flavour)
{
    switch (Resolved(flavour)) {
    case TStubFlavour::WindowsX86: return "x86 Windows";
    case TStubFlavour::WindowsX64: return "x64 Windows";
    case TStubFlavour::Native: break;
    }
    return "native";
}

}  // namespace zki
