// The table of the installer's texts, its translations and the filling of
// their patterns. Every translated table is held to the English one: the
// same %N values, the same line breaks, the same Alt+ keys on the same
// controls, and no two controls of one page with the same key.
#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "programs/installer/InstallerStrings.h"
#include "programs/installer/Pages.h"
#include "programs/installer/strings/Languages.h"

using namespace zki;

namespace {

using TField = const char* TInstallerStrings::*;

struct TNamedField {
    const char* Name;
    TField Field;
};

// Every field of the table, by its name for the failure messages.
// clang-format off
#define ZKI_FIELD(name) TNamedField{#name, &TInstallerStrings::name}
// clang-format on
constexpr TNamedField kFields[] = {
    ZKI_FIELD(WindowTitle),
    ZKI_FIELD(TargetLabel),
    ZKI_FIELD(InstallingLabel),
    ZKI_FIELD(Preparing),
    ZKI_FIELD(CancelButton),
    ZKI_FIELD(CancellingButton),
    ZKI_FIELD(CloseButton),
    ZKI_FIELD(ConsoleBegin),
    ZKI_FIELD(InstalledMessage),
    ZKI_FIELD(NotEnoughSpace),
    ZKI_FIELD(InstalledAtRestart),
    ZKI_FIELD(InstalledNeedsRestart),
    ZKI_FIELD(CancelledMessage),
    ZKI_FIELD(FailedMessage),
    ZKI_FIELD(RemovedMessage),
    ZKI_FIELD(LeftAloneNote),
    ZKI_FIELD(UninstallFailed),
    ZKI_FIELD(UninstallTitle),
    ZKI_FIELD(RemovingLabel),
    ZKI_FIELD(ConsoleUninstallBegin),
    ZKI_FIELD(UninstallQuestion),
    ZKI_FIELD(UserFilesNote),
    ZKI_FIELD(UninstallCancelled),
    ZKI_FIELD(FilesInUse),
    ZKI_FIELD(FilesInUseSilent),
    ZKI_FIELD(BackButton),
    ZKI_FIELD(NextButton),
    ZKI_FIELD(InstallButton),
    ZKI_FIELD(FinishButton),
    ZKI_FIELD(YesButton),
    ZKI_FIELD(NoButton),
    ZKI_FIELD(RetryButton),
    ZKI_FIELD(WelcomeHeading),
    ZKI_FIELD(WelcomeText),
    ZKI_FIELD(LicenseHeading),
    ZKI_FIELD(LicenseIntro),
    ZKI_FIELD(LicenseAccept),
    ZKI_FIELD(FolderHeading),
    ZKI_FIELD(FolderIntro),
    ZKI_FIELD(UpgradeIntro),
    ZKI_FIELD(BrowseButton),
    ZKI_FIELD(BrowseTitle),
    ZKI_FIELD(SpaceNeeded),
    ZKI_FIELD(SpaceFree),
    ZKI_FIELD(SpaceUnknown),
    ZKI_FIELD(FolderNotAbsolute),
    ZKI_FIELD(FolderNoSpace),
    ZKI_FIELD(SizeBytes),
    ZKI_FIELD(SizeKilobytes),
    ZKI_FIELD(SizeMegabytes),
    ZKI_FIELD(SizeGigabytes),
    ZKI_FIELD(DecimalSeparator),
    ZKI_FIELD(ProgressHeading),
    ZKI_FIELD(FinishHeading),
    ZKI_FIELD(FailedHeading),
    ZKI_FIELD(RunCheckbox),
    ZKI_FIELD(ShortcutsNote),
    ZKI_FIELD(RunFailed),
    ZKI_FIELD(UninstallHeading),
    ZKI_FIELD(UninstalledHeading),
    ZKI_FIELD(UninstallFailedHeading),
    ZKI_FIELD(ScopeHeading),
    ZKI_FIELD(ScopeIntro),
    ZKI_FIELD(ScopeCurrentUser),
    ZKI_FIELD(ScopeAllUsers),
    ZKI_FIELD(ComponentsHeading),
    ZKI_FIELD(ComponentsIntro),
    ZKI_FIELD(TasksHeading),
    ZKI_FIELD(TasksIntro),
    ZKI_FIELD(WindowsTooOld),
    ZKI_FIELD(WindowsTooNew),
    ZKI_FIELD(PrerequisiteProgress),
    ZKI_FIELD(PrerequisiteFailed),
    ZKI_FIELD(PrerequisiteNotStarted),
    ZKI_FIELD(ActionFailedNote),
    ZKI_FIELD(FilesInUseClose),
    ZKI_FIELD(CloseProgramsButton),
    ZKI_FIELD(AnotherInstallRunning),
    ZKI_FIELD(NewerInstalled),
    ZKI_FIELD(DowngradeQuestion),
    ZKI_FIELD(HelpHeading),
    ZKI_FIELD(HelpExitCodes),
    ZKI_FIELD(ConsoleExtractBegin),
    ZKI_FIELD(ExtractingLabel),
    ZKI_FIELD(ExtractHeading),
    ZKI_FIELD(ExtractedMessage),
    ZKI_FIELD(ExtractedHeading),
    ZKI_FIELD(ExtractFailedHeading),
    ZKI_FIELD(ExtractCancelled),
    ZKI_FIELD(ExtractFailed),
};
#undef ZKI_FIELD
// A field added to the table and not to the list above stops this file from
// building, so that no text escapes the checks below.
static_assert(sizeof(TInstallerStrings) == std::size(kFields) * sizeof(const char*),
              "kFields must list every field of TInstallerStrings");

struct TLanguage {
    const char* Code;
    const TInstallerStrings* Strings;
};

const TLanguage kLanguages[] = {
    {"en", &kInstallerStrings},   {"de", &kInstallerStringsDe}, {"fr", &kInstallerStringsFr},
    {"es", &kInstallerStringsEs}, {"ja", &kInstallerStringsJa}, {"zh", &kInstallerStringsZh},
};

// The controls shown together, whose Alt+ keys must differ; a question in
// the window shows one of its sets of buttons.
struct TPageControls {
    const char* Name;
    std::vector<TField> Controls;
};

const TPageControls kPages[] = {
    {"welcome", {&TInstallerStrings::NextButton, &TInstallerStrings::CancelButton}},
    {"licence",
     {&TInstallerStrings::BackButton, &TInstallerStrings::NextButton, &TInstallerStrings::CancelButton,
      &TInstallerStrings::LicenseAccept}},
    {"folder",
     {&TInstallerStrings::BackButton, &TInstallerStrings::InstallButton, &TInstallerStrings::CancelButton,
      &TInstallerStrings::BrowseButton}},
    {"finish", {&TInstallerStrings::FinishButton, &TInstallerStrings::RunCheckbox}},
    {"yes/no question", {&TInstallerStrings::YesButton, &TInstallerStrings::NoButton}},
    {"retry/cancel question", {&TInstallerStrings::RetryButton, &TInstallerStrings::CancelButton}},
    {"close/retry/cancel question",
     {&TInstallerStrings::CloseProgramsButton, &TInstallerStrings::RetryButton, &TInstallerStrings::CancelButton}},
};

// How often each of %1..%9 stands in text, read as FillText reads it ("%%"
// is a plain percent sign).
std::array<int, 9> PlaceholderCounts(const std::string& text)
{
    std::array<int, 9> counts {};
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (text[i + 1] >= '1' && text[i + 1] <= '9') ++counts[text[i + 1] - '1'];
        if (text[i + 1] == '%' || (text[i + 1] >= '1' && text[i + 1] <= '9')) ++i;
    }
    return counts;
}

int LineBreaks(const std::string& text)
{
    int breaks = 0;
    for (const char c : text) breaks += c == '\n';
    return breaks;
}

// The Alt+ keys that text marks: the whole UTF-8 character after each '&'
// that is not part of "&&", ASCII letters in lower case; an empty key for a
// '&' at the end.
std::vector<std::string> Mnemonics(const std::string& text)
{
    std::vector<std::string> keys;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (i + 1 < text.size() && text[i + 1] == '&') {
            ++i;
            continue;
        }
        size_t end = i + 1;
        if (end < text.size()) ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        std::string key = text.substr(i + 1, end - i - 1);
        if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') key[0] = static_cast<char>(key[0] - 'A' + 'a');
        keys.push_back(key);
    }
    return keys;
}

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
    for (const char* text :
         {s.WindowTitle, s.TargetLabel, s.InstallingLabel, s.Preparing, s.CancelButton, s.CancellingButton,
          s.CloseButton, s.ConsoleBegin, s.InstalledMessage, s.CancelledMessage}) {
        ASSERT_NE(text, nullptr);
        EXPECT_STRNE(text, "");
    }
    EXPECT_EQ(FillText(s.WindowTitle, {"Hello"}), "Hello Setup");
}

TEST(InstallerStrings, EveryTableHasEveryText)
{
    for (const TLanguage& language : kLanguages) {
        for (const TNamedField& field : kFields) {
            SCOPED_TRACE(std::string(language.Code) + " " + field.Name);
            const char* text = language.Strings->*field.Field;
            ASSERT_NE(text, nullptr);
            EXPECT_STRNE(text, "");
        }
    }
}

// A translation that drops a %N loses the name or path it stands for; one
// that repeats or adds one shows it twice or leaves "%3" empty. A line break
// where English has none breaks a one-line control, and one missing runs the
// list of files into the sentence.
TEST(InstallerStrings, EveryTableTakesTheEnglishValuesAndLineBreaks)
{
    for (const TLanguage& language : kLanguages) {
        for (const TNamedField& field : kFields) {
            SCOPED_TRACE(std::string(language.Code) + " " + field.Name);
            const std::string english = kInstallerStrings.*field.Field;
            const std::string text = language.Strings->*field.Field;
            EXPECT_EQ(PlaceholderCounts(text), PlaceholderCounts(english)) << text;
            EXPECT_EQ(LineBreaks(text), LineBreaks(english)) << text;
        }
    }
}

TEST(InstallerStrings, TheChecksSeeWhatTheyLookFor)
{
    EXPECT_EQ(PlaceholderCounts("%2 and %1, %1; 100%% %x %"), (std::array<int, 9> {2, 1}));
    EXPECT_EQ(PlaceholderCounts("%%1 is no value"), (std::array<int, 9> {}));
    EXPECT_EQ(Mnemonics("B&rowse"), std::vector<std::string> {"r"});
    EXPECT_EQ(Mnemonics("< &Zurück"), std::vector<std::string> {"z"});
    EXPECT_EQ(Mnemonics("参照(&R)…"), std::vector<std::string> {"r"});
    EXPECT_EQ(Mnemonics("&Übernehmen"), std::vector<std::string> {"Ü"});
    EXPECT_EQ(Mnemonics("Save && &Close"), std::vector<std::string> {"c"});
    EXPECT_EQ(Mnemonics("A && B"), std::vector<std::string> {});
    EXPECT_EQ(Mnemonics("trailing &"), std::vector<std::string> {""});
}

// Each control keeps the one Alt+ key English gives it (Cancel none: Escape
// is its key), on a character of its own words rather than on a value put in
// or a space, and texts that are no control get none.
TEST(InstallerStrings, EveryControlHasItsKeyWhereEnglishHasOne)
{
    for (const TLanguage& language : kLanguages) {
        for (const TNamedField& field : kFields) {
            SCOPED_TRACE(std::string(language.Code) + " " + field.Name);
            const std::vector<std::string> keys = Mnemonics(language.Strings->*field.Field);
            EXPECT_EQ(keys.size(), Mnemonics(kInstallerStrings.*field.Field).size()) << language.Strings->*field.Field;
            for (const std::string& key : keys) {
                EXPECT_FALSE(key.empty() || key == " " || key == "%") << '"' << key << '"';
            }
        }
    }
}

TEST(InstallerStrings, NoTwoControlsOfAPageShareAKey)
{
    for (const TLanguage& language : kLanguages) {
        for (const TPageControls& page : kPages) {
            std::vector<std::pair<std::string, const char*>> seen;
            for (const TField control : page.Controls) {
                const char* text = language.Strings->*control;
                for (const std::string& key : Mnemonics(text)) {
                    for (const auto& [otherKey, otherText] : seen) {
                        EXPECT_NE(key, otherKey)
                            << language.Code << " " << page.Name << ": \"" << text << "\" and \"" << otherText << "\"";
                    }
                    seen.emplace_back(key, text);
                }
            }
        }
    }
}

TEST(InstallerStrings, SizesUseTheLanguagesSeparatorAndUnits)
{
    struct TCase {
        const char* Code;
        std::string Bytes;      // 800 bytes
        std::string Kilobytes;  // 1536 bytes
        std::string Gigabytes;  // 2.5 GB
    };
    const TCase cases[] = {
        {"en", "800 bytes", "1.5 KB", "2.5 GB"},  {"de", "800 Bytes", "1,5 KB", "2,5 GB"},
        {"fr", "800 octets", "1,5 Ko", "2,5 Go"}, {"es", "800 bytes", "1,5 KB", "2,5 GB"},
        {"ja", "800 バイト", "1.5 KB", "2.5 GB"}, {"zh", "800 字节", "1.5 KB", "2.5 GB"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Code);
        const TInstallerStrings& strings = InstallerStringsFor(c.Code);
        EXPECT_EQ(SizeText(800, strings), c.Bytes);
        EXPECT_EQ(SizeText(1536, strings), c.Kilobytes);
        EXPECT_EQ(SizeText(int64_t {5} << 29, strings), c.Gigabytes);
    }
}

TEST(InstallerStrings, FindInstallerStringsByLanguageCode)
{
    struct TCase {
        std::string Code;
        const TInstallerStrings* Strings;
    };
    const TCase cases[] = {
        {"en", &kInstallerStrings},
        {"de", &kInstallerStringsDe},
        {"fr", &kInstallerStringsFr},
        {"es", &kInstallerStringsEs},
        {"ja", &kInstallerStringsJa},
        {"zh", &kInstallerStringsZh},
        // Letters folded, a region ignored.
        {"DE", &kInstallerStringsDe},
        {"de-AT", &kInstallerStringsDe},
        {"zh_CN", &kInstallerStringsZh},
        {"Ja-jp", &kInstallerStringsJa},
        {"EN_us", &kInstallerStrings},
        // No table: another language, no language, or a code that only
        // begins or ends like one.
        {"pt", nullptr},
        {"", nullptr},
        {"-de", nullptr},
        {"d", nullptr},
        {"deu", nullptr},
        {"xde", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Code);
        EXPECT_EQ(FindInstallerStrings(c.Code), c.Strings);
    }
}

TEST(InstallerStrings, InstallerStringsForFallsBackToEnglish)
{
    EXPECT_EQ(&InstallerStringsFor("fr-CA"), &kInstallerStringsFr);
    EXPECT_EQ(&InstallerStringsFor("pt"), &kInstallerStrings);
    EXPECT_EQ(&InstallerStringsFor(""), &kInstallerStrings);
    EXPECT_EQ(&InstallerStringsFor("EN"), &kInstallerStrings);
}

}  // namespace
