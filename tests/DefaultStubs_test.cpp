// Where zki package looks for its launcher and installer when the command
// line names none: the install tree relative to zki's directory first, then
// what zki-stubs.txt beside zki names; a missing stub names every place.
#include <gtest/gtest.h>

#include <filesystem>

#include "programs/zki/DefaultStubs.h"
#include "programs/zki/ZkiConfig.h"
#include "support/ScratchDirectory.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

// Each test gets its own scratch directory. Write and Under take paths relative to Root(), and P
// gives such a path as text, which is how the tests build the zki-stubs.txt contents and look for
// paths inside error messages.
class DefaultStubs : public ::testing::Test, public TScratchDirectory {
protected:
    DefaultStubs() : TScratchDirectory("zki-stubs-") {}

    // A path below the scratch directory as StubCandidates makes them.
    fs::path Under(const std::string& relative) const { return (Root() / relative).lexically_normal(); }
};

// The list sits beside the program, so its relative paths resolve from build/programs/zki. For
// example, ../../../win64/programs/installer/VXInstall.exe normalizes to
// Root/win64/programs/installer/VXInstall.exe.
TEST_F(DefaultStubs, InstallTreeFirstThenTheBuildTreeList)
{
    // Some lines in this list must not disturb the parse: the comment line, the CRLF ending, the
    // blank line and the unknown other.key. The absolute path written by P is taken as it stands.
    Write("build/programs/zki/zki-stubs.txt", "# written by CMake\n"
                                              "native.launcher=../../programs/launcher/launcher\n"
                                              "native.installer=../installer/VXInstall\r\n"
                                              "win32.launcher=" +
                                                  P("win/programs/launcher/launcher.exe") +
                                                  "\n"
                                                  "\n"
                                                  "win32.installer=../../../win/programs/installer/VXInstall.exe\n"
                                                  "win64.launcher=../../../win64/programs/launcher/launcher.exe\n"
                                                  "win64.installer=../../../win64/programs/installer/VXInstall.exe\n"
                                                  "other.key=ignored\n");
    struct TCase {
        TStubFlavour Flavour;
        std::vector<fs::path> Launchers;
        std::vector<fs::path> Installers;
    };
    const fs::path bin = Under("build/programs/zki");
    // In each case the install-tree path, built from bin and the flavour's k…FromBin offset, comes
    // before the path the list names.
    const TCase cases[] = {
        {TStubFlavour::WindowsX86,
         {(bin / kWindowsStubsFromBin / "launcher.exe").lexically_normal(),
          Under("win/programs/launcher/launcher.exe")},
         {(bin / kWindowsStubsFromBin / "VXInstall.exe").lexically_normal(),
          Under("win/programs/installer/VXInstall.exe")}},
        {TStubFlavour::WindowsX64,
         {(bin / kWindows64StubsFromBin / "launcher.exe").lexically_normal(),
          Under("win64/programs/launcher/launcher.exe")},
         {(bin / kWindows64StubsFromBin / "VXInstall.exe").lexically_normal(),
          Under("win64/programs/installer/VXInstall.exe")}},
        {TStubFlavour::Native,
         {(bin / kNativeStubsFromBin / "launcher").lexically_normal(), Under("build/programs/launcher/launcher")},
         {(bin / kNativeStubsFromBin / "VXInstall").lexically_normal(), Under("build/programs/installer/VXInstall")}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(StubFlavourName(c.Flavour));
        // The program path ends in zki, and candidates are found from the directory that holds it.
        const TStubCandidates candidates = StubCandidates(Root() / "build/programs/zki/zki", c.Flavour);
        EXPECT_EQ(candidates.Launchers, c.Launchers);
        EXPECT_EQ(candidates.Installers, c.Installers);
    }
}

// No list lies beside prefix/bin/zki, so each vector holds only the install-tree path.
TEST_F(DefaultStubs, AnInstallTreeNeedsNoList)
{
    const TStubCandidates candidates = StubCandidates(Root() / "prefix" / "bin" / "zki", TStubFlavour::WindowsX86);
    const fs::path stubs = (Root() / "prefix" / "bin" / kWindowsStubsFromBin).lexically_normal();
    EXPECT_EQ(candidates.Launchers, std::vector<fs::path> {stubs / "launcher.exe"});
    EXPECT_EQ(candidates.Installers, std::vector<fs::path> {stubs / "VXInstall.exe"});
    // An empty program path gives empty candidate lists rather than a lookup relative to the
    // current directory.
    EXPECT_TRUE(StubCandidates({}, TStubFlavour::WindowsX86).Launchers.empty()) << "no program path, no candidates";
}

// FindStub walks the candidates in order and returns the first one that is a regular file. Here it
// returns the second, although the third is a file too.
TEST_F(DefaultStubs, FindStubTakesTheFirstFileThatIsThere)
{
    Write("second/launcher", "image");
    Write("third/launcher", "image");
    // The first candidate exists but is a directory, so it must be passed over.
    fs::create_directories(Root() / "first" / "launcher");  // a directory is no stub
    const std::vector<fs::path> candidates = {Root() / "first/launcher", Root() / "second/launcher",
                                              Root() / "third/launcher"};
    EXPECT_EQ(FindStub(candidates, "native launcher image", "--launcher"), Root() / "second/launcher");
}

// When no candidate is there, the error names what was sought, every place looked at, and the
// switch that names a stub by hand. This lets the user see both where to put the file and how to
// avoid the search.
TEST_F(DefaultStubs, AMissingStubNamesEveryPlaceLookedAt)
{
    const std::vector<fs::path> candidates = {Root() / "prefix/share/zki/win32/launcher.exe",
                                              Root() / "build/programs/launcher/launcher.exe"};
    try {
        FindStub(candidates, "Windows launcher image", "--launcher");
        FAIL() << "no stub, no exception";
    } catch (const EStubNotFound& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("no Windows launcher image found"), std::string::npos) << message;
        for (const fs::path& candidate : candidates)
            EXPECT_NE(message.find(candidate.string()), std::string::npos) << message;
        EXPECT_NE(message.find("--launcher"), std::string::npos) << message;
    }
    // An empty candidate list still throws, and the message points at the switch.
    try {
        FindStub({}, "native installer", "--installer");
        FAIL() << "no candidates, no exception";
    } catch (const EStubNotFound& error) {
        EXPECT_NE(std::string(error.what()).find("name one with --installer"), std::string::npos) << error.what();
    }
}

TEST_F(DefaultStubs, AListThatDoesNotReadIsAnError)
{
    Write("bin/zki-stubs.txt", "win32.launcher=a.exe\nthis line has no key\n");
    try {
        StubCandidates(Root() / "bin" / "zki", TStubFlavour::WindowsX86);
        FAIL() << "a damaged list is accepted";
    } catch (const EStubNotFound& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(P("bin/zki-stubs.txt") + ": line 2 is not key=path"), std::string::npos) << message;
    }
}

}  // namespace
