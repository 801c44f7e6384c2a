// Adding the installer's directory to a PATH text and taking it out again:
// which entries count as the same directory, where the separators go, and
// that every other byte of the user's text survives both.
#include <gtest/gtest.h>

#include "programs/installer/PathVariable.h"

using namespace zki;

namespace {

// A PATH as users have them: a variable, a directory with spaces, a quoted
// entry, an empty entry in the middle.
const std::string kUserPath = R"(%SystemRoot%\system32;C:\Program Files\Tool;;"C:\Quoted Dir";D:\bin)";

// Each case checks AddPathEntry alone. The entry goes at the end behind exactly one ';', and a ';'
// the value already ends with serves as that separator, so ";;" becomes ";;C:\App". An entry
// holding ';' is wrapped in double quotes unless it already has them. An empty entry, or quotes
// around nothing, returns the value unchanged.
TEST(PathVariable, AddAppendsWithOneSeparatorWhereNeeded)
{
    struct TCase {
        const char* What;
        std::string Value;
        std::string Entry;
        std::string Expected;
    };
    const TCase cases[] = {
        {"empty value", "", R"(C:\App)", R"(C:\App)"},
        {"one entry", R"(C:\Windows)", R"(C:\App)", R"(C:\Windows;C:\App)"},
        {"trailing separator not doubled", R"(C:\Windows;)", R"(C:\App)", R"(C:\Windows;C:\App)"},
        {"value of separators only", ";;", R"(C:\App)", R"(;;C:\App)"},
        {"others kept byte for byte", kUserPath, R"(C:\App)", kUserPath + R"(;C:\App)"},
        {"entry with a separator is quoted", R"(C:\Windows)", R"(C:\A;B)", R"(C:\Windows;"C:\A;B")"},
        {"a quoted entry with a separator is kept as it is", R"(C:\Windows)", R"("C:\A;B")", R"(C:\Windows;"C:\A;B")"},
        {"empty entry adds nothing", R"(C:\Windows)", "", R"(C:\Windows)"},
        {"quotes around nothing add nothing", R"(C:\Windows)", R"("")", R"(C:\Windows)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(AddPathEntry(c.Value, c.Entry), c.Expected);
    }
}

// Every value here already holds a matching entry, so AddPathEntry must return it untouched. The
// cases fix what a match ignores: letter case, one trailing backslash and surrounding double
// quotes, on either side, alone or together. A ';' inside quotes stays part of the one entry.
TEST(PathVariable, AddLeavesTheValueWhenTheEntryIsThere)
{
    struct TCase {
        const char* What;
        std::string Value;
        std::string Entry;
    };
    const TCase cases[] = {
        {"the same text", R"(C:\Windows;C:\App;D:\bin)", R"(C:\App)"},
        {"other letter case", R"(C:\Windows;c:\APP)", R"(C:\App)"},
        {"a trailing backslash in the value", R"(C:\App\;C:\Windows)", R"(C:\App)"},
        {"a trailing backslash in the entry", R"(C:\App)", R"(C:\App\)"},
        {"quotes in the value", R"(C:\Windows;"C:\App")", R"(C:\App)"},
        {"quotes in the entry", R"(C:\Program Files\App)", R"("C:\Program Files\App")"},
        {"quotes and backslash and case together", R"("c:\program files\app\";x)", R"(C:\Program Files\App)"},
        {"a quoted entry holding a separator", R"("C:\A;B";C:\Windows)", R"(C:\A;B)"},
        {"there twice", R"(C:\App;C:\Windows;C:\App)", R"(C:\App)"},
        {"followed by a trailing separator", R"(C:\App;)", R"(C:\App)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(AddPathEntry(c.Value, c.Entry), c.Value);
    }
}

// Each form here must count as another directory for both functions: AddPathEntry appends and
// RemovePathEntry changes nothing. So a match needs the whole entry, allows at most one trailing
// backslash and no surrounding space, does not expand %...% variables, and folds case only for
// A-Z.
TEST(PathVariable, SameOnlyWhereTheRulesSaySo)
{
    // Near misses: each is another directory, so the entry is added.
    struct TCase {
        const char* What;
        std::string Value;
        std::string Entry;
    };
    const TCase cases[] = {
        {"a prefix of the entry", R"(C:\Ap)", R"(C:\App)"},
        {"the entry is a prefix", R"(C:\App\bin)", R"(C:\App)"},
        {"the entry only inside quotes with a separator", R"("C:\App;D:\x")", R"(C:\App)"},
        {"two trailing backslashes", R"(C:\App\\)", R"(C:\App)"},
        {"a variable that may expand to it", R"(%APPDIR%)", R"(C:\App)"},
        {"a surrounding space", R"( C:\App)", R"(C:\App)"},
        {"a letter beyond A-Z in another case", "C:\\\xC3\x84pp", "C:\\\xC3\xA4pp"},  // UTF-8 Ä and ä
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Value + ";" + Entry holds only because no value here ends in ';' and no entry holds one,
        // so neither separator reuse nor quoting applies.
        EXPECT_EQ(AddPathEntry(c.Value, c.Entry), c.Value + ";" + c.Entry);
        EXPECT_EQ(RemovePathEntry(c.Value, c.Entry), c.Value);
    }
}

// Every matching copy goes, each with one separator, so no ';;' is left where an entry stood,
// while the empty entries of others stay. For example, ";;C:\App;;D:\bin;" loses "C:\App" and one
// ';' and gives ";;;D:\bin;".
TEST(PathVariable, RemoveTakesEachCopyWithItsSeparator)
{
    struct TCase {
        const char* What;
        std::string Value;
        std::string Entry;
        std::string Expected;
    };
    const TCase cases[] = {
        {"empty value", "", R"(C:\App)", ""},
        {"not there", R"(C:\Windows;D:\bin)", R"(C:\App)", R"(C:\Windows;D:\bin)"},
        {"the only entry", R"(C:\App)", R"(C:\App)", ""},
        {"the last entry", R"(C:\Windows;C:\App)", R"(C:\App)", R"(C:\Windows)"},
        {"the first entry", R"(C:\App;C:\Windows)", R"(C:\App)", R"(C:\Windows)"},
        {"in the middle", R"(C:\Windows;C:\App;D:\bin)", R"(C:\App)", R"(C:\Windows;D:\bin)"},
        {"there twice", R"(C:\App;C:\Windows;C:\App)", R"(C:\App)", R"(C:\Windows)"},
        {"there twice side by side", R"(C:\Windows;C:\App;c:\app\;D:\bin)", R"(C:\App)", R"(C:\Windows;D:\bin)"},
        {"the only entries", R"(C:\App;C:\App)", R"(C:\App)", ""},
        {"before a trailing separator", R"(C:\Windows;C:\App;)", R"(C:\App)", R"(C:\Windows;)"},
        {"with a trailing backslash", R"(C:\Windows;C:\App\)", R"(C:\App)", R"(C:\Windows)"},
        {"quoted, with a separator inside", R"(C:\Windows;"C:\A;B";D:\bin)", R"(C:\A;B)", R"(C:\Windows;D:\bin)"},
        {"empty entries of others stay", R"(;;C:\App;;D:\bin;)", R"(C:\App)", R"(;;;D:\bin;)"},
        {"empty entry removes nothing", R"(C:\Windows;;D:\bin)", "", R"(C:\Windows;;D:\bin)"},
        {"others kept byte for byte", R"(C:\App;)" + kUserPath, R"(c:\app\)", kUserPath},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(RemovePathEntry(c.Value, c.Entry), c.Expected);
    }
}

// The values cover an empty text, leading separators, an empty middle entry, a quoted entry
// holding ';' and %...% variables. ASSERT_NE first makes sure the entry was really added, so the
// removal is tested on a changed value and not on an untouched one.
TEST(PathVariable, AddThenRemoveGivesTheValueBack)
{
    const std::string values[] = {
        "", R"(C:\Windows)", kUserPath, R"(;;)" + kUserPath, R"(C:\Windows;;"C:\x;y")", R"(%PATH%;%USERPROFILE%\bin)",
    };
    // "C:\A;B" must be quoted when added, and its unquoted form must still find that quoted copy
    // when removing it.
    for (const std::string& entry : {std::string(R"(C:\Program Files\App)"), std::string(R"(C:\A;B)")}) {
        for (const std::string& value : values) {
            SCOPED_TRACE(value + " + " + entry);
            const std::string added = AddPathEntry(value, entry);
            ASSERT_NE(added, value);
            EXPECT_EQ(RemovePathEntry(added, entry), value);
        }
    }
}

// PrependPathEntry puts the entry first with one ';' and keeps a leading ';' of the value as an
// empty entry behind it. When a matching entry sits anywhere, even last and in another form, the
// value comes back unchanged.
TEST(PathVariable, PrependPutsTheEntryFirstOnce)
{
    struct TCase {
        const char* What;
        std::string Value;
        std::string Entry;
        std::string Expected;
    };
    const TCase cases[] = {
        {"empty value", "", R"(C:\App)", R"(C:\App)"},
        {"one entry", R"(C:\Windows)", R"(C:\App)", R"(C:\App;C:\Windows)"},
        {"a leading separator kept", R"(;C:\Windows)", R"(C:\App)", R"(C:\App;;C:\Windows)"},
        {"there already, elsewhere", R"(C:\Windows;c:\app\)", R"(C:\App)", R"(C:\Windows;c:\app\)"},
        {"entry with a separator is quoted", R"(C:\Windows)", R"(C:\A;B)", R"("C:\A;B";C:\Windows)"},
        {"empty entry adds nothing", R"(C:\Windows)", "", R"(C:\Windows)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(PrependPathEntry(c.Value, c.Entry), c.Expected);
    }
    // Taken out again, every value comes back byte for byte, leading and
    // trailing separators included.
    for (const std::string& value : {std::string(), std::string(";"), std::string(R"(;C:\Windows;)"), kUserPath}) {
        SCOPED_TRACE(value);
        // Removal takes the separator that prepending added. For example, ";" becomes "C:\App;;"
        // and then ";" again, and "" becomes "C:\App" and then "" again.
        EXPECT_EQ(RemovePathEntry(PrependPathEntry(value, R"(C:\App)"), R"(C:\App)"), value);
    }
}

TEST(PathVariable, AddThenRemoveAfterATrailingSeparatorTakesItToo)
{
    // "A;" and "A" both become "A;B" when B is added, so removing B cannot
    // tell them apart: the trailing ';' goes with it, and nothing else.
    EXPECT_EQ(RemovePathEntry(AddPathEntry(R"(C:\Windows;)", R"(C:\App)"), R"(C:\App)"), R"(C:\Windows)");
    // The same holds for the user's PATH: kUserPath + ";" becomes kUserPath + ";C:\App", and
    // removal returns kUserPath with its empty and quoted entries as they were.
    EXPECT_EQ(RemovePathEntry(AddPathEntry(kUserPath + ";", R"(C:\App)"), R"(C:\App)"), kUserPath);
}

}  // namespace
