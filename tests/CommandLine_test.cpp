// Splitting a command-line text by the Windows rules (the POSIX stand-in of
// the shell start uses it to hand the installer its switches).
#include <gtest/gtest.h>

#include "platform/CommandLine.h"

using namespace zki;

namespace {

using TArgs = std::vector<std::string>;

TEST(CommandLine, SplitsByTheWindowsRules)
{
    struct TCase {
        std::string Text;
        TArgs Expected;
    };
    const TCase cases[] = {
        // The launcher's parameters text: each switch quoted whole.
        {R"("/SOURCE=/a b/pkg" "/DATA=/tmp/ZKI1.tmp")", {"/SOURCE=/a b/pkg", "/DATA=/tmp/ZKI1.tmp"}},
        {R"("/SOURCE=C:\My Setup\pkg.exe" "/DATA=C:\TEMP\ZKI1A.tmp")",
         {R"(/SOURCE=C:\My Setup\pkg.exe)", R"(/DATA=C:\TEMP\ZKI1A.tmp)"}},
        {"", {}},
        {"  \t ", {}},
        {"a  b\tc", {"a", "b", "c"}},
        {R"("")", {""}},
        {R"(a"b c"d)", {"ab cd"}},
        {R"(a\\b)", {R"(a\\b)"}},       // backslashes not before a quote are literal
        {R"(a\"b)", {R"(a"b)"}},        // odd count: literal quote
        {R"(a\\"b c")", {R"(a\b c)"}},  // even count: quote delimits
        {R"(a\\\"b)", {R"(a\"b)"}},
        {R"("a""b")", {R"(a"b)"}},  // doubled quote inside quotes
        {R"("unterminated text)", {"unterminated text"}},
        {R"("C:\dir\\" next)", {R"(C:\dir\)", "next"}},
    };
    for (const TCase& c : cases) EXPECT_EQ(SplitCommandLine(c.Text), c.Expected) << c.Text;
}

TEST(CommandLine, QuotedArgumentsSplitBackUnchanged)
{
    struct TCase {
        std::string Argument;
        std::string Quoted;
    };
    const TCase cases[] = {
        {"/S", R"("/S")"},
        {"", R"("")"},
        {"a b\tc", "\"a b\tc\""},
        {R"(C:\Program Files\App\)", R"("C:\Program Files\App\\")"},  // trailing backslash doubled
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(a\"b)", R"("a\\\"b")"},  // backslash before a quote
        {R"(a\\b)", R"("a\\b")"},    // not before a quote: as is
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Argument);
        EXPECT_EQ(QuoteArgument(c.Argument), c.Quoted);
        EXPECT_EQ(SplitCommandLine(QuoteArgument(c.Argument)), TArgs {c.Argument});
    }
}

TEST(CommandLine, ProgramNameFollowsItsOwnRule)
{
    struct TCase {
        std::string Text;
        TArgs Expected;
    };
    const TCase cases[] = {
        {R"("C:\My Setup\setup.exe" /S)", {"/S"}},
        {R"(C:\setup.exe /S "/D=C:\x y")", {"/S", R"(/D=C:\x y)"}},
        {R"("C:\dir\"setup.exe)", {"setup.exe"}},  // the name ends at its closing quote
        {R"(C:\a\"b.exe x)", {"x"}},               // unquoted: backslashes do not escape
        {"setup.exe", {}},
        {"", {}},
    };
    for (const TCase& c : cases) EXPECT_EQ(CommandLineArguments(c.Text), c.Expected) << c.Text;
}

}  // namespace
