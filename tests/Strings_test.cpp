// The string helpers: wrapping long message lines.
#include <gtest/gtest.h>

#include "platform/Strings.h"

using namespace zki;

namespace {

// Each case wraps Text at Width and compares the result with Expected. A break goes after the last
// space or backslash that still fits. When no separator fits, the line breaks hard at Width, and
// line breaks already in the text are kept.
TEST(Strings, LongLinesBreakAfterSeparatorsShortOnesStay)
{
    struct TCase {
        const char* Name;
        std::string Text;
        size_t Width;
        std::string Expected;
    };
    // The last two cases count letters of two bytes each. Four such letters fit width 4 untouched,
    // and at width 2 the break falls between two letters, not between the bytes of one.
    const TCase cases[] = {
        {"fits", "Installation failed", 20, "Installation failed"},
        {"breaks after a backslash", "C:\\Program Files\\Vendor\\App", 18, "C:\\Program Files\\\nVendor\\App"},
        {"breaks after a space", "one two three", 8, "one two \nthree"},
        {"no separator: hard break", "abcdefghij", 4, "abcd\nefgh\nij"},
        {"existing line breaks kept", "short\nC:\\aaaa\\bbbb", 8, "short\nC:\\aaaa\\\nbbbb"},
        {"counts letters, not bytes", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"never splits a letter", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9\n\xC3\xA9"},
    };
    for (const TCase& c : cases) {
        // SCOPED_TRACE tags any failure with the case's Name, so one failing case does not hide
        // which others pass.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(WrapLongLines(c.Text, c.Width), c.Expected);
    }
}

}  // namespace
