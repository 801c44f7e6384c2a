// How entry names are shown: decoded like every other use of a name, with
// the characters that drive terminals made visible.
#include <gtest/gtest.h>

#include "package/SafeExtract.h"

namespace {

TEST(DisplayEntryName, ControlCharactersAreEscapedTextIsKept)
{
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Shown;
    };
    const TCase cases[] = {
        {"plain", "docs\\guide.txt", "docs\\guide.txt"},
        {"UTF-8 kept", "caf\xC3\xA9 \xE6\x97\xA5.txt", "caf\xC3\xA9 \xE6\x97\xA5.txt"},
        {"Windows-1252 decoded", "caf\xE9.txt", "caf\xC3\xA9.txt"},
        {"colour sequence and bell", "\x1B[31mred\x07.txt", "\\x1B[31mred\\x07.txt"},
        {"line break and DEL", "a\nb\x7F", "a\\x0Ab\\x7F"},
        {"C1 control in UTF-8", "a\xC2\x9B" "31m", "a\\x9B31m"},
        {"C1 control from Windows-1252 0x81", "a\x81", "a\\x81"},
        {"Latin-1 letter after C2 stays", "\xC2\xA9 note", "\xC2\xA9 note"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DisplayEntryName(c.Bytes), c.Shown);
    }
}

} // namespace
