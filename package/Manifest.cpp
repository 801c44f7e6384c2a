/*
 * Reads and writes an installer package's manifest. The manifest is a text of Key=Value lines,
 * written with CRLF line ends: a [Package] section comes first, then [Registry], [Association],
 * [Protocol], [Prerequisite], [Action] and [Environment] item sections. FormatManifest runs each
 * check before it writes a value, and ParseManifest runs the same checks as it reads, so that what
 * one writes the other reads back. ParseManifest collects item sections as raw key lists and turns
 * them into items only after every [Package] line is read, so an item's Task or Component
 * condition can name a choice declared anywhere in [Package]. The helpers here also pick localized
 * texts, work out which components and tasks are chosen, and parse registry values, Windows
 * versions and exit codes, raising EInvalidManifest with a message that names the key or line.
 */
#include "package/Manifest.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <tuple>

#include "platform/Strings.h"

namespace zki {

namespace {

// Refuses CR, LF and NUL in a value that follows Key=, since any of them would end the line early
// or start another key when the text is read back. The set is built with an explicit length of 3
// because a string literal on its own would stop at the NUL and leave it out.
void CheckValue(const char* key, const std::string& value)
{
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw EInvalidManifest(std::string(key) + " must not contain a line break");
}

// Strips only spaces and tabs, at both ends. For example " \tx " gives "x", and "  " gives an
// empty string.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    // Without this early return, find_last_not_of would also give npos and the substr length below
    // would wrap around.
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// True when text is prefix itself or continues with a path separator.
bool IsUnder(const std::string& text, const std::string& prefix)
{
    // The separator test after StartsWithFolded means "Program FilesX" is not under "Program
    // Files". Reading text[prefix.size()] stays in range because the equal-size test before it has
    // failed, so text is longer than prefix.
    return StartsWithFolded(text, prefix) &&
           (text.size() == prefix.size() || text[prefix.size()] == '\\' || text[prefix.size()] == '/');
}

// The parts of a path, split at either separator.
std::vector<std::string> PathParts(const std::string& path)
{
    // Starts with one empty part so that each separator opens the next part. "a//b" gives a, an
    // empty part and b, and an empty path gives one empty part; callers compare each part against
    // "..".
    std::vector<std::string> parts(1);
    for (const char c : path) {
        if (c == '\\' || c == '/')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// "NAME|REST" split at the first '|'; NAME must be an option name.
std::pair<std::string, std::string> NameAndRest(const std::string& value, const char* key)
{
    // Splits at the first bar only, so "core|de|Text" yields core and "de|Text". With no bar,
    // substr takes the whole value, but the npos test refuses it before the name is used.
    const size_t bar = value.find('|');
    const std::string name = value.substr(0, bar);
    if (bar == std::string::npos || !IsOptionName(name))
        throw EInvalidManifest(std::string(key) + " \"" + value + "\" is not NAME|...");
    return {name, value.substr(bar + 1)};
}

// "LANGUAGE|TEXT" as a text.
TLocalText LocalTextOf(const std::string& rest, const char* key)
{
    // Splits at the first bar, so the text may itself hold bars while the language may not:
    // "de|A|B" gives language de and text "A|B".
    const size_t bar = rest.find('|');
    if (bar == std::string::npos) throw EInvalidManifest(std::string(key) + " \"" + rest + "\" is not LANGUAGE|TEXT");
    return {rest.substr(0, bar), rest.substr(bar + 1)};
}

// Joins with commas and no spaces, the form SplitNames reads back; an empty list gives an empty
// string.
std::string JoinNames(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
    return text;
}

// Reads a comma list of option names, each one trimmed. A blank text gives no names, while an
// empty item, as in "a,,b" or after a trailing comma, fails IsOptionName and raises.
std::vector<std::string> SplitNames(const std::string& text, const char* key)
{
    std::vector<std::string> names;
    if (Trimmed(text).empty()) return names;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        const std::string name = Trimmed(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (!IsOptionName(name)) throw EInvalidManifest(std::string(key) + ": \"" + name + "\" is not a name");
        names.push_back(name);
        if (comma == std::string::npos) return names;
        at = comma + 1;
    }
}

// Raises EInvalidManifest unless license (of manifest's Licenses) has a
// language code, given once, and names an entry.
void CheckLicenseFile(const TManifest& manifest, const TLocalText& license)
{
    // One CheckValue on the language and text joined together covers both halves for line breaks.
    CheckValue("LicenseFile", license.Language + license.Text);
    if (!IsLanguageCode(license.Language))
        throw EInvalidManifest("LicenseFile: \"" + license.Language + "\" is not a language code");
    CheckPackagePath(license.Text, "LicenseFile");
    // Only entries before license in the vector are compared, found by address, so license must be
    // an element of manifest.Licenses. This gives the same result whether ParseManifest adds lines
    // one at a time or FormatManifest walks the whole list: the first repeat of a language raises.
    for (const TLocalText& other : manifest.Licenses) {
        if (&other == &license) break;
        if (SameLanguage(other.Language, license.Language))
            throw EInvalidManifest("LicenseFile: the language " + license.Language + " is given twice");
    }
}

// Tells whether the manifest uses components, tasks, a saved choice, or a condition on AddToPath
// or on any shortcut. FormatManifest uses the answer to choose the Version it writes.
bool HasChoices(const TManifest& manifest)
{
    if (!manifest.Components.empty() || !manifest.Tasks.empty() || manifest.Chosen || !manifest.PathWhen.Empty())
        return true;
    for (const auto* list : {&manifest.Shortcuts, &manifest.DesktopShortcuts}) {
        for (const TShortcutSpec& shortcut : *list) {
            if (!shortcut.When.Empty()) return true;
        }
    }
    return false;
}

// Tells whether any item section or Windows bound is present, another input to the Version that
// FormatManifest writes.
bool HasItems(const TManifest& manifest)
{
    return !manifest.Registry.empty() || !manifest.Associations.empty() || !manifest.Protocols.empty() ||
           !manifest.Prerequisites.empty() || !manifest.Actions.empty() || !manifest.Environment.empty() ||
           !manifest.MinWindows.empty() || !manifest.MaxWindows.empty();
}

// The listings' keys of [Package], in the order they are written, and the
// fields that hold them.
template <typename TManifestRef>
auto ListingFields(TManifestRef& manifest)
{
    using TField = decltype(&manifest.HomePage);
    // TField follows the constness of manifest. A const TManifest yields pointers to const strings
    // for reading, while ParseManifest's non-const manifest yields pointers it assigns through.
    // The array order is the order in which FormatManifest writes these keys.
    return std::array<std::pair<const char*, TField>, 5> {{{"HomePage", &manifest.HomePage},
                                                           {"SupportUrl", &manifest.SupportUrl},
                                                           {"LicenseName", &manifest.LicenseName},
                                                           {"WingetId", &manifest.WingetId},
                                                           {"Description", &manifest.Description}}};
}

// True when at least one of the five listing strings is non-empty.
bool HasListing(const TManifest& manifest)
{
    const auto fields = ListingFields(manifest);
    return std::any_of(fields.begin(), fields.end(), [](const auto& field) { return !field.second->empty(); });
}

// Raises EInvalidManifest unless the listings' keys that are given read as
// what they are.
void CheckListing(const TManifest& manifest)
{
    // The URL and id checks run only on given values. The text checks always run, since an empty
    // text holds no control character and passes.
    if (!manifest.HomePage.empty()) CheckListingUrl(manifest.HomePage, "HomePage");
    if (!manifest.SupportUrl.empty()) CheckListingUrl(manifest.SupportUrl, "SupportUrl");
    CheckListingText(manifest.LicenseName, "LicenseName");
    CheckListingText(manifest.Description, "Description");
    if (!manifest.WingetId.empty()) CheckWingetId(manifest.WingetId, "WingetId");
}

// ASCII only: bytes from other scripts count as neither digits nor letters here.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "WHAT \"VALUE\": " for messages.
std::string About(const char* what, const std::string& value) { return std::string(what) + " \"" + value + "\": "; }

// A decimal number of at most max; none for any other text.
std::optional<uint64_t> DecimalOf(const std::string& text, uint64_t max)
{
    // Refuses empty text, and text longer than 20 characters (the digit count of the largest
    // uint64_t), before the loop. No sign, space or prefix is accepted, but leading zeros are, so
    // "007" reads as 7.
    if (text.empty() || text.size() > 20) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Rejects a digit before value*10+digit could exceed max, which also keeps the arithmetic
        // from overflowing. With max 255 and value 25: digit 5 tests 25 > 25, which is false,
        // giving 255; digit 6 tests 25 > 24 and refuses 256.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// One of texts, by its index in names (letters a-z folded).
template <typename TEnum, size_t N>
TEnum OneOf(const std::string& text, const char* const (&names)[N], const char* what)
{
    // The index of the matching name is cast to TEnum, so names must list the enum's values in
    // declared order, starting at zero.
    for (size_t i = 0; i < N; ++i) {
        if (SameTextAscii(text, names[i])) return static_cast<TEnum>(i);
    }
    std::string list;
    // Builds the list of alternatives for the message, joining the last name with "or" and the
    // others with commas; kRootNames gives "HKCU, HKLM or HKA".
    for (size_t i = 0; i < N; ++i) list += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + names[i];
    throw EInvalidManifest(About(what, text) + "not " + list);
}

// The names of each enum's values, in the enum's order.
const char* const kRootNames[] = {"HKCU", "HKLM", "HKA"};
const char* const kTypeNames[] = {"string", "expand", "dword", "qword", "multi", "binary"};
const char* const kViewNames[] = {"native", "32", "64"};
const char* const kModeNames[] = {"set", "append", "prepend"};
const char* const kTimeNames[] = {"after-install", "before-uninstall"};

// The name of value in names; "?" for a value the package file cannot
// name (a registry type the system reads but no package writes).
template <typename TEnum, size_t N>
const char* NameOf(const char* const (&names)[N], TEnum value)
{
    const size_t index = static_cast<size_t>(value);
    return index < N ? names[index] : "?";
}

// The roots a key may not begin with: it is written below one already.
const char* const kRootPrefixes[] = {"HKEY_CURRENT_USER",
                                     "HKEY_LOCAL_MACHINE",
                                     "HKEY_CLASSES_ROOT",
                                     "HKEY_USERS",
                                     "HKEY_CURRENT_CONFIG",
                                     "HKCU",
                                     "HKLM",
                                     "HKCR",
                                     "HKU",
                                     "HKCC",
                                     "HKA"};

// Names are compared with SameTextAscii, so a choice saved as Core matches a condition naming
// core.
bool NamedIn(const std::vector<std::string>& names, const std::string& name)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameTextAscii(n, name); });
}

// Raises EInvalidManifest unless MinWindows and MaxWindows (when given) are
// Windows versions, the first not newer than the second.
void CheckWindowsBounds(const TManifest& manifest)
{
    // Each bound is parsed first, so a malformed one raises its own message before the two are
    // compared.
    if (!manifest.MinWindows.empty()) ParseWindowsVersion(manifest.MinWindows, "MinWindows");
    if (!manifest.MaxWindows.empty()) ParseWindowsVersion(manifest.MaxWindows, "MaxWindows");
    if (!manifest.MinWindows.empty() && !manifest.MaxWindows.empty() &&
        WindowsBoundsCross(manifest.MinWindows, manifest.MaxWindows, "MinWindows", "MaxWindows"))
        throw EInvalidManifest("MinWindows " + manifest.MinWindows + " is newer than MaxWindows " +
                               manifest.MaxWindows);
}

// The sections of the items besides files, in the order of their kinds
// and, within a kind, as given. Each item is checked as the reader checks
// it, so that what is written reads back.
std::string ItemsText(const TManifest& manifest)
{
    // Checks each item with the same Check function ReadItem calls. The message names the kind and
    // the item's 1-based place within that kind, for example "registry value 2".
    std::string text;
    // Every value passes CheckValue before it is appended, so no item value can break its line.
    const auto line = [&](const char* key, const std::string& value) {
        CheckValue(key, value);
        text += std::string(key) + "=" + value + "\r\n";
    };
    // Writes only the parts of the condition that are set; an item with no condition gets neither
    // line and reads back with an empty condition.
    const auto condition = [&](const TChoiceCondition& when) {
        if (!when.Task.empty()) line("Task", when.Task);
        if (!when.Component.empty()) line("Component", when.Component);
    };
    for (size_t i = 0; i < manifest.Registry.size(); ++i) {
        const TRegistrySpec& item = manifest.Registry[i];
        CheckRegistryItem(item, "registry value " + std::to_string(i + 1));
        text += "[Registry]\r\n";
        line("Root", RegistryRootText(item.Root));
        if (item.View != TRegistryView::Native) line("View", RegistryViewText(item.View));
        line("Key", item.Key);
        line("Name", item.Name);
        line("Type", RegistryTypeText(item.Type));
        // A multi value writes one Value line per string, in order. The registry section is the
        // only kind whose reader accepts Value more than once, and it gathers those lines back
        // into Strings.
        if (item.Type == TRegistryType::Multi) {
            for (const std::string& value : item.Strings) line("Value", value);
        } else {
            line("Value", item.Value);
        }
        // Uninstall is always written, as keep or delete, the two words ReadItem accepts.
        line("Uninstall", item.KeepOnUninstall ? "keep" : "delete");
        condition(item.When);
    }
    for (size_t i = 0; i < manifest.Associations.size(); ++i) {
        const TAssociationSpec& item = manifest.Associations[i];
        CheckAssociation(item, "file type " + std::to_string(i + 1));
        text += "[Association]\r\n";
        line("Extension", item.Extension);
        line("ProgId", item.ProgId);
        if (!item.Description.empty()) line("Description", item.Description);
        line("File", item.File);
        if (!item.Arguments.empty()) line("Arguments", item.Arguments);
        if (!item.Icon.empty()) line("Icon", item.Icon);
        condition(item.When);
    }
    for (size_t i = 0; i < manifest.Protocols.size(); ++i) {
        const TProtocolSpec& item = manifest.Protocols[i];
        CheckProtocol(item, "protocol " + std::to_string(i + 1));
        text += "[Protocol]\r\n";
        line("Scheme", item.Scheme);
        if (!item.Description.empty()) line("Description", item.Description);
        line("File", item.File);
        if (!item.Arguments.empty()) line("Arguments", item.Arguments);
        if (!item.Icon.empty()) line("Icon", item.Icon);
        condition(item.When);
    }
    for (size_t i = 0; i < manifest.Prerequisites.size(); ++i) {
        const TPrerequisiteSpec& item = manifest.Prerequisites[i];
        CheckPrerequisite(item, "prerequisite " + std::to_string(i + 1));
        text += "[Prerequisite]\r\n";
        if (!item.Description.empty()) line("Description", item.Description);
        line("File", item.File);
        if (!item.Arguments.empty()) line("Arguments", item.Arguments);
        // Exit codes are joined as a comma list, so {0, 3010} becomes "0,3010", which
        // ParseSuccessCodes reads back.
        if (!item.SuccessCodes.empty()) line("SuccessCodes", SuccessCodesText(item.SuccessCodes));
        if (item.SkipIf) {
            // The probe's key is written with its root, for example HKLM\Software\X, which
            // ParseRootedKey splits again. The name and view lines follow only when they are set.
            line("SkipIfKey", RootedKeyText(*item.SkipIf));
            if (!item.SkipIf->Name.empty()) line("SkipIfName", item.SkipIf->Name);
            if (item.SkipIf->View != TRegistryView::Native) line("SkipIfView", RegistryViewText(item.SkipIf->View));
        }
        condition(item.When);
    }
    for (size_t i = 0; i < manifest.Actions.size(); ++i) {
        const TActionSpec& item = manifest.Actions[i];
        CheckAction(item, "action " + std::to_string(i + 1));
        text += "[Action]\r\n";
        line("File", item.File);
        if (!item.Arguments.empty()) line("Arguments", item.Arguments);
        // An action's When key holds its time, after-install or before-uninstall; its Task and
        // Component condition is written separately below.
        line("When", ActionTimeText(item.Time));
        if (!item.SuccessCodes.empty()) line("SuccessCodes", SuccessCodesText(item.SuccessCodes));
        // Hidden is always written, even though the reader takes yes when the line is missing.
        line("Hidden", item.Hidden ? "yes" : "no");
        condition(item.When);
    }
    for (size_t i = 0; i < manifest.Environment.size(); ++i) {
        const TEnvironmentSpec& item = manifest.Environment[i];
        CheckEnvironment(item, "environment variable " + std::to_string(i + 1));
        text += "[Environment]\r\n";
        line("Name", item.Name);
        line("Value", item.Value);
        line("Mode", EnvironmentModeText(item.Mode));
        condition(item.When);
    }
    return text;
}

// The kinds of item section, by their names in the text.
enum class TItemKind { Registry, Association, Protocol, Prerequisite, Action, Environment };
// The order must follow TItemKind, because a section's kind is converted into an index into this
// array and back.
const char* const kSectionNames[] = {"Registry", "Association", "Protocol", "Prerequisite", "Action", "Environment"};

// One item's section as read: its kind, its line, its keys and values.
struct TItemSection {
    TItemKind Kind;
    // The 1-based line of the section header, quoted in every message about the section.
    int Line;
    std::vector<std::tuple<std::string, std::string, int>> Values;  // key, value, line
};

// An item section's keys, read by name: each key the kind knows once
// (Value of a registry item repeats), every other key refused.
class TSectionReader {
public:
    // Keys are taken by value so that Task and Component, which every kind accepts, can be
    // appended. Each line's key is matched case-folded against the list and stored under the
    // list's spelling, so "root=HKCU" is found later by Has("Root"). An unlisted key raises at its
    // own line, and so does a second line for the same key, except Value in a registry section,
    // whose lines accumulate in file order.
    TSectionReader(const TItemSection& section, std::vector<const char*> keys) : section_(section)
    {
        keys.push_back("Task");
        keys.push_back("Component");
        for (const auto& entry : section.Values) {
            const std::string& key = std::get<0>(entry);
            const std::string& value = std::get<1>(entry);
            const int line = std::get<2>(entry);
            const auto known =
                std::find_if(keys.begin(), keys.end(), [&](const char* k) { return SameTextAscii(key, k); });
            if (known == keys.end()) throw Fail(key, line, "unknown key");
            const bool repeats = section.Kind == TItemKind::Registry && SameTextAscii(key, "Value");
            if (!repeats && values_.count(*known)) throw Fail(*known, line, "given twice");
            values_[*known].push_back({value, line});
        }
    }

    // Returns the exception instead of throwing it, so callers write throw Fail(...). The message
    // names both the section's header line and the line of the offending key.
    EInvalidManifest Fail(const std::string& key, int line, const std::string& what) const
    {
        return EInvalidManifest("[" + std::string(kSectionNames[static_cast<size_t>(section_.Kind)]) + "] on line " +
                                std::to_string(section_.Line) + ": " + key + " on line " + std::to_string(line) + ": " +
                                what);
    }

    // The message prefix for a value's check: "[Registry] on line N: Key".
    std::string At(const char* key) const
    {
        // Unlike Fail, it names no key line; callers append what is wrong with the value.
        return "[" + std::string(kSectionNames[static_cast<size_t>(section_.Kind)]) + "] on line " +
               std::to_string(section_.Line) + ": " + key;
    }

    // Lookups use the kind's spelling, the same text the constructor stored, so callers must pass
    // each name exactly as it was listed to the constructor.
    bool Has(const char* key) const { return values_.count(key) > 0; }

    // A missing key gives an empty string. For a repeated Value, only the first line is returned.
    std::string Optional(const char* key) const { return Has(key) ? values_.at(key).front().first : std::string(); }

    // Raises, naming the section's header line, when the key has no line at all. A key given with
    // an empty value counts as present and returns empty.
    std::string Required(const char* key) const
    {
        if (!Has(key))
            throw EInvalidManifest("[" + std::string(kSectionNames[static_cast<size_t>(section_.Kind)]) + "] on line " +
                                   std::to_string(section_.Line) + ": no " + key + " line");
        return Optional(key);
    }

    // Every line of key in file order; used for the repeatable registry Value.
    std::vector<std::string> All(const char* key) const
    {
        std::vector<std::string> texts;
        if (Has(key)) {
            for (const auto& [value, line] : values_.at(key)) texts.push_back(value);
        }
        return texts;
    }

    // Accepts yes or no, trimmed and case-folded. A missing key returns otherwise, which makes an
    // action's Hidden default to true.
    bool YesNo(const char* key, bool otherwise) const
    {
        if (!Has(key)) return otherwise;
        const std::string answer = Trimmed(Optional(key));
        if (!SameTextAscii(answer, "yes") && !SameTextAscii(answer, "no"))
            throw EInvalidManifest(At(key) + " \"" + answer + "\" is neither yes nor no");
        return SameTextAscii(answer, "yes");
    }

    // The condition, naming a task and a component of manifest.
    TChoiceCondition When(const TManifest& manifest) const
    {
        // Both names are trimmed. An absent key leaves its part empty, and the loop below skips
        // it.
        TChoiceCondition when {Trimmed(Optional("Task")), Trimmed(Optional("Component"))};
        // Each given name must be an option name and must match, case-folded, a task or component
        // in manifest; this is why ReadItem runs only after every [Package] line has been read. A
        // Task line with a blank value counts as present, trims to empty and fails IsOptionName.
        for (const auto& [key, name] : {std::pair {"Task", &when.Task}, std::pair {"Component", &when.Component}}) {
            if (!Has(key)) continue;
            if (!IsOptionName(*name)) throw EInvalidManifest(At(key) + " \"" + *name + "\" is not a name");
            const bool declared =
                name == &when.Task ? FindTask(manifest, *name) != nullptr : FindComponent(manifest, *name) != nullptr;
            if (!declared)
                throw EInvalidManifest(At(key) + " names the " + (name == &when.Task ? "task " : "component ") + *name +
                                       ", which the package does not declare");
        }
        return when;
    }

private:
    // A reference, so the reader must not outlive the section it reads; in ReadItem both live
    // inside a single call.
    const TItemSection& section_;
    std::map<std::string, std::vector<std::pair<std::string, int>>> values_;  // by the kind's spelling of the key
};

// The item of section, added to manifest, checked as FormatManifest checks it.
void ReadItem(const TItemSection& section, TManifest& manifest)
{
    // Each case reads its keys, builds the spec, attaches the condition, runs the Check function
    // ItemsText also runs, and appends to that kind's list. Items of one kind therefore keep their
    // file order even when kinds are interleaved in the text.
    const std::string sectionName = kSectionNames[static_cast<size_t>(section.Kind)];
    const std::string what = "[" + sectionName + "] on line " + std::to_string(section.Line);
    switch (section.Kind) {
    case TItemKind::Registry: {
        const TSectionReader r(section, {"Root", "View", "Key", "Name", "Type", "Value", "Uninstall"});
        TRegistrySpec item;
        // Root and View are optional and keep the spec's defaults when absent. Their words are
        // trimmed and matched case-folded through OneOf.
        if (r.Has("Root")) item.Root = ParseRegistryRoot(Trimmed(r.Optional("Root")), r.At("Root").c_str());
        if (r.Has("View")) item.View = ParseRegistryView(Trimmed(r.Optional("View")), r.At("View").c_str());
        // Key and Name are kept untrimmed, exactly as written after the '='.
        item.Key = r.Required("Key");
        item.Name = r.Optional("Name");
        // Type is required; an unknown word raises with a message listing the six accepted names.
        item.Type = ParseRegistryType(Trimmed(r.Required("Type")), r.At("Type").c_str());
        const std::vector<std::string> values = r.All("Value");
        // Multi keeps every Value line. Other types allow at most one; with none, Value stays at
        // its default and CheckRegistryItem judges it.
        if (item.Type == TRegistryType::Multi) {
            item.Strings = values;
        } else if (values.size() > 1) {
            throw EInvalidManifest(r.At("Value") + ": one line for a value of type " + RegistryTypeText(item.Type));
        } else if (!values.empty()) {
            item.Value = values.front();
        }
        // Without an Uninstall line, KeepOnUninstall keeps the spec's default.
        if (r.Has("Uninstall")) {
            const std::string how = Trimmed(r.Optional("Uninstall"));
            if (!SameTextAscii(how, "delete") && !SameTextAscii(how, "keep"))
                throw EInvalidManifest(r.At("Uninstall") + " \"" + how + "\" is neither delete nor keep");
            item.KeepOnUninstall = SameTextAscii(how, "keep");
        }
        item.When = r.When(manifest);
        CheckRegistryItem(item, what);
        manifest.Registry.push_back(item);
        break;
    }
    case TItemKind::Association: {
        const TSectionReader r(section, {"Extension", "ProgId", "Description", "File", "Arguments", "Icon"});
        // Members are initialized in declaration order. A braced list is evaluated left to right,
        // so a missing Extension is reported before a missing ProgId or File.
        TAssociationSpec item {r.Required("Extension"), r.Required("ProgId"),    r.Optional("Description"),
                               r.Required("File"),      r.Optional("Arguments"), r.Optional("Icon"),
                               r.When(manifest)};
        CheckAssociation(item, what);
        manifest.Associations.push_back(item);
        break;
    }
    case TItemKind::Protocol: {
        const TSectionReader r(section, {"Scheme", "Description", "File", "Arguments", "Icon"});
        TProtocolSpec item {r.Required("Scheme"),    r.Optional("Description"), r.Required("File"),
                            r.Optional("Arguments"), r.Optional("Icon"),        r.When(manifest)};
        CheckProtocol(item, what);
        manifest.Protocols.push_back(item);
        break;
    }
    case TItemKind::Prerequisite: {
        const TSectionReader r(
            section, {"Description", "File", "Arguments", "SuccessCodes", "SkipIfKey", "SkipIfName", "SkipIfView"});
        TPrerequisiteSpec item;
        item.Description = r.Optional("Description");
        item.File = r.Required("File");
        item.Arguments = r.Optional("Arguments");
        // An absent SuccessCodes line gives an empty text, which ParseSuccessCodes turns into an
        // empty list.
        item.SuccessCodes = ParseSuccessCodes(r.Optional("SuccessCodes"), r.At("SuccessCodes").c_str());
        // SkipIfName and SkipIfView refine the probe named by SkipIfKey, so either one without
        // that key raises instead of being ignored.
        if (r.Has("SkipIfKey")) {
            item.SkipIf = ParseRootedKey(r.Optional("SkipIfKey"), r.At("SkipIfKey").c_str());
            item.SkipIf->Name = r.Optional("SkipIfName");
            if (r.Has("SkipIfView"))
                item.SkipIf->View = ParseRegistryView(Trimmed(r.Optional("SkipIfView")), r.At("SkipIfView").c_str());
        } else if (r.Has("SkipIfName") || r.Has("SkipIfView")) {
            throw EInvalidManifest(r.At(r.Has("SkipIfName") ? "SkipIfName" : "SkipIfView") +
                                   " without a SkipIfKey line");
        }
        item.When = r.When(manifest);
        CheckPrerequisite(item, what);
        manifest.Prerequisites.push_back(item);
        break;
    }
    case TItemKind::Action: {
        const TSectionReader r(section, {"File", "Arguments", "When", "SuccessCodes", "Hidden"});
        TActionSpec item;
        item.File = r.Required("File");
        item.Arguments = r.Optional("Arguments");
        // The action's When line is its required time word; its choice condition comes from Task
        // and Component.
        item.Time = ParseActionTime(Trimmed(r.Required("When")), r.At("When").c_str());
        item.SuccessCodes = ParseSuccessCodes(r.Optional("SuccessCodes"), r.At("SuccessCodes").c_str());
        // Hidden defaults to yes when the line is absent.
        item.Hidden = r.YesNo("Hidden", true);
        item.When = r.When(manifest);
        CheckAction(item, what);
        manifest.Actions.push_back(item);
        break;
    }
    case TItemKind::Environment: {
        const TSectionReader r(section, {"Name", "Value", "Mode"});
        TEnvironmentSpec item;
        item.Name = r.Required("Name");
        item.Value = r.Required("Value");
        // Mode is optional; without it the spec's default mode stays.
        if (r.Has("Mode")) item.Mode = ParseEnvironmentMode(Trimmed(r.Optional("Mode")), r.At("Mode").c_str());
        item.When = r.When(manifest);
        CheckEnvironment(item, what);
        manifest.Environment.push_back(item);
        break;
    }
    }
}

}  // namespace

// Folds ASCII upper case and turns '/' into '\', so two spellings of one entry compare equal:
// "Bin/App.EXE" gives "bin\app.exe". All other bytes are left unchanged.
std::string EntryKeyOf(std::string name)
{
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '/') c = '\\';
    }
    return name;
}

// Takes a leading <...> condition off value and returns it, leaving the rest in value; a value
// that does not start with '<' stays whole and gets an empty condition. For "<task:desk
// component:core>bin\a.exe" it yields task desk and component core and leaves "bin\a.exe".
TChoiceCondition TakeCondition(std::string& value, const char* what)
{
    TChoiceCondition when;
    if (value.empty() || value[0] != '<') return when;
    const size_t end = value.find('>');
    if (end == std::string::npos)
        throw EInvalidManifest(std::string(what) + " \"" + value + "\": no '>' ends the condition");
    std::string words = value.substr(1, end - 1);
    value.erase(0, end + 1);
    size_t at = 0;
    // Words are split at single spaces; the empty words that doubled spaces produce are skipped.
    while (at < words.size()) {
        const size_t space = words.find(' ', at);
        const std::string word = words.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? words.size() : space + 1;
        if (word.empty()) continue;
        const size_t colon = word.find(':');
        const std::string kind = word.substr(0, colon);
        // The kind before ':' is matched exactly and in lower case. A word without ':', or with
        // any other kind, yields no field.
        std::string* field = colon == std::string::npos ? nullptr
                             : kind == "task"           ? &when.Task
                             : kind == "component"      ? &when.Component
                                                        : nullptr;
        // Raises on an unknown word, on a second task or component word (its field already holds a
        // name), or on an invalid name after the colon.
        if (field == nullptr || !field->empty() || !IsOptionName(word.substr(colon + 1)))
            throw EInvalidManifest(std::string(what) + ": \"" + word + "\" is not task:NAME or component:NAME");
        *field = word.substr(colon + 1);
    }
    return when;
}

// Writes the form TakeCondition reads: task first, then component, one space apart, as in
// "<task:desk component:core>". An empty condition writes nothing, so the value reads back with no
// condition.
std::string ConditionText(const TChoiceCondition& when)
{
    if (when.Empty()) return {};
    std::string words;
    if (!when.Task.empty()) words = "task:" + when.Task;
    if (!when.Component.empty()) words += (words.empty() ? "" : " ") + std::string("component:") + when.Component;
    return "<" + words + ">";
}

// An option name is 1 to kOptionNameMaxSize ASCII letters, digits, '_' or '-'. It can therefore
// never hold the '|', ',', ':', space or '>' that the surrounding formats split on.
bool IsOptionName(const std::string& name)
{
    if (name.empty() || name.size() > kOptionNameMaxSize) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// Accepts tags such as en, en-US or zh_Hant. The primary part needs at least two letters; later
// parts need at least one letter or digit; parts are joined by '-' or '_' and none may exceed 8
// characters. "e-US" fails at the separator, "en-" fails at the end, and a digit in the primary
// part fails.
bool IsLanguageCode(const std::string& code)
{
    if (code.empty() || code.size() > kLanguageCodeMaxSize) return false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    size_t part = 0;  // the letters of the current tag so far
    bool primary = true;
    for (const char c : code) {
        if (c == '-' || c == '_') {
            // Before a separator is allowed, the part just ended must reach its minimum length:
            // two for the primary part, one after it.
            if (part < (primary ? 2u : 1u)) return false;
            primary = false;
            part = 0;
        } else if (letter(c) || (!primary && c >= '0' && c <= '9')) {
            if (++part > 8) return false;
        } else {
            return false;
        }
    }
    return part >= (primary ? 2u : 1u);
}

// Equal when both have the same length and match after folding ASCII case and turning '_' into
// '-', so "en_us" matches "EN-US".
bool SameLanguage(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char c) {
            return c == '_' ? '-' : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// Chooses in this order: an exact language match; then a text whose primary part (before '-' or
// '_') matches language's; then an "en" text; then one with an empty language; then the first
// text. An empty list gives an empty string. For texts de-AT and en and language de-DE, the second
// step returns the de-AT text.
std::string PickText(const std::vector<TLocalText>& texts, const std::string& language)
{
    const auto primaryOf = [](const std::string& code) { return code.substr(0, code.find_first_of("-_")); };
    if (!language.empty()) {
        for (const TLocalText& text : texts) {
            if (SameLanguage(text.Language, language)) return text.Text;
        }
        for (const TLocalText& text : texts) {
            // Texts with no language are skipped in this step, so they are reached only through
            // the fallbacks below.
            if (!text.Language.empty() && SameTextAscii(primaryOf(text.Language), primaryOf(language)))
                return text.Text;
        }
    }
    for (const char* fallback : {"en", ""}) {
        for (const TLocalText& text : texts) {
            if (SameTextAscii(text.Language, fallback)) return text.Text;
        }
    }
    return texts.empty() ? std::string() : texts.front().Text;
}

// Returns the first component whose name matches case-folded; CheckChoices relies on getting the
// first match to detect names declared twice.
const TComponentSpec* FindComponent(const TManifest& manifest, const std::string& name)
{
    for (const TComponentSpec& component : manifest.Components) {
        if (SameTextAscii(component.Name, name)) return &component;
    }
    return nullptr;
}

// Like FindComponent, returns the first case-folded match.
const TTaskSpec* FindTask(const TManifest& manifest, const std::string& name)
{
    for (const TTaskSpec& task : manifest.Tasks) {
        if (SameTextAscii(task.Name, name)) return &task;
    }
    return nullptr;
}

// The choice used when none is saved: required and default components, and default tasks, in
// declaration order.
TChoice DefaultChoice(const TManifest& manifest)
{
    TChoice choice;
    for (const TComponentSpec& component : manifest.Components) {
        if (component.Required || component.Default) choice.Components.push_back(component.Name);
    }
    for (const TTaskSpec& task : manifest.Tasks) {
        if (task.Default) choice.Tasks.push_back(task.Name);
    }
    return choice;
}

// A saved choice, read from ChosenComponents or ChosenTasks, replaces the defaults entirely.
TChoice ChoiceOf(const TManifest& manifest) { return manifest.Chosen ? *manifest.Chosen : DefaultChoice(manifest); }

// An empty condition always holds. Otherwise every part it names must be in the current choice, so
// a condition naming both a task and a component needs both chosen.
bool IsChosen(const TManifest& manifest, const TChoiceCondition& when)
{
    if (when.Empty()) return true;
    const TChoice choice = ChoiceOf(manifest);
    return (when.Task.empty() || NamedIn(choice.Tasks, when.Task)) &&
           (when.Component.empty() || NamedIn(choice.Components, when.Component));
}

// Runs once the whole manifest is present. It checks that names are valid and unique within each
// kind, that no package entry belongs to two components, and that every condition names a declared
// task or component.
void CheckChoices(const TManifest& manifest)
{
    std::vector<std::string> entries;
    for (size_t i = 0; i < manifest.Components.size(); ++i) {
        const TComponentSpec& component = manifest.Components[i];
        if (!IsOptionName(component.Name))
            throw EInvalidManifest("the component name \"" + component.Name + "\" is not a name");
        // FindComponent returns the first case-folded match, so a later Core after core points to
        // a different element and raises here.
        if (FindComponent(manifest, component.Name) != &component)
            throw EInvalidManifest("the component " + component.Name + " is declared twice");
        for (const std::string& entry : component.Entries) entries.push_back(EntryKeyOf(entry));
    }
    // Entries from all components are folded with EntryKeyOf and sorted, so any equal pair ends up
    // adjacent. "Bin/a.exe" in one component and "bin\A.EXE" in another collide, and the smallest
    // repeated key is the one reported.
    std::sort(entries.begin(), entries.end());
    const auto twice = std::adjacent_find(entries.begin(), entries.end());
    if (twice != entries.end()) throw EInvalidManifest("the entry " + *twice + " belongs to two components");
    for (const TTaskSpec& task : manifest.Tasks) {
        if (!IsOptionName(task.Name)) throw EInvalidManifest("the task name \"" + task.Name + "\" is not a name");
        if (FindTask(manifest, task.Name) != &task)
            throw EInvalidManifest("the task " + task.Name + " is declared twice");
    }
    // Checks by name only that each condition refers to something declared; whether it is chosen
    // is left to IsChosen.
    const auto checkWhen = [&](const TChoiceCondition& when, const std::string& what) {
        if (!when.Task.empty() && !FindTask(manifest, when.Task))
            throw EInvalidManifest(what + " names the task " + when.Task + ", which the package does not declare");
        if (!when.Component.empty() && !FindComponent(manifest, when.Component))
            throw EInvalidManifest(what + " names the component " + when.Component +
                                   ", which the package does not declare");
    };
    for (const auto* list : {&manifest.Shortcuts, &manifest.DesktopShortcuts}) {
        for (const TShortcutSpec& shortcut : *list) checkWhen(shortcut.When, "the shortcut " + shortcut.Name);
    }
    checkWhen(manifest.PathWhen, "AddToPath");
    for (const TRegistrySpec& item : manifest.Registry) checkWhen(item.When, "the registry value " + item.Key);
    for (const TAssociationSpec& item : manifest.Associations) checkWhen(item.When, "the file type " + item.Extension);
    for (const TProtocolSpec& item : manifest.Protocols) checkWhen(item.When, "the protocol " + item.Scheme);
    for (const TPrerequisiteSpec& item : manifest.Prerequisites) checkWhen(item.When, "the prerequisite " + item.File);
    for (const TActionSpec& item : manifest.Actions) checkWhen(item.When, "the action " + item.File);
    for (const TEnvironmentSpec& item : manifest.Environment)
        checkWhen(item.When, "the environment variable " + item.Name);
}

// Checks a key path written below a root: it must be non-empty, have no leading, trailing or
// doubled backslash, and its first segment must not be a root name. "Software\X" passes, while
// "HKLM\Software" and "Software\\X" raise.
void CheckRegistryKey(const std::string& key, const char* what)
{
    CheckValue(what, key);
    if (key.empty()) throw EInvalidManifest(std::string(what) + " is empty");
    if (key.front() == '\\' || key.back() == '\\' || key.find("\\\\") != std::string::npos)
        throw EInvalidManifest(About(what, key) + "a key has no backslash at its start or end, and none doubled");
    // With no backslash, find gives npos and the whole key is the first segment, so a bare "HKCU"
    // raises too.
    const std::string first = key.substr(0, key.find('\\'));
    for (const char* root : kRootPrefixes) {
        if (SameTextAscii(first, root))
            throw EInvalidManifest(About(what, key) + "begins with the root " + first +
                                   "; write the key below the root, which root names");
    }
}

void CheckExtension(const std::string& extension, const char* what)
{
    CheckValue(what, extension);
    const bool shaped =
        extension.size() >= 2 && extension.size() <= kExtensionMaxSize && extension[0] == '.' &&
        std::none_of(extension.begin() + 1, extension.end(), [](char c) {
            // Bytes at or below 0x20 cover control characters and the space; bytes from 0x80
            // upward are allowed.
            return static_cast<unsigned char>(c) <= 0x20 || std::string(".\\/:*?\"<>|").find(c) != std::string::npos;
        });
    if (!shaped)
        throw EInvalidManifest(About(what, extension) + "not an extension: '.' and up to " +
                               std::to_string(kExtensionMaxSize - 1) +
                               " characters, no further '.', no space and none of \\ / : * ? \" < > |");
}

// A ProgID is up to kProgIdMaxSize ASCII letters, digits, '.', '_' or '-', and may not start with
// a digit or '.'.
void CheckProgId(const std::string& progId, const char* what)
{
    CheckValue(what, progId);
    const bool shaped = !progId.empty() && progId.size() <= kProgIdMaxSize && !IsDigit(progId[0]) && progId[0] != '.' &&
                        std::all_of(progId.begin(), progId.end(), [](char c) {
                            return IsLetter(c) || IsDigit(c) || c == '.' || c == '_' || c == '-';
                        });
    if (!shaped)
        throw EInvalidManifest(About(what, progId) +
                               "not a ProgID: letters, digits, '.', '_' and '-', beginning with a letter");
}

// A scheme starts with an ASCII letter and continues with letters, digits, '+', '-' or '.'. So
// "my-app" passes, while "my-app:" and "1app" raise.
void CheckScheme(const std::string& scheme, const char* what)
{
    CheckValue(what, scheme);
    const bool shaped = !scheme.empty() && scheme.size() <= kSchemeMaxSize && IsLetter(scheme[0]) &&
                        std::all_of(scheme.begin(), scheme.end(), [](char c) {
                            return IsLetter(c) || IsDigit(c) || c == '+' || c == '-' || c == '.';
                        });
    if (!shaped)
        throw EInvalidManifest(About(what, scheme) +
                               "not a URL scheme: a letter, then letters, digits, '+', '-' and '.' (no ':')");
}

// The file part of FILE,INDEX is cut at the last comma, so a file name that holds commas keeps
// them: "a,b.dll,2" gives "a,b.dll". With no comma, the whole text is the file.
std::string IconFile(const std::string& icon)
{
    const size_t comma = icon.rfind(',');
    return comma == std::string::npos ? icon : icon.substr(0, comma);
}

void CheckIcon(const std::string& icon, const char* what)
{
    CheckValue(what, icon);
    // Only the text after the last comma is the index. A blank index reaches DecimalOf and is
    // refused, so "app.exe," raises; one leading '-' is dropped before the check, so "app.exe,-3"
    // passes.
    const size_t comma = icon.rfind(',');
    if (comma != std::string::npos) {
        std::string index = Trimmed(icon.substr(comma + 1));
        if (!index.empty() && index[0] == '-') index.erase(0, 1);
        // The index's magnitude is capped at INT32_MAX, so either sign fits a 32-bit int.
        if (!DecimalOf(index, INT32_MAX))
            throw EInvalidManifest(About(what, icon) + "not FILE,INDEX: the index is not a number");
    }
    CheckPackagePath(IconFile(icon), what);
}

// A name must be non-empty and hold no '='. PATH is refused in any ASCII case, because AddToPath
// manages that variable.
void CheckEnvironmentName(const std::string& name, const char* what)
{
    CheckValue(what, name);
    if (name.empty()) throw EInvalidManifest(std::string(what) + " is empty");
    if (name.find('=') != std::string::npos)
        throw EInvalidManifest(About(what, name) + "a variable's name holds no '='");
    if (SameTextAscii(name, "PATH"))
        throw EInvalidManifest(About(what, name) + "the PATH entry is AddToPath's, which keeps the rest of PATH");
}

// Scans for placeholders in braces. "{{" is an escaped brace and is skipped as a pair; every other
// '{' must close with '}' around app, sys, pf or tmp. So "{{app}" is a literal brace followed by
// "app}", "{app}\bin" holds one placeholder, and a lone '}' is accepted.
void CheckPlaceholders(const std::string& text, const char* what)
{
    CheckValue(what, text);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '{') continue;
        if (i + 1 < text.size() && text[i + 1] == '{') {
            ++i;
            continue;
        }
        const size_t close = text.find('}', i + 1);
        if (close == std::string::npos)
            throw EInvalidManifest(About(what, text) + "a '{' without its '}' (\"{{\" stands for '{')");
        const std::string name = text.substr(i + 1, close - i - 1);
        if (name != "app" && name != "sys" && name != "pf" && name != "tmp")
            throw EInvalidManifest(About(what, text) + "unknown placeholder {" + name +
                                   "}; the placeholders are {app}, {sys}, {pf} and {tmp} (\"{{\" stands for '{')");
        // Scanning resumes after the closing brace, so the placeholder's name is not scanned
        // again.
        i = close;
    }
}

// Refuses bytes below 0x20 and DEL (0x7f); bytes from 0x80 pass, so UTF-8 text is accepted.
void CheckListingText(const std::string& text, const char* what)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) throw EInvalidManifest(About(what, text) + "holds a control character");
    }
}

// Requires http or https, in any ASCII case, before "://", then something after it, no space, and
// at most kListingUrlMaxSize bytes. The length message quotes only the first 64 characters.
void CheckListingUrl(const std::string& url, const char* what)
{
    CheckListingText(url, what);
    const size_t colon = url.find("://");
    const std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
    if (!SameTextAscii(scheme, "http") && !SameTextAscii(scheme, "https"))
        throw EInvalidManifest(About(what, url) + "not an http:// or https:// URL");
    // Reached only when a scheme was found, so colon is not npos here.
    if (url.size() == colon + 3) throw EInvalidManifest(About(what, url) + "names no address after " + scheme + "://");
    if (url.find(' ') != std::string::npos) throw EInvalidManifest(About(what, url) + "holds a space");
    if (url.size() > kListingUrlMaxSize)
        throw EInvalidManifest(About(what, url.substr(0, 64) + "...") + "longer than " +
                               std::to_string(kListingUrlMaxSize) + " characters");
}

void CheckWingetId(const std::string& id, const char* what)
{
    // Characters, not bytes: a part may hold letters of any script.
    const auto characters = [](const std::string& text) {
        // A byte whose top two bits are 10 continues a UTF-8 sequence, so counting every other
        // byte counts each character once; for example, an accented letter encoded in two bytes
        // counts as one.
        return static_cast<size_t>(std::count_if(
            text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
    };
    if (characters(id) > kWingetIdMaxSize)
        throw EInvalidManifest(About(what, id) + "longer than " + std::to_string(kWingetIdMaxSize) + " characters");
    std::vector<std::string> parts;
    // Empty parts are kept when splitting, so "a..b" and "a." each yield an empty part that raises
    // below.
    for (size_t from = 0;;) {
        const size_t dot = id.find('.', from);
        parts.push_back(id.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    if (parts.size() < kWingetIdMinParts || parts.size() > kWingetIdMaxParts)
        throw EInvalidManifest(About(what, id) + "not " + std::to_string(kWingetIdMinParts) + " to " +
                               std::to_string(kWingetIdMaxParts) + " parts separated by '.' (\"Publisher.Program\")");
    for (const std::string& part : parts) {
        if (part.empty()) throw EInvalidManifest(About(what, id) + "holds an empty part");
        if (characters(part) > kWingetIdPartMaxSize)
            throw EInvalidManifest(About(what, id) + "the part \"" + part + "\" is longer than " +
                                   std::to_string(kWingetIdPartMaxSize) + " characters");
        for (const char c : part) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte <= 0x20 || byte == 0x7f || std::string("\\/:*?\"<>|").find(c) != std::string::npos)
                throw EInvalidManifest(About(what, id) + (byte <= 0x20 || byte == 0x7f
                                                              ? std::string("holds whitespace or a control character")
                                                              : std::string("holds '") + c + "'"));
        }
    }
}

// Reads MAJOR.MINOR or MAJOR.MINOR.BUILD, each part decimal up to UINT32_MAX; a missing build
// becomes 0, so "10.0" gives 10.0.0. One part, four parts, an empty part or any non-digit ends the
// loop and raises.
TWindowsVersion ParseWindowsVersion(const std::string& text, const char* what)
{
    std::vector<uint32_t> numbers;
    size_t at = 0;
    for (;;) {
        const size_t dot = text.find('.', at);
        const auto number =
            DecimalOf(text.substr(at, dot == std::string::npos ? std::string::npos : dot - at), UINT32_MAX);
        if (!number) break;
        numbers.push_back(static_cast<uint32_t>(*number));
        if (dot == std::string::npos) {
            if (numbers.size() >= 2 && numbers.size() <= 3)
                return {numbers[0], numbers[1], numbers.size() == 3 ? numbers[2] : 0};
            break;
        }
        at = dot + 1;
    }
    throw EInvalidManifest(About(what, text) + "not a Windows version MAJOR.MINOR or MAJOR.MINOR.BUILD (\"10.0\")");
}

// Compares major, then minor, then build, returning -1, 0 or 1.
int CompareWindowsVersions(const TWindowsVersion& a, const TWindowsVersion& b)
{
    const auto key = [](const TWindowsVersion& v) { return std::tuple(v.Major, v.Minor, v.Build); };
    return key(a) < key(b) ? -1 : key(b) < key(a) ? 1 : 0;
}

// True when min is newer than max. When max gives no build, min's build is zeroed, so any build of
// max's version is in bounds. Min 10.0.22000 with max 10.0 compares 10.0.0 to 10.0.0 and does not
// cross, while max 10.0.19045 would cross.
bool WindowsBoundsCross(const std::string& min, const std::string& max, const char* minWhat, const char* maxWhat)
{
    TWindowsVersion low = ParseWindowsVersion(min, minWhat);
    const TWindowsVersion high = ParseWindowsVersion(max, maxWhat);
    if (std::count(max.begin(), max.end(), '.') < 2) low.Build = 0;  // every build of max's version
    return CompareWindowsVersions(low, high) > 0;
}

// A blank text gives no codes. Otherwise each comma part is trimmed and must be a decimal exit
// code: "0, 3010" gives {0, 3010}, while an empty part, as in "0,,1" or after a trailing comma,
// raises.
std::vector<uint32_t> ParseSuccessCodes(const std::string& text, const char* what)
{
    std::vector<uint32_t> codes;
    if (Trimmed(text).empty()) return codes;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        const std::string code = Trimmed(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        const auto number = DecimalOf(code, UINT32_MAX);
        if (!number)
            throw EInvalidManifest(About(what, text) + "\"" + code + "\" is not an exit code (0 to 4294967295)");
        codes.push_back(static_cast<uint32_t>(*number));
        if (comma == std::string::npos) return codes;
        at = comma + 1;
    }
}

std::string SuccessCodesText(const std::vector<uint32_t>& codes)
{
    std::string text;
    for (const uint32_t code : codes) text += (text.empty() ? "" : ",") + std::to_string(code);
    return text;
}

// Reads a dword or qword in decimal, or in hex after 0x or 0X. Decimal is bounded by DecimalOf;
// hex is limited to 8 or 16 digits, which keeps strtoull's result within the type. "0xFFFFFFFF" is
// a valid dword, "0x100000000" is not, and a bare "0x" is too short for the hex branch and fails
// as decimal.
uint64_t ParseRegistryNumber(const std::string& text, TRegistryType type, const char* what)
{
    const bool dword = type == TRegistryType::Dword;
    const uint64_t max = dword ? UINT32_MAX : UINT64_MAX;
    const std::string number = Trimmed(text);
    std::optional<uint64_t> value;
    if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
        const std::string digits = number.substr(2);
        if (digits.size() <= (dword ? 8u : 16u) &&
            digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
            value = std::strtoull(digits.c_str(), nullptr, 16);
    } else {
        value = DecimalOf(number, max);
    }
    if (!value)
        throw EInvalidManifest(About(what, text) + "not a " + (dword ? "dword" : "qword") + " (0 to " +
                               std::to_string(max) + ", or 0x and hex digits)");
    return *value;
}

// Reads pairs of hex digits. Spaces are skipped anywhere, and commas once at least one byte has
// been read, so "01 ff,2a" gives bytes 01, ff and 2a. A leading comma, an odd digit count or a
// split pair such as "0 1" raises, and blank text gives no bytes.
std::vector<uint8_t> ParseRegistryBinary(const std::string& text, const char* what)
{
    std::vector<uint8_t> bytes;
    const auto hexDigit = [](char c) {
        return IsDigit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ' || (text[i] == ',' && !bytes.empty())) {
            ++i;
            continue;
        }
        if (i + 1 >= text.size() || hexDigit(text[i]) < 0 || hexDigit(text[i + 1]) < 0)
            throw EInvalidManifest(About(what, text) + "binary data is hex pairs (\"01 ff 2a\")");
        bytes.push_back(static_cast<uint8_t>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1])));
        i += 2;
    }
    return bytes;
}

const char* RegistryRootText(TRegistryRoot root) { return NameOf(kRootNames, root); }
const char* RegistryTypeText(TRegistryType type) { return NameOf(kTypeNames, type); }
const char* RegistryViewText(TRegistryView view) { return NameOf(kViewNames, view); }
const char* EnvironmentModeText(TEnvironmentMode mode) { return NameOf(kModeNames, mode); }
const char* ActionTimeText(TActionTime time) { return NameOf(kTimeNames, time); }

// Each parser is OneOf over its name table, so words match case-folded; callers trim the text
// first.
TRegistryRoot ParseRegistryRoot(const std::string& text, const char* what)
{
    return OneOf<TRegistryRoot>(text, kRootNames, what);
}
TRegistryType ParseRegistryType(const std::string& text, const char* what)
{
    return OneOf<TRegistryType>(text, kTypeNames, what);
}
TRegistryView ParseRegistryView(const std::string& text, const char* what)
{
    return OneOf<TRegistryView>(text, kViewNames, what);
}
TEnvironmentMode ParseEnvironmentMode(const std::string& text, const char* what)
{
    return OneOf<TEnvironmentMode>(text, kModeNames, what);
}
TActionTime ParseActionTime(const std::string& text, const char* what)
{
    return OneOf<TActionTime>(text, kTimeNames, what);
}

// Splits ROOT\KEY at the first backslash. The root may be HKEY_CURRENT_USER or HKCU,
// HKEY_LOCAL_MACHINE or HKLM, or HKA, in any ASCII case, and the rest must pass CheckRegistryKey.
// "HKLM\Software\X" gives the local machine root with key "Software\X"; "HKLM" alone raises. The
// probe's name and view are left for the caller to set.
TRegistryProbe ParseRootedKey(const std::string& text, const char* what)
{
    const size_t slash = text.find('\\');
    const std::string root = text.substr(0, slash);
    TRegistryProbe probe;
    if (SameTextAscii(root, "HKEY_CURRENT_USER") || SameTextAscii(root, "HKCU"))
        probe.Root = TRegistryRoot::CurrentUser;
    else if (SameTextAscii(root, "HKEY_LOCAL_MACHINE") || SameTextAscii(root, "HKLM"))
        probe.Root = TRegistryRoot::LocalMachine;
    else if (SameTextAscii(root, "HKA"))
        probe.Root = TRegistryRoot::Auto;
    else
        throw EInvalidManifest(About(what, text) + "not a key with its root (HKLM\\..., HKCU\\... or HKA\\...)");
    if (slash == std::string::npos) throw EInvalidManifest(About(what, text) + "names a root but no key below it");
    probe.Key = text.substr(slash + 1);
    CheckRegistryKey(probe.Key, what);
    return probe;
}

// The parentheses make the concatenation start from a std::string; without them both operands
// would be pointers and the expression would not compile. The short root name is written, which
// ParseRootedKey accepts.
std::string RootedKeyText(const TRegistryProbe& probe) { return RegistryRootText(probe.Root) + ("\\" + probe.Key); }

// The prefix is built once. Each c_str() pointer lives only until the end of its statement, which
// is long enough for the call it is passed to.
void CheckRegistryItem(const TRegistrySpec& item, const std::string& what)
{
    const std::string at = what + ": ";
    CheckRegistryKey(item.Key, (at + "Key").c_str());
    CheckValue((at + "Name").c_str(), item.Name);
    CheckRegistryValue(item, (at + "Value").c_str());
}

// Dispatches on the type. String and expand values check their placeholders; numbers and binary
// data are parsed only to prove they read, and the results are dropped; a multi value checks each
// of its strings.
void CheckRegistryValue(const TRegistrySpec& item, const char* what)
{
    switch (item.Type) {
    case TRegistryType::String:
    case TRegistryType::Expand: CheckPlaceholders(item.Value, what); break;
    case TRegistryType::Dword:
    case TRegistryType::Qword: ParseRegistryNumber(item.Value, item.Type, what); break;
    case TRegistryType::Binary: ParseRegistryBinary(item.Value, what); break;
    case TRegistryType::Multi:
        for (const std::string& text : item.Strings) {
            // An empty string would end the list where Windows reads it.
            if (text.empty()) throw EInvalidManifest(std::string(what) + ": a multi value's strings are not empty");
            CheckPlaceholders(text, what);
        }
        break;
    default:  // the types the system reads that no package writes
        throw EInvalidManifest(std::string(what) + ": the type is not one a package writes");
    }
}

// Description only has to stay on one line; File must be a package path; Arguments may use
// placeholders; Icon is checked only when given.
void CheckAssociation(const TAssociationSpec& item, const std::string& what)
{
    const std::string at = what + ": ";
    CheckExtension(item.Extension, (at + "Extension").c_str());
    CheckProgId(item.ProgId, (at + "ProgId").c_str());
    CheckValue((at + "Description").c_str(), item.Description);
    CheckPackagePath(item.File, (at + "File").c_str());
    CheckPlaceholders(item.Arguments, (at + "Arguments").c_str());
    if (!item.Icon.empty()) CheckIcon(item.Icon, (at + "Icon").c_str());
}

void CheckProtocol(const TProtocolSpec& item, const std::string& what)
{
    const std::string at = what + ": ";
    CheckScheme(item.Scheme, (at + "Scheme").c_str());
    CheckValue((at + "Description").c_str(), item.Description);
    CheckPackagePath(item.File, (at + "File").c_str());
    CheckPlaceholders(item.Arguments, (at + "Arguments").c_str());
    if (!item.Icon.empty()) CheckIcon(item.Icon, (at + "Icon").c_str());
}

// The probe's key is checked without its root, which ParseRootedKey has already taken off.
void CheckPrerequisite(const TPrerequisiteSpec& item, const std::string& what)
{
    const std::string at = what + ": ";
    CheckValue((at + "Description").c_str(), item.Description);
    CheckPackagePath(item.File, (at + "File").c_str());
    CheckPlaceholders(item.Arguments, (at + "Arguments").c_str());
    if (item.SkipIf) {
        CheckRegistryKey(item.SkipIf->Key, (at + "SkipIfKey").c_str());
        CheckValue((at + "SkipIfName").c_str(), item.SkipIf->Name);
    }
}

void CheckAction(const TActionSpec& item, const std::string& what)
{
    const std::string at = what + ": ";
    CheckPackagePath(item.File, (at + "File").c_str());
    CheckPlaceholders(item.Arguments, (at + "Arguments").c_str());
}

void CheckEnvironment(const TEnvironmentSpec& item, const std::string& what)
{
    const std::string at = what + ": ";
    CheckEnvironmentName(item.Name, (at + "Name").c_str());
    CheckPlaceholders(item.Value, (at + "Value").c_str());
}

// A package path is relative to the install target. It must be non-empty, must not start with a
// separator, and must hold no ':', which rules out drives and absolute paths. No part may be "..",
// in either separator style: "bin\..\x" and "../x" raise, while "bin\..x" passes because only a
// whole part counts.
void CheckPackagePath(const std::string& path, const char* what)
{
    CheckValue(what, path);
    if (path.empty()) throw EInvalidManifest(std::string(what) + " is empty");
    if (path[0] == '\\' || path[0] == '/' || path.find(':') != std::string::npos)
        throw EInvalidManifest(std::string(what) + " \"" + path + "\" is not a path relative to the target");
    for (const std::string& part : PathParts(path)) {
        if (part == "..") throw EInvalidManifest(std::string(what) + " \"" + path + "\" leads out of the target");
    }
}

// Reads [<condition>]NAME=FILE[|ARGUMENTS]. The condition comes off first, the name ends at the
// first '=', and the arguments follow the first '|' after that. "<task:desk>My
// App=bin\app.exe|--quiet" gives name "My App", file "bin\app.exe" and arguments "--quiet"; name
// and file are trimmed, arguments are kept as written.
TShortcutSpec ParseShortcut(const std::string& text)
{
    std::string item = text;
    TShortcutSpec shortcut;
    shortcut.When = TakeCondition(item, "shortcut");
    const size_t equals = item.find('=');
    if (equals == std::string::npos) throw EInvalidManifest("shortcut \"" + text + "\" is not NAME=FILE");
    shortcut.Name = Trimmed(item.substr(0, equals));
    std::string rest = item.substr(equals + 1);
    const size_t bar = rest.find('|');
    if (bar != std::string::npos) {
        shortcut.Arguments = rest.substr(bar + 1);
        rest.resize(bar);
    }
    shortcut.File = Trimmed(rest);
    if (shortcut.Name.empty()) throw EInvalidManifest("shortcut \"" + text + "\" has no name");
    if (shortcut.Name.find_first_of("\\/:*?\"<>|") != std::string::npos || shortcut.Name == "." ||
        shortcut.Name == ".." || shortcut.Name.back() == '.')
        throw EInvalidManifest("shortcut name \"" + shortcut.Name + "\" is not a file name");
    for (const char c : shortcut.Name) {
        if (static_cast<unsigned char>(c) < 0x20)
            throw EInvalidManifest("shortcut name \"" + shortcut.Name + "\" holds a control character");
    }
    CheckPackagePath(shortcut.File, "the shortcut's file");
    CheckValue("the shortcut's arguments", shortcut.Arguments);
    return shortcut;
}

// Writes the line ParseShortcut reads; the bar appears only when there are arguments.
std::string ShortcutText(const TShortcutSpec& shortcut)
{
    return ConditionText(shortcut.When) + shortcut.Name + "=" + shortcut.File +
           (shortcut.Arguments.empty() ? "" : "|" + shortcut.Arguments);
}

// Backslashes become '_', so the id stays a single registry key name instead of a path of nested
// keys: "vendor\tool" gives "vendor_tool".
std::string UninstallKeyName(const std::string& packageId)
{
    std::string key = packageId;
    std::replace(key.begin(), key.end(), '\\', '_');
    return key;
}

// Admin when the target is blank or lies under a Program Files or Windows folder, whether named by
// one of the environment variables below or as DRIVE:\Program Files, DRIVE:\Program Files (x86) or
// DRIVE:\Windows. Anything else, such as %LOCALAPPDATA%\X, is User. "C:\Program Files\X" is Admin;
// "C:\Program FilesX" is not.
TPrivileges DefaultPrivileges(const std::string& target)
{
    if (Trimmed(target).empty()) return TPrivileges::Admin;
    for (const char* variable :
         {"%ProgramFiles%", "%ProgramFiles(x86)%", "%ProgramW6432%", "%SystemRoot%", "%windir%"}) {
        // Variables are compared as text and never expanded, so only targets spelled with one of
        // these exact variables match.
        if (IsUnder(target, variable)) return TPrivileges::Admin;
    }
    const bool drive = target.size() >= 3 && target[1] == ':' && (target[2] == '\\' || target[2] == '/');
    if (drive) {
        const std::string rest = target.substr(3);
        for (const char* folder : {"Program Files", "Program Files (x86)", "Windows"}) {
            if (IsUnder(rest, folder)) return TPrivileges::Admin;
        }
    }
    return TPrivileges::User;
}

// Admin and Choose have their own words; User, and any other value, write "user".
const char* PrivilegesText(TPrivileges privileges)
{
    switch (privileges) {
    case TPrivileges::Admin: return "admin";
    case TPrivileges::Choose: return "choose";
    case TPrivileges::User: break;
    }
    return "user";
}

// The inverse of PrivilegesText; the value is trimmed and compared case-folded.
TPrivileges ParsePrivileges(const std::string& text)
{
    const std::string value = Trimmed(text);
    if (SameTextAscii(value, "admin")) return TPrivileges::Admin;
    if (SameTextAscii(value, "user")) return TPrivileges::User;
    if (SameTextAscii(value, "choose")) return TPrivileges::Choose;
    throw EInvalidManifest("privileges \"" + value + "\" are not user, admin or choose");
}

// Any scope other than AllUsers is written as "user".
const char* ScopeText(TInstallScope scope) { return scope == TInstallScope::AllUsers ? "all" : "user"; }

TInstallScope ParseScope(const std::string& text)
{
    const std::string value = Trimmed(text);
    if (SameTextAscii(value, "all")) return TInstallScope::AllUsers;
    if (SameTextAscii(value, "user")) return TInstallScope::CurrentUser;
    throw EInvalidManifest("the scope \"" + value + "\" is neither user nor all");
}

// Checks and then writes. Header values are checked for line breaks, and the listing and choices
// are validated. The Version written depends on which features are present, and the remaining keys
// follow in a fixed order, with ItemsText's sections appended after every [Package] key.
std::string FormatManifest(const TManifest& manifest)
{
    CheckValue("Name", manifest.Name);
    CheckValue("Id", manifest.Id);
    CheckValue("Target", manifest.Target);
    CheckValue("DisplayVersion", manifest.DisplayVersion);
    CheckValue("Publisher", manifest.Publisher);
    CheckValue("UserTarget", manifest.UserTarget);
    CheckListing(manifest);
    CheckChoices(manifest);
    const bool choose = manifest.Privileges == TPrivileges::Choose;
    // The tests run in order: listing, then items, then choose privileges, then choices. The first
    // that holds picks the constant, so a manifest with both items and a listing gets
    // kManifestVersion.
    const int version = HasListing(manifest)   ? kManifestVersion
                        : HasItems(manifest)   ? kManifestVersionWithoutListing
                        : choose               ? kManifestVersionWithoutItems
                        : HasChoices(manifest) ? kManifestVersionWithoutScope
                                               : kManifestVersionWithoutChoices;
    // Id is written only when set; Name, Target and Privileges are always written.
    std::string text = "; zki package manifest\r\n[Package]\r\nVersion=" + std::to_string(version) +
                       "\r\nName=" + manifest.Name + (manifest.Id.empty() ? "" : "\r\nId=" + manifest.Id) +
                       "\r\nTarget=" + manifest.Target + "\r\nPrivileges=" + PrivilegesText(manifest.Privileges) +
                       "\r\n";
    // The scope's keys mean something only when the install chooses it.
    if (choose) {
        if (!manifest.UserTarget.empty()) text += "UserTarget=" + manifest.UserTarget + "\r\n";
        text += std::string("DefaultScope=") + ScopeText(manifest.DefaultScope) + "\r\n";
    }
    if (!manifest.DisplayVersion.empty()) text += "DisplayVersion=" + manifest.DisplayVersion + "\r\n";
    if (!manifest.Publisher.empty()) text += "Publisher=" + manifest.Publisher + "\r\n";
    for (const auto& [key, field] : ListingFields(manifest)) {
        if (!field->empty()) text += std::string(key) + "=" + *field + "\r\n";
    }
    if (!manifest.License.empty()) {
        CheckValue("License", manifest.License);
        text += "License=" + manifest.License + "\r\n";
    }
    // Per-language licence files need a License to fall back on; ParseManifest enforces the same
    // rule when reading.
    if (!manifest.Licenses.empty() && manifest.License.empty())
        throw EInvalidManifest("licences by language need a License to show when none is the user's");
    for (const TLocalText& license : manifest.Licenses) {
        CheckLicenseFile(manifest, license);
        text += "LicenseFile=" + license.Language + "|" + license.Text + "\r\n";
    }
    for (const auto& [key, list] :
         {std::pair {"Shortcut", &manifest.Shortcuts}, std::pair {"DesktopShortcut", &manifest.DesktopShortcuts}}) {
        for (const TShortcutSpec& shortcut : *list) {
            const std::string line = ShortcutText(shortcut);
            ParseShortcut(line);  // refuses what would not read back as written
            text += std::string(key) + "=" + line + "\r\n";
        }
    }
    if (!manifest.PathEntry.empty()) {
        CheckPackagePath(manifest.PathEntry, "AddToPath");
        // The condition goes before the entry in the value, where TakeCondition looks for it when
        // reading.
        text += "AddToPath=" + ConditionText(manifest.PathWhen) + manifest.PathEntry + "\r\n";
    }
    if (!manifest.Run.empty()) {
        CheckPackagePath(manifest.Run, "Run");
        text += "Run=" + manifest.Run + "\r\n";
    }
    // Writes KEY=NAME|LANGUAGE|TEXT. The reader splits at the first bar for the name and at the
    // next for the language, so a bar in the language would shift text into it and is refused,
    // while bars in the text are fine.
    const auto descriptions = [&](const char* key, const std::string& name, const std::vector<TLocalText>& texts) {
        for (const TLocalText& description : texts) {
            CheckValue(key, description.Language + description.Text);
            if (description.Language.find('|') != std::string::npos)
                throw EInvalidManifest(std::string(key) + ": the language \"" + description.Language + "\" holds '|'");
            text += std::string(key) + "=" + name + "|" + description.Language + "|" + description.Text + "\r\n";
        }
    };
    for (const TComponentSpec& component : manifest.Components) {
        // A required component is written as required even if its Default is also set, since
        // ParseManifest sets Default for a required flag anyway.
        text += "Component=" + component.Name + "|" +
                (component.Required  ? "required"
                 : component.Default ? "default"
                                     : "optional") +
                "\r\n";
        descriptions("ComponentText", component.Name, component.Descriptions);
        for (const std::string& entry : component.Entries) {
            CheckPackagePath(entry, "ComponentFile");
            text += "ComponentFile=" + component.Name + "|" + entry + "\r\n";
        }
    }
    for (const TTaskSpec& task : manifest.Tasks) {
        text += "Task=" + task.Name + "|" + (task.Default ? "default" : "optional") + "\r\n";
        descriptions("TaskText", task.Name, task.Descriptions);
    }
    // Both lists are written whenever a choice is saved, even when empty; an empty list reads back
    // as no names.
    if (manifest.Chosen) {
        text += "ChosenComponents=" + JoinNames(manifest.Chosen->Components) + "\r\n";
        text += "ChosenTasks=" + JoinNames(manifest.Chosen->Tasks) + "\r\n";
    }
    for (const auto& [key, entry] :
         {std::pair {"SideImage", &manifest.SideImage}, std::pair {"HeaderImage", &manifest.HeaderImage}}) {
        if (entry->empty()) continue;
        CheckPackagePath(*entry, key);
        text += std::string(key) + "=" + *entry + "\r\n";
    }
    if (manifest.Welcome) text += "Welcome=yes\r\n";
    // Both bounds are validated here, before either is written.
    CheckWindowsBounds(manifest);
    for (const auto& [key, bound] :
         {std::pair {"MinWindows", &manifest.MinWindows}, std::pair {"MaxWindows", &manifest.MaxWindows}}) {
        if (!bound->empty()) text += std::string(key) + "=" + *bound + "\r\n";
    }
    return text + ItemsText(manifest);
}

// Reads line by line. Blank lines and lines starting with ';' or '#' are skipped, a [Section]
// header switches between [Package] and a new item section, and every other line must be
// Key=Value. [Package] keys are applied at once and unknown ones are ignored, while item lines are
// only collected. After the loop come the Version and licence checks, the default privileges, the
// listing and bounds checks, the items, and finally CheckChoices.
TManifest ParseManifest(const std::string& text)
{
    TManifest manifest;
    // Pointers into this manifest's own listing strings, so a matching key assigns directly
    // through them.
    const auto listingFields = ListingFields(manifest);
    int version = 0;
    bool privilegesGiven = false;
    std::vector<TItemSection> items;
    bool inItem = false;  // the lines belong to items.back()
    const std::vector<std::string> lines = TextLines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        const int lineNumber = static_cast<int>(n + 1);
        const std::string& line = lines[n];
        const std::string trimmed = Trimmed(line);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
        // Headers are matched after trimming, case-folded. A second [Package] header sends later
        // lines back to the package keys, and each item header starts a new item even for a kind
        // already seen.
        if (trimmed[0] == '[') {
            inItem = false;
            if (SameTextAscii(trimmed, "[Package]")) continue;
            const auto kind = std::find_if(std::begin(kSectionNames), std::end(kSectionNames), [&](const char* name) {
                return SameTextAscii(trimmed, "[" + std::string(name) + "]");
            });
            if (kind == std::end(kSectionNames))
                throw EInvalidManifest("unknown section " + trimmed + " on line " + std::to_string(lineNumber));
            items.push_back({static_cast<TItemKind>(kind - std::begin(kSectionNames)), lineNumber, {}});
            inItem = true;
            continue;
        }
        // The '=' is found in the untrimmed line and only the key is trimmed; the value keeps its
        // spaces, and only keys that parse words, numbers or bounds trim their value.
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            throw EInvalidManifest("line " + std::to_string(lineNumber) + " is not Key=Value");
        const std::string key = Trimmed(line.substr(0, equals));
        const std::string value = line.substr(equals + 1);
        // Inside an item section even unknown keys are kept here; TSectionReader refuses them
        // later, whereas unknown [Package] keys are skipped.
        if (inItem) {
            items.back().Values.emplace_back(key, value, lineNumber);
            continue;
        }
        if (SameTextAscii(key, "Version")) {
            const std::string number = Trimmed(value);
            char* stop = nullptr;
            // strtol must consume the whole trimmed text and give a positive value no greater than
            // kManifestVersion. With several Version lines, the last one wins.
            const long parsed = std::strtol(number.c_str(), &stop, 10);
            if (number.empty() || *stop != '\0' || parsed <= 0)
                throw EInvalidManifest("version \"" + number + "\" is not a number");
            if (parsed > kManifestVersion)
                throw EInvalidManifest("version " + number + " is newer than this installer understands (" +
                                       std::to_string(kManifestVersion) + ")");
            version = static_cast<int>(parsed);
        } else if (SameTextAscii(key, "Name")) {
            manifest.Name = value;
        } else if (SameTextAscii(key, "Id")) {
            manifest.Id = value;
        } else if (SameTextAscii(key, "Target")) {
            manifest.Target = value;
        } else if (SameTextAscii(key, "Privileges")) {
            // Remembered so that, when no Privileges line appears, privileges can be derived from
            // Target's final value after the loop.
            manifest.Privileges = ParsePrivileges(value);
            privilegesGiven = true;
        } else if (SameTextAscii(key, "UserTarget")) {
            manifest.UserTarget = value;
        } else if (SameTextAscii(key, "DefaultScope")) {
            manifest.DefaultScope = ParseScope(value);
        } else if (SameTextAscii(key, "DisplayVersion")) {
            manifest.DisplayVersion = value;
        } else if (SameTextAscii(key, "Publisher")) {
            manifest.Publisher = value;
        } else if (const auto listing =
                       std::find_if(listingFields.begin(), listingFields.end(),
                                    [&](const auto& field) { return SameTextAscii(key, field.first); });
                   listing != listingFields.end()) {
            *listing->second = value;
        } else if (SameTextAscii(key, "License")) {
            manifest.License = value;
        } else if (SameTextAscii(key, "LicenseFile")) {
            manifest.Licenses.push_back(LocalTextOf(value, "LicenseFile"));
            // Checked as soon as it is added, so a repeated language is caught against the
            // LicenseFile lines above it.
            CheckLicenseFile(manifest, manifest.Licenses.back());
        } else if (SameTextAscii(key, "Shortcut")) {
            manifest.Shortcuts.push_back(ParseShortcut(value));
        } else if (SameTextAscii(key, "DesktopShortcut")) {
            manifest.DesktopShortcuts.push_back(ParseShortcut(value));
        } else if (SameTextAscii(key, "AddToPath")) {
            std::string entry = value;
            // The condition is taken off the front before the rest is checked as a package path.
            manifest.PathWhen = TakeCondition(entry, "AddToPath");
            CheckPackagePath(entry, "AddToPath");
            manifest.PathEntry = entry;
        } else if (SameTextAscii(key, "Component")) {
            const auto [name, flag] = NameAndRest(value, "Component");
            TComponentSpec component;
            component.Name = name;
            // Required is set only by required, and any flag other than optional sets Default, so
            // a required component is also a default one.
            component.Required = SameTextAscii(flag, "required");
            component.Default = !SameTextAscii(flag, "optional");
            if (!component.Required && !component.Default && !SameTextAscii(flag, "optional"))
                throw EInvalidManifest("Component " + name + ": \"" + flag + "\" is not required, default or optional");
            manifest.Components.push_back(component);
        } else if (SameTextAscii(key, "Task")) {
            const auto [name, flag] = NameAndRest(value, "Task");
            if (!SameTextAscii(flag, "default") && !SameTextAscii(flag, "optional"))
                throw EInvalidManifest("Task " + name + ": \"" + flag + "\" is not default or optional");
            // A task's flag must be default or optional.
            manifest.Tasks.push_back({name, {}, SameTextAscii(flag, "default")});
        } else if (SameTextAscii(key, "ComponentText") || SameTextAscii(key, "ComponentFile") ||
                   SameTextAscii(key, "TaskText")) {
            const auto nameAndRest = NameAndRest(value, key.c_str());
            const std::string& name = nameAndRest.first;  // a lambda below takes it, which a binding cannot be
            const std::string& rest = nameAndRest.second;
            const bool task = SameTextAscii(key, "TaskText");
            // The lines name a component or task declared above them.
            const auto named = [&](auto& list) {
                const auto it = std::find_if(list.begin(), list.end(),
                                             [&](const auto& item) { return SameTextAscii(item.Name, name); });
                return it == list.end() ? nullptr : &*it;
            };
            // Both lists are searched; which result is used depends on the key, and only that one
            // must be non-null.
            TComponentSpec* component = named(manifest.Components);
            TTaskSpec* declared = named(manifest.Tasks);
            // Only declarations on earlier lines count, because later Component or Task lines have
            // not been added to the lists yet.
            if ((task && declared == nullptr) || (!task && component == nullptr))
                throw EInvalidManifest(key + " on line " + std::to_string(lineNumber) + " names " + name +
                                       ", which no line before declares");
            if (SameTextAscii(key, "ComponentFile")) {
                CheckPackagePath(rest, "ComponentFile");
                component->Entries.push_back(rest);
            } else {
                (task ? declared->Descriptions : component->Descriptions).push_back(LocalTextOf(rest, key.c_str()));
            }
        } else if (SameTextAscii(key, "ChosenComponents")) {
            // Either Chosen line creates the saved choice, leaving the other list empty until its
            // own line appears; a later line with the same key replaces its list.
            if (!manifest.Chosen) manifest.Chosen.emplace();
            manifest.Chosen->Components = SplitNames(value, "ChosenComponents");
        } else if (SameTextAscii(key, "ChosenTasks")) {
            if (!manifest.Chosen) manifest.Chosen.emplace();
            manifest.Chosen->Tasks = SplitNames(value, "ChosenTasks");
        } else if (SameTextAscii(key, "Run")) {
            CheckPackagePath(value, "Run");
            manifest.Run = value;
        } else if (SameTextAscii(key, "SideImage") || SameTextAscii(key, "HeaderImage")) {
            CheckPackagePath(value, key.c_str());
            (SameTextAscii(key, "SideImage") ? manifest.SideImage : manifest.HeaderImage) = value;
        } else if (SameTextAscii(key, "Welcome")) {
            const std::string answer = Trimmed(value);
            if (!SameTextAscii(answer, "yes") && !SameTextAscii(answer, "no"))
                throw EInvalidManifest("Welcome \"" + answer + "\" is neither yes nor no");
            manifest.Welcome = SameTextAscii(answer, "yes");
        } else if (SameTextAscii(key, "MinWindows") || SameTextAscii(key, "MaxWindows")) {
            const std::string bound = Trimmed(value);
            // Parsed here only as a check; the trimmed text is what is stored and later written
            // back.
            ParseWindowsVersion(bound, SameTextAscii(key, "MinWindows") ? "MinWindows" : "MaxWindows");
            (SameTextAscii(key, "MinWindows") ? manifest.MinWindows : manifest.MaxWindows) = bound;
        }
        // Other keys are left for later versions.
    }
    if (version == 0) throw EInvalidManifest("no Version line");
    // A reader that knows no LicenseFile would install without a licence.
    if (!manifest.Licenses.empty() && manifest.License.empty())
        throw EInvalidManifest("LicenseFile lines without a License line");
    // Derived only after every line has been read, so the result is the same whether Target comes
    // before or after the other keys.
    if (!privilegesGiven) manifest.Privileges = DefaultPrivileges(manifest.Target);
    CheckListing(manifest);
    CheckWindowsBounds(manifest);
    // Items are read in file order after the loop, so their conditions can name components and
    // tasks from any [Package] line, and each item is checked as FormatManifest checks it.
    for (const TItemSection& section : items) ReadItem(section, manifest);
    // Runs last, so the conditions just attached to items are included in the cross-reference
    // checks.
    CheckChoices(manifest);
    return manifest;
}

}  // namespace zki
