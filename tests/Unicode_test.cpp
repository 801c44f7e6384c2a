// The text conversions at the system boundary and the decoding of entry
// names.
#include <gtest/gtest.h>

#include "platform/Unicode.h"

using namespace zki;

namespace {

// Each case must convert both ways to exactly the other form and pass IsValidUtf8. This covers
// everything from empty text up to the highest code point, where one four-byte UTF-8 sequence
// stands for a surrogate pair of two UTF-16 units.
TEST(Unicode, Utf8AndUtf16RoundTrip)
{
    struct TCase {
        const char* Name;
        std::string Utf8;
        std::u16string Utf16;
    };
    const TCase cases[] = {
        {"empty", "", u""},
        {"ASCII", "setup.exe", u"setup.exe"},
        {"two-byte forms", "caf\xC3\xA9 \xC3\x9C", u"caf\u00E9 \u00DC"},
        {"three-byte forms", "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
        {"four-byte form: a surrogate pair", "\xF0\x9F\x98\x80.txt", u"\U0001F600.txt"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Utf16FromUtf8(c.Utf8), c.Utf16);
        EXPECT_EQ(Utf8FromUtf16(c.Utf16), c.Utf8);
        EXPECT_TRUE(IsValidUtf8(c.Utf8));
    }
}

// Each malformed UTF-8 text must fail the check and also make the conversion throw EInvalidText.
// The overlong, surrogate and above-range cases have lead and continuation bytes in the usual
// places, so counting continuation bytes alone would not refuse them.
TEST(Unicode, MalformedTextIsRefused)
{
    const std::pair<const char*, std::string> utf8[] = {
        {"lone continuation byte", "a\x80"},
        {"sequence cut short", "\xE6\x97"},
        {"overlong slash", "\xC0\xAF"},
        {"overlong three-byte form", "\xE0\x80\xAF"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"five-byte lead", "\xF8\x88\x80\x80\x80"},
        {"Windows-1252 e acute", "caf\xE9"},
    };
    for (const auto& [name, text] : utf8) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsValidUtf8(text));
        EXPECT_THROW(Utf16FromUtf8(text), EInvalidText);
    }
    // Unpaired surrogates, at the end, before a letter, alone or doubled, have no UTF-8 form, so
    // Utf8FromUtf16 must throw for each one.
    const std::pair<const char*, std::u16string> utf16[] = {
        {"high surrogate at the end", std::u16string(u"a") + char16_t(0xD83D)},
        {"high surrogate before a letter", std::u16string(1, char16_t(0xD83D)) + u"a"},
        {"low surrogate alone", std::u16string(1, char16_t(0xDE00))},
        {"two high surrogates", std::u16string {char16_t(0xD83D), char16_t(0xD83D)}},
    };
    for (const auto& [name, text] : utf16) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Utf8FromUtf16(text), EInvalidText);
    }
}

// NameTextFromBytes keeps a name that is valid UTF-8 and otherwise reads every byte as
// Windows-1252. In the last case a single invalid byte sends the whole name down that path. Its
// first two bytes are then taken one by one too, so each of the three input bytes becomes a
// two-byte UTF-8 character, six bytes in all.
TEST(Unicode, EntryNamesAreUtf8ElseWindows1252)
{
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Text;
    };
    const TCase cases[] = {
        {"ASCII", "docs\\guide.txt", "docs\\guide.txt"},
        {"UTF-8 kept", "caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
        {"UTF-8 emoji kept", "\xF0\x9F\x98\x80.txt", "\xF0\x9F\x98\x80.txt"},
        {"Latin-1 range", "caf\xE9.txt", "caf\xC3\xA9.txt"},
        {"Windows-1252 euro and quotes", "\x80\x93\x94", "\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D"},
        {"undefined byte 0x81 becomes U+0081", "a\x81", "a\xC2\x81"},
        {"invalid UTF-8 anywhere decodes the whole name", "\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(NameTextFromBytes(c.Bytes), c.Text);
    }
}

}  // namespace
