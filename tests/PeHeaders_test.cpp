// The PE header walk's reading of an image's exploit mitigations: the
// DllCharacteristics bits each flavour must carry and the base relocation
// directory a random base needs. The images are synthetic (tests/support/
// PeImage.h): a ".text" and a ".reloc" section, with the fields under test
// set one at a time.
#include "package/PeHeaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "support/PeImage.h"

using namespace zki;

namespace {

using TBytes = std::vector<uint8_t>;
using TNames = std::vector<std::string>;

constexpr uint16_t kAllFlags = kPeDllDynamicBase | kPeDllNxCompat | kPeDllTerminalServerAware | kPeDllHighEntropyVa;
constexpr uint32_t kRelocationSize = 0x0C;  // one block: page RVA, block size, two entries

size_t DirectoryField(bool pe32Plus, int index) { return PeRvaCountField(pe32Plus) + 4 + 8 * size_t(index); }

// An image of ".text" and ".reloc" with dllCharacteristics, whose directory 5
// names {rva, size} (by default the relocation block at the start of .reloc).
struct TImage {
    bool Pe32Plus = false;
    uint16_t DllCharacteristics = kAllFlags;
    int64_t RelocationRva = -1;  // -1: the start of .reloc
    uint32_t RelocationSize = kRelocationSize;
};

TBytes Build(const TImage& spec)
{
    // One relocation block for page 0x1000: its RVA, its size, two entries.
    const TBytes block = {0x00, 0x10, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x10, 0xA0, 0x00, 0x00};
    const std::vector<TSyntheticSection> sections = {
        {".text", TBytes(0x40, 0xCC), kSyntheticCode},
        {".reloc", block, 0x42000040},  // initialized data, discardable, read
    };
    TBytes image = SyntheticSectionedImage(sections, -1, spec.Pe32Plus);
    image[kPeOptionalHeaderOffset + kOptionalDllCharacteristics] = uint8_t(spec.DllCharacteristics);
    image[kPeOptionalHeaderOffset + kOptionalDllCharacteristics + 1] = uint8_t(spec.DllCharacteristics >> 8);
    const uint32_t rva = spec.RelocationRva < 0 ? SyntheticSectionRva(sections, 1) : uint32_t(spec.RelocationRva);
    PutLE32(image.data() + DirectoryField(spec.Pe32Plus, kPeBaseRelocationDirectory), rva);
    PutLE32(image.data() + DirectoryField(spec.Pe32Plus, kPeBaseRelocationDirectory) + 4, spec.RelocationSize);
    return image;
}

TNames MissingIn(const TBytes& image)
{
    TMemoryStream stream(image);
    return FindMissingMitigations(stream, int64_t(image.size()));
}

std::string RefusalOf(const TBytes& image)
{
    try {
        MissingIn(image);
    } catch (const EPackageError& error) {
        return error.what();
    }
    return "";
}

}  // namespace

TEST(PeHeaders, DllCharacteristicsReadInBothFormats)
{
    for (const bool pe32Plus : {false, true}) {
        const TBytes image = Build({.Pe32Plus = pe32Plus, .DllCharacteristics = 0x8160});
        TMemoryStream stream(image);
        const TPeHeaders headers = ReadPeHeaders(stream, int64_t(image.size()), kPeBaseRelocationDirectory, "base");
        EXPECT_EQ(headers.DllCharacteristics, 0x8160) << (pe32Plus ? "PE32+" : "PE32");
    }
}

TEST(PeHeaders, MissingMitigationsAreNamed)
{
    const uint16_t x86Flags = kPeDllDynamicBase | kPeDllNxCompat | kPeDllTerminalServerAware;
    struct TCase {
        const char* What;
        TImage Image;
        TNames Missing;
    };
    const TCase cases[] = {
        {"a PE32 image needs no high-entropy base", {.Pe32Plus = false, .DllCharacteristics = x86Flags}, {}},
        {"a PE32+ image with every flag", {.Pe32Plus = true, .DllCharacteristics = kAllFlags}, {}},
        {"a PE32+ image without the high-entropy base",
         {.Pe32Plus = true, .DllCharacteristics = x86Flags},
         {"HIGH_ENTROPY_VA (0x20)"}},
        {"no random base", {.DllCharacteristics = kAllFlags & ~kPeDllDynamicBase}, {"DYNAMIC_BASE (0x40)"}},
        {"executable data", {.DllCharacteristics = kAllFlags & ~kPeDllNxCompat}, {"NX_COMPAT (0x100)"}},
        {"terminal-server shims",
         {.DllCharacteristics = kAllFlags & ~kPeDllTerminalServerAware},
         {"TERMINAL_SERVER_AWARE (0x8000)"}},
        {"no flag at all, PE32+",
         {.Pe32Plus = true, .DllCharacteristics = 0},
         {"DYNAMIC_BASE (0x40)", "NX_COMPAT (0x100)", "TERMINAL_SERVER_AWARE (0x8000)", "HIGH_ENTROPY_VA (0x20)"}},
        {"an empty relocation directory", {.RelocationRva = 0, .RelocationSize = 0}, {"a base relocation directory"}},
        {"a relocation directory of no size", {.RelocationSize = 0}, {"a base relocation directory"}},
        {"a relocation directory outside every section", {.RelocationRva = 0x9000}, {"a base relocation directory"}},
        {"a relocation directory running past its section",
         {.RelocationSize = kRelocationSize + 1},
         {"a base relocation directory"}},
        {"a relocation directory across two sections",
         {.RelocationRva = 0x1000 + 0x3C, .RelocationSize = 0x1000},
         {"a base relocation directory"}},
        {"flags and relocations missing together",
         {.DllCharacteristics = kAllFlags & ~kPeDllNxCompat, .RelocationRva = 0, .RelocationSize = 0},
         {"NX_COMPAT (0x100)", "a base relocation directory"}},
    };
    for (const TCase& c : cases) EXPECT_EQ(MissingIn(Build(c.Image)), c.Missing) << c.What;
}

TEST(PeHeaders, ImagesWhoseHeadersDoNotReadAreRefused)
{
    TBytes notPe = Build({});
    notPe[0] = 'X';
    EXPECT_NE(RefusalOf(notPe).find("no PE image"), std::string::npos) << RefusalOf(notPe);

    // NumberOfRvaAndSizes 5: the directories stop before the relocations.
    TBytes fewDirectories = Build({});
    PutLE32(fewDirectories.data() + PeRvaCountField(false), 5);
    EXPECT_NE(RefusalOf(fewDirectories).find("names no base relocation directory"), std::string::npos)
        << RefusalOf(fewDirectories);

    // NumberOfSections 200: a table far longer than the image.
    TBytes longTable = Build({});
    longTable[kPeNumberOfSectionsField] = 200;
    EXPECT_NE(RefusalOf(longTable).find("section table"), std::string::npos) << RefusalOf(longTable);
}
