// The table of the installer's texts and the filling of their patterns.
#include <gtest/gtest.h>

#include "programs/installer/InstallerStrings.h"

using namespace zki;

namespace {

TEST(InstallerStrings, FillTextPutsTheValuesInPlace)
{
    struct TCase {
        std::string Pattern;
        std::string Text;
    };
    const TCase cases[] = {
        {"%1 Setup", "Hello Setup"},
        {"%1 has been installed in %2.", "Hello has been installed in C:\\%1\\x."},
        {"%2 before %1", "C:\\%1\\x before Hello"},
        {"100%% done, %3 is empty", "100% done,  is empty"},
        {"a % sign, %x and a last %", "a % sign, %x and a last %"},
        {"", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Pattern);
        EXPECT_EQ(FillText(c.Pattern, {"Hello", "C:\\%1\\x"}), c.Text);
    }
}

TEST(InstallerStrings, EveryTextIsThere)
{
    const TInstallerStrings& s = kInstallerStrings;
    for (const char* text : {s.WindowTitle, s.TargetLabel, s.InstallingLabel, s.Preparing, s.CancelButton,
                             s.CancellingButton, s.CloseButton, s.ConsoleBegin, s.InstalledMessage,
                             s.CancelledMessage}) {
        ASSERT_NE(text, nullptr);
        EXPECT_STRNE(text, "");
    }
    EXPECT_EQ(FillText(s.WindowTitle, {"Hello"}), "Hello Setup");
}

} // namespace
