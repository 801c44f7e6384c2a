// How entry names are shown: decoded like every other use of a name, with
// the characters that drive terminals made visible.
#include <gtest/gtest.h>

#include "package/SafeExtract.h"

using namespace zki;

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
        {"colour sequence and bell", "\x1B[31mred\x07.txt", "\\e[31mred\\x07.txt"},
        {"window title sequence", "\x1B]0;owned\x07x", "\\e]0;owned\\x07x"},
        {"line break and DEL", "a\nb\x7F", "a\\nb\\x7F"},
        {"carriage return rewrites the line", "ok\rEVIL", "ok\\rEVIL"},
        {"tab, backspace, form feed", "a\tb\x08\x0C", "a\\tb\\x08\\x0C"},
        {"NUL and unit separator", std::string("a\0b\x1F", 4), "a\\x00b\\x1F"},
        {"C1 control in UTF-8", "a\xC2\x9B" "31m", "a\\x9B31m"},
        {"C1 NEL and APC in UTF-8", "\xC2\x85\xC2\x9F", "\\x85\\x9F"},
        {"C1 control from Windows-1252 0x81", "a\x81", "a\\x81"},
        {"Windows-1252 0x9B is a letter, not CSI", "a\x9B", "a\xE2\x80\xBA"},
        {"invalid UTF-8 decoded as Windows-1252", "\xC3\x28\xC0\xAF", "\xC3\x83(\xC3\x80\xC2\xAF"},
        {"cut UTF-8 sequence decoded as Windows-1252", "x\xE6\x97", "x\xC3\xA6\xE2\x80\x94"},
        {"Latin-1 letter after C2 stays", "\xC2\xA9 note", "\xC2\xA9 note"},
        {"backslash stays, escape text stays", "dir\\\\e.txt", "dir\\\\e.txt"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string shown = DisplayEntryName(c.Bytes);
        EXPECT_EQ(shown, c.Shown);
        // What it shows needs no more escaping: passing it again changes nothing.
        EXPECT_EQ(DisplayEntryName(shown), shown);
        for (size_t i = 0; i < shown.size(); ++i) {
            const auto byte = static_cast<unsigned char>(shown[i]);
            EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "C0 or DEL at " << i;
            const bool c1 = byte == 0xC2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) < 0xA0;
            EXPECT_FALSE(c1) << "C1 control at " << i;
        }
    }
}

} // namespace
