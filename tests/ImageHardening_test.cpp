// Every program of each Windows build this tree was configured with (the
// launcher, VXInstall, zki.exe and the test programs) asks the system for
// the exploit mitigations cmake/ZkiHardening.cmake links in: a random base
// with its relocations, no executable data, no terminal-server shims, and
// on x64 the high-entropy base. The images are read back with the project's
// own PE header walk (package/PeHeaders.h).
//
// The build trees are ZKI_WINDOWS_BUILD_DIR and ZKI_WINDOWS64_BUILD_DIR of
// the configure step, compiled in (tests/CMakeLists.txt). A flavour without
// a build tree is skipped, saying so; a build tree without its launcher or
// installer fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "package/PeHeaders.h"
#include "platform/Stream.h"

using namespace zki;

namespace {

namespace fs = std::filesystem;

struct TFlavour {
    const char* Name;
    const char* Tree;     // its build tree, "" when none was configured
    const char* Setting;  // the configure setting that gives it
    bool Pe32Plus;
    uint16_t Machine;
};

const TFlavour kFlavours[] = {
    {"x86", ZKI_WINDOWS_X86_BUILD_DIR, "ZKI_WINDOWS_BUILD_DIR", false, kPeMachineI386},
    {"x64", ZKI_WINDOWS_X64_BUILD_DIR, "ZKI_WINDOWS64_BUILD_DIR", true, kPeMachineAmd64},
};

// The images every Windows build makes, relative to its tree.
const char* const kRequiredImages[] = {"programs/launcher/launcher.exe", "programs/installer/VXInstall.exe"};

// Every .exe of the build tree but CMake's own probes (under CMakeFiles).
std::vector<fs::path> BuiltImages(const fs::path& tree)
{
    std::vector<fs::path> images;
    for (auto it = fs::recursive_directory_iterator(tree); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && it->path().filename() == "CMakeFiles") {
            it.disable_recursion_pending();
        } else if (it->is_regular_file() && it->path().extension() == ".exe") {
            images.push_back(it->path());
        }
    }
    std::sort(images.begin(), images.end());
    return images;
}

std::string Join(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The flavour's name in test names and messages, not its bytes.
void PrintTo(const TFlavour& flavour, std::ostream* out) { *out << flavour.Name; }

class ImageHardening : public testing::TestWithParam<TFlavour> {};

}  // namespace

TEST_P(ImageHardening, EveryImageCarriesTheMitigations)
{
    const TFlavour& flavour = GetParam();
    if (*flavour.Tree == '\0')
        GTEST_SKIP() << "no " << flavour.Name << " Windows build: configure with " << flavour.Setting;
    const fs::path tree = flavour.Tree;
    ASSERT_TRUE(fs::is_directory(tree)) << tree << " (" << flavour.Setting << ") is no directory";
    for (const char* required : kRequiredImages) {
        ASSERT_TRUE(fs::is_regular_file(tree / required))
            << (tree / required) << " is missing: build the " << flavour.Name << " flavour first";
    }

    for (const fs::path& image : BuiltImages(tree)) {
        SCOPED_TRACE(image.string());
        TFileStream stream(image.string(), TFileMode::OpenReadShared);
        const int64_t size = stream.Size();
        const TPeHeaders headers = ReadPeHeaders(stream, size, kPeBaseRelocationDirectory, "base relocation");
        ASSERT_TRUE(headers.IsPe) << image << " is no PE image";
        EXPECT_EQ(headers.Pe32Plus, flavour.Pe32Plus) << image << " is " << PeFlavourText(headers);
        EXPECT_EQ(headers.Machine, flavour.Machine) << image << " is " << PeFlavourText(headers);
        const std::vector<std::string> missing = FindMissingMitigations(stream, size);
        EXPECT_TRUE(missing.empty()) << image << " lacks " << Join(missing);
    }
}

INSTANTIATE_TEST_SUITE_P(Flavours, ImageHardening, testing::ValuesIn(kFlavours),
                         [](const testing::TestParamInfo<TFlavour>& param) { return std::string(param.param.Name); });
