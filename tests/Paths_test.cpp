// Paths between text and the system: the UTF-8 round trip and the long-path
// prefix that Windows calls need.
#include <gtest/gtest.h>

#include "platform/Paths.h"

using namespace zki;

namespace {

// PathFromText followed by TextFromPath must give back every byte of the UTF-8 text, for a path in
// Windows form, one in POSIX form and a lone non-ASCII character.
TEST(Paths, TextRoundTripsThroughPaths)
{
    for (const std::string text :
         {"C:\\\xC3\x9Cn\xC3\xAF \xE6\x97\xA5\xE6\x9C\xAC\\setup.exe", "/tmp/caf\xC3\xA9.txt", "\xF0\x9F\x98\x80"}) {
        EXPECT_EQ(TextFromPath(PathFromText(text)), text);
    }
}

TEST(Paths, LongAbsolutePathsGetThePrefix)
{
    const std::string dirs = std::string(120, 'a') + "\\" + std::string(120, 'b');  // 241 characters
    // The last name fills the rest: 259 - 3 for "C:\" - 241 for dirs - 1 for the separator = 14
    // 'c's. Adding one "d" then gives the 260 that needs the prefix.
    const std::string justFits = "C:\\" + dirs + "\\" + std::string(259 - 3 - 241 - 1, 'c');
    ASSERT_EQ(justFits.size(), 259u);
    struct TCase {
        const char* Name;
        std::string Path;
        std::string Expected;
    };
    const TCase cases[] = {
        {"short path unchanged", "C:\\Program Files\\App", "C:\\Program Files\\App"},
        {"259 characters unchanged", justFits, justFits},
        {"260 characters prefixed", justFits + "d", "\\\\?\\" + justFits + "d"},
        {"slashes become backslashes", "C:/" + dirs + "/" + std::string(30, 'x'),
         "\\\\?\\C:\\" + dirs + "\\" + std::string(30, 'x')},
        {"dot parts resolved", "C:\\" + dirs + "\\.\\skip\\..\\" + std::string(30, 'x'),
         "\\\\?\\C:\\" + dirs + "\\" + std::string(30, 'x')},
        {"network path", "\\\\server\\share\\" + dirs + "\\" + std::string(30, 'x'),
         "\\\\?\\UNC\\server\\share\\" + dirs + "\\" + std::string(30, 'x')},
        {"already prefixed", "\\\\?\\C:\\" + dirs + "\\" + std::string(30, 'x'),
         "\\\\?\\C:\\" + dirs + "\\" + std::string(30, 'x')},
        {"relative path unchanged", dirs + "\\" + std::string(30, 'x'), dirs + "\\" + std::string(30, 'x')},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ExtendedLengthPath(c.Path), c.Expected);
    }
    // Length counts UTF-16 units, not bytes: 130 two-byte letters are 130.
    std::string accented = "C:\\";
    // "C:\" and 130 two-byte letters make 263 bytes but only 133 UTF-16 units. The path must
    // therefore stay unprefixed; counting bytes would have crossed 260.
    for (int i = 0; i < 130; ++i) accented += "\xC3\xA9";
    EXPECT_EQ(ExtendedLengthPath(accented), accented);
}

}  // namespace
