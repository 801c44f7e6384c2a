// The package file, read with toml++ (header-only; its parser raises
// toml::parse_error). One table of keys, each with one reader that checks
// the value's type and range the way the command line's option does and
// sets its field; a table of them keeps the keys and the options side by
// side. Keys are checked in the order of their lines, so the first fault
// of the file is the one reported. The tables of the items besides files
// share one reader of a table's fields (TItemTable) and the checks of
// package/Manifest.h, so that zki refuses what the installer would.
#include "programs/zki/PackageConfig.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "instcompress/ArchiveFormat.h"
#include "instcompress/lzma/SolidLzma.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "programs/zki/CreateArchive.h"

namespace zki {

namespace fs = std::filesystem;

namespace {

// One value of the file: its key, for messages, and what reads it.
class TConfigValue {
public:
    TConfigValue(const std::string& file, const fs::path& baseDir, const std::string& key, const toml::node& node)
            : file_(file), baseDir_(baseDir), key_(key), node_(node)
    {
    }

    // Every check in this file ends here. It throws EPackageConfigError shaped "FILE:LINE: what",
    // with LINE taken from toml++'s source position of where. Because where can be a nested item
    // or field, the line points at the exact element at fault and not only at the top-level key.
    // The throw ends the whole read, so only the first fault is ever reported.
    [[noreturn]] void Fail(const toml::node& where, const std::string& what) const
    {
        throw EPackageConfigError(file_ + ":" + std::to_string(where.source().begin.line) + ": " + what);
    }

    // "\"KEY\" must be ...": the value is not what the key takes.
    [[noreturn]] void Must(const std::string& what) const { Fail(node_, "\"" + key_ + "\" must be " + what); }

    // The key as messages name it, "\"KEY\"".
    std::string Quoted() const { return "\"" + key_ + "\""; }

    // A failure of one of the manifest's checks of this value.
    [[noreturn]] void Refuse(const EInvalidManifest& error) const { Fail(node_, error.Reason()); }

    // Every other string reader builds on this one. A value of any other type fails with "\"KEY\"
    // must be a string" at the key's line. An empty string is accepted here; readers that need
    // text check for emptiness themselves.
    std::string Text() const
    {
        if (!node_.is_string()) Must("a string");
        return node_.as_string()->get();
    }

    // A path of this machine, relative to the file's directory.
    std::string Path() const
    {
        // Text() already refused non-strings, so only emptiness is left to check. An empty path
        // would otherwise resolve to the file's own directory.
        const std::string text = Text();
        if (text.empty()) Must("a path, not empty");
        // The path is joined to the directory of the package file and normalized lexically,
        // without touching the disk. For example, with the file in "pkg", "..\\out\\setup.exe"
        // becomes "out\\setup.exe". As with std::filesystem's operator/, an absolute path replaces
        // the directory entirely.
        return TextFromPath((baseDir_ / PathFromText(text)).lexically_normal());
    }

    // One of choices, as written there (letters a-z folded).
    std::string OneOf(const std::vector<std::string>& choices) const
    {
        std::string text = Text();
        // Only ASCII A to Z is folded. The folded text is both what is compared and what is
        // returned, so "X64" is stored as "x64".
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        // A matching choice returns here. Otherwise the failure message lists every choice.
        if (std::find(choices.begin(), choices.end(), text) != choices.end()) return text;
        std::string list;
        for (size_t i = 0; i < choices.size(); ++i)
            list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + ("\"" + choices[i] + "\"");
        // Must is [[noreturn]], so no return statement is needed after it.
        Must(list);
    }

    int64_t Integer(int64_t min, int64_t max) const
    {
        if (!node_.is_integer()) Must("an integer");
        const int64_t value = node_.as_integer()->get();
        // Both bounds are inclusive, and the message repeats them. For "jobs" with a value of 0 it
        // reads "\"jobs\" must be 1 to kMaxJobs", with the number written out.
        if (value < min || value > max) Must(std::to_string(min) + " to " + std::to_string(max));
        return value;
    }

    bool Boolean() const
    {
        if (!node_.is_boolean()) Must("true or false");
        return node_.as_boolean()->get();
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        // A value of any type other than an array gives a null pointer here, which is refused on
        // the next line.
        const toml::array* array = node_.as_array();
        if (array == nullptr) Must("an array of strings");
        for (const toml::node& item : *array) {
            // A wrong element is reported at that element's own line, which matters for arrays
            // spread over several lines.
            if (!item.is_string()) Fail(item, "\"" + key_ + "\" must be an array of strings");
            texts.push_back(item.as_string()->get());
        }
        return texts;
    }

    // Shortcuts as the command line writes them, "NAME=FILE[|ARGS]", from
    // such strings or from tables {name, file, args, task, component}; a
    // task or component becomes the "<task:T component:C>" the text form
    // begins with.
    std::vector<std::string> Shortcuts() const
    {
        // The same wording serves both a value that is not an array and an element that is neither
        // a string nor a table.
        const std::string shape =
            "an array of \"NAME=FILE|ARGS\" strings or of tables {name, file, args, task, component}";
        std::vector<std::string> texts;
        const toml::array* array = node_.as_array();
        if (array == nullptr) Must(shape);
        for (const toml::node& item : *array) {
            // String elements are passed through unchecked. They are already in the command line's
            // "NAME=FILE|ARGS" form.
            if (item.is_string()) {
                texts.push_back(item.as_string()->get());
                continue;
            }
            const toml::table* table = item.as_table();
            if (table == nullptr) Fail(item, "\"" + key_ + "\" must be " + shape);
            std::string name, file, args;
            TChoiceCondition when;
            for (const auto& [fieldKey, field] : *table) {
                const std::string fieldName(fieldKey.str());
                // Each known field name is mapped to the string it fills. A null pointer therefore
                // marks an unknown field, which the next line refuses.
                std::string* text = fieldName == "name"        ? &name
                                    : fieldName == "file"      ? &file
                                    : fieldName == "args"      ? &args
                                    : fieldName == "task"      ? &when.Task
                                    : fieldName == "component" ? &when.Component
                                                               : nullptr;
                if (text == nullptr) Fail(field, "unknown key \"" + fieldName + "\" in \"" + key_ + "\"");
                // The pointer is checked first, so an unknown key is reported even when its value
                // is not a string.
                if (!field.is_string()) Fail(field, "\"" + key_ + "\": \"" + fieldName + "\" must be a string");
                *text = field.as_string()->get();
                // Only task and component must be option names. Name, file and args may hold any
                // text apart from the separators checked below.
                if ((text == &when.Task || text == &when.Component) && !IsOptionName(*text))
                    Fail(field, "\"" + key_ + "\": \"" + fieldName + "\" must name a " + fieldName);
            }
            // Args is optional, but the text form needs both a name and a file. A table without
            // either one is refused at the table's own line.
            if (name.empty() || file.empty()) Fail(item, "\"" + key_ + "\": a shortcut needs a name and a file");
            // The text form splits at the first "=" and the first "|" after it.
            if (name.find('=') != std::string::npos)
                Fail(item, "\"" + key_ + "\": the name \"" + name + "\" holds \"=\"");
            // A "|" inside the file would move the split point in the text form, turning the rest
            // of the file into arguments. That is why it is refused here.
            if (file.find('|') != std::string::npos)
                Fail(item, "\"" + key_ + "\": the file \"" + file + "\" holds \"|\"");
            // The table is turned into the same text a string element would carry. Both forms then
            // flow into one list and are read the same way.
            TShortcutSpec shortcut {name, file, args, when};
            texts.push_back(ShortcutText(shortcut));
        }
        return texts;
    }

    // "add-to-path": a directory, or a table {dir, task, component}.
    std::string PathEntry() const
    {
        // The plain string form carries no condition and is returned as written.
        if (node_.is_string()) return Text();
        const toml::table* table = node_.as_table();
        if (table == nullptr) Must("a directory, or a table {dir, task, component}");
        std::string dir;
        TChoiceCondition when;
        for (const auto& [fieldKey, field] : *table) {
            const std::string fieldName(fieldKey.str());
            std::string* text = fieldName == "dir"         ? &dir
                                : fieldName == "task"      ? &when.Task
                                : fieldName == "component" ? &when.Component
                                                           : nullptr;
            // The same mapping idea as in Shortcuts: any field other than dir, task or component
            // is unknown.
            if (text == nullptr) Fail(field, "unknown key \"" + fieldName + "\" in \"" + key_ + "\"");
            if (!field.is_string()) Fail(field, "\"" + key_ + "\": \"" + fieldName + "\" must be a string");
            *text = field.as_string()->get();
            // The dir is left unchecked here. Only a task or component must be an option name.
            if (text != &dir && !IsOptionName(*text))
                Fail(field, "\"" + key_ + "\": \"" + fieldName + "\" must name a " + fieldName);
        }
        // A table with only task or component is refused at the "add-to-path" key's line, because
        // there is no dir field to point at.
        if (dir.empty()) Must("a table with a \"dir\"");
        // The condition text goes in front of the directory, the same way Shortcuts builds
        // "<task:T component:C>" in front of its text.
        return ConditionText(when) + dir;
    }

    // "license": a path, or a table of paths by language
    // ({ en = "LICENSE.txt", de = "LIZENZ.txt" }), each language once.
    void SetLicense(TPackageCommand& command) const
    {
        const std::string shape = "a path, or a table of paths by language ({ en = \"LICENSE.txt\" })";
        if (node_.is_string()) {
            // The plain string form sets the single License field and leaves Licenses untouched.
            command.License = Path();
            return;
        }
        const toml::table* table = node_.as_table();
        // An empty table is refused as well, so a table of licenses always yields at least one
        // entry.
        if (table == nullptr || table->empty()) Must(shape);
        // The table iterates by language; faults and the order follow the lines.
        std::vector<std::pair<std::string, const toml::node*>> fields;
        for (const auto& [key, field] : *table) fields.emplace_back(std::string(key.str()), &field);
        std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
            const toml::source_position x = a.second->source().begin, y = b.second->source().begin;
            // Sorting by line, then by column, keeps the written order even in a one-line inline
            // table such as { en = "A", de = "B" }.
            return x.line != y.line ? x.line < y.line : x.column < y.column;
        });
        // Licenses is cleared before refilling, so the table form replaces any earlier list rather
        // than adding to it.
        command.Licenses.clear();
        for (const auto& [language, field] : fields) {
            const std::string at = "\"" + key_ + "\": \"" + language + "\"";
            if (!IsLanguageCode(language)) Fail(*field, at + " is not a language code (such as en, de or pt-BR)");
            // An empty path is refused, just as Path() refuses one.
            if (!field->is_string() || field->as_string()->get().empty())
                Fail(*field, at + " must be a path, not empty");
            // toml++ already refuses two identical keys in one table. This loop catches keys that
            // differ in spelling but that SameLanguage counts as one language.
            for (const TLocalText& earlier : command.Licenses) {
                if (SameLanguage(earlier.Language, language))
                    Fail(*field, at + ": the language is given twice (as \"" + earlier.Language + "\")");
            }
            command.Licenses.push_back(
                {language, TextFromPath((baseDir_ / PathFromText(field->as_string()->get())).lexically_normal())});
        }
    }

    // [[components]] or [[tasks]]: tables of {name, description, default}
    // and, for components, {files, required}. Names must be option names
    // (Manifest.h), each given once.
    template <typename TSpec>
    std::vector<TSpec> Choices(bool components) const
    {
        const std::string what = components ? "component" : "task";
        const toml::array* array = node_.as_array();
        // A bare table or a string under "components" or "tasks" fails here, with a message that
        // suggests the [[KEY]] syntax.
        if (array == nullptr) Must("an array of tables ([[" + key_ + "]])");
        std::vector<TSpec> specs;
        for (const toml::node& item : *array) {
            const toml::table* table = item.as_table();
            if (table == nullptr) Fail(item, "\"" + key_ + "\" must be an array of tables ([[" + key_ + "]])");
            TSpec option;
            for (const auto& [fieldKey, field] : *table) {
                const std::string fieldName(fieldKey.str());
                const std::string at = "\"" + key_ + "\": \"" + fieldName + "\"";
                if (fieldName == "name") {
                    if (!field.is_string()) Fail(field, at + " must be a string");
                    option.Name = field.as_string()->get();
                    // The name is checked at once, so the message points at the name's own line
                    // and quotes the rejected text.
                    if (!IsOptionName(option.Name))
                        Fail(field, at + ": \"" + option.Name +
                                        "\" is not a name (letters, digits, '_' and '-', 1 to " +
                                        std::to_string(kOptionNameMaxSize) + ")");
                } else if (fieldName == "description") {
                    // Both plain and per-language descriptions are accepted. LocalTexts sorts them
                    // into written order, making the first one written the fallback.
                    option.Descriptions = LocalTexts(field, at);
                } else if (fieldName == "default") {
                    if (!field.is_boolean()) Fail(field, at + " must be true or false");
                    option.Default = field.as_boolean()->get();
                } else if (!SetComponentField(option, fieldName, field, at)) {
                    Fail(field, "unknown key \"" + fieldName + "\" in \"" + key_ + "\"");
                }
            }
            // A name is checked after all fields are read, because a table may hold its name key
            // anywhere among them.
            if (option.Name.empty()) Fail(item, "\"" + key_ + "\": a " + what + " needs a name");
            for (const TSpec& earlier : specs) {
                // Duplicates are compared against the specs accepted so far, so the second
                // occurrence is the one reported.
                if (SameTextAscii(earlier.Name, option.Name))
                    Fail(item, "\"" + key_ + "\": the " + what + " name \"" + option.Name + "\" is given twice");
            }
            // The spec is only appended after all its checks pass. Earlier specs therefore hold
            // only valid names for the duplicate test.
            specs.push_back(option);
        }
        return specs;
    }

    // An array of tables ([[KEY]]) of the items besides files, each read
    // into a TSpec by read from a TItemTable.
    template <typename TSpec, typename TRead>
    std::vector<TSpec> Items(const std::vector<std::string>& fields, TRead read) const
    {
        const toml::array* array = node_.as_array();
        if (array == nullptr) Must("an array of tables ([[" + key_ + "]])");
        std::vector<TSpec> specs;
        for (const toml::node& item : *array) {
            const toml::table* table = item.as_table();
            if (table == nullptr) Fail(item, "\"" + key_ + "\" must be an array of tables ([[" + key_ + "]])");
            // The constructor rejects any field missing from the known names before read runs.
            // Each reader can then assume every field present is one it knows.
            TItemTable fieldsOf(*this, item, *table, fields);
            TSpec spec;
            read(fieldsOf, spec);
            // task and component are read after the item's own fields. Any fault in the item's own
            // fields is therefore reported before a fault in its condition.
            spec.When = fieldsOf.When();
            specs.push_back(spec);
        }
        return specs;
    }

    // The fields of one table of an array of tables: the names it knows
    // (and task and component, which every item takes), each read with a
    // check of its type; an unknown one refused with the name it most
    // likely meant.
    class TItemTable {
    public:
        TItemTable(const TConfigValue& value, const toml::node& item, const toml::table& table,
                   std::vector<std::string> names)
                : value_(value), item_(item), table_(table)
        {
            // names is taken by value, so adding task and component never changes the caller's
            // list.
            names.push_back("task");
            names.push_back("component");
            // Checked in the order of the lines, so that the first fault is the one reported.
            std::vector<std::pair<std::string, const toml::node*>> fields;
            for (const auto& [key, field] : table) fields.emplace_back(std::string(key.str()), &field);
            std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
                const toml::source_position x = a.second->source().begin, y = b.second->source().begin;
                return x.line != y.line ? x.line < y.line : x.column < y.column;
            });
            for (const auto& [name, field] : fields) {
                if (std::find(names.begin(), names.end(), name) != names.end()) continue;
                // The suggestion is drawn from the item's known names, task and component
                // included. For example, "argumnets" in [[actions]] suggests "arguments".
                const std::optional<std::string> meant = ClosestName(name, names);
                // A nested class may reach the enclosing class's private members, which is how
                // value_.key_ is read here.
                value_.Fail(*field, "unknown key \"" + name + "\" in \"" + value_.key_ + "\"" +
                                        (meant ? "; did you mean \"" + *meant + "\"?" : ""));
            }
        }

        // "\"registry\": \"key\"": the field as messages name it.
        std::string At(const std::string& name) const { return "\"" + value_.key_ + "\": \"" + name + "\""; }

        // This gives a null pointer when the table lacks the key. Every optional reader below
        // relies on that to fall back to its default.
        const toml::node* Field(const std::string& name) const { return table_.get(name); }

        [[noreturn]] void Fail(const std::string& name, const std::string& what) const
        {
            const toml::node* field = Field(name);
            // A missing field has no line of its own, so the fault is reported at the line of the
            // item's table.
            value_.Fail(field ? *field : item_, At(name) + " " + what);
        }

        // A failure of one of the manifest's checks, at name's line.
        [[noreturn]] void Refuse(const std::string& name, const EInvalidManifest& error) const
        {
            const toml::node* field = Field(name);
            const std::string message = error.Message();
            const std::string prefix = "installer manifest: ";
            // The manifest's messages begin with "installer manifest: ". That prefix is stripped
            // so the text follows "FILE:LINE: " like every other fault.
            value_.Fail(field ? *field : item_,
                        message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message);
        }

        // Runs check, which raises EInvalidManifest about name's value.
        template <typename TCheck>
        auto Checked(const std::string& name, TCheck check) const
        {
            try {
                // check receives At(name) as the label its message should use. The c_str pointer
                // remains valid until the full expression ends. The return type is deduced from
                // check, so a void check yields void.
                return check((At(name)).c_str());
            } catch (const EInvalidManifest& error) {
                // Refuse is [[noreturn]], so the catch needs no return even when check returns a
                // value.
                Refuse(name, error);
            }
        }

        // A string field; otherwise when it is left out.
        std::string Text(const std::string& name, const std::string& otherwise = "") const
        {
            const toml::node* field = Field(name);
            // A missing field gives the default. A present field of the wrong type is always
            // refused, never replaced by the default.
            if (field == nullptr) return otherwise;
            if (!field->is_string()) Fail(name, "must be a string");
            return field->as_string()->get();
        }

        // A string field the item needs; what names the item ("a file type").
        std::string Required(const std::string& name, const std::string& what) const
        {
            // A missing key and an empty key get different messages. A missing one is reported at
            // the item's line, naming what needs it. An empty one is reported at the field's line
            // with "must not be empty".
            if (Field(name) == nullptr)
                value_.Fail(item_, "\"" + value_.key_ + "\": " + what + " needs the key \"" + name + "\"");
            const std::string text = Text(name);
            if (text.empty()) Fail(name, "must not be empty");
            return text;
        }

        // A payload path (a file of the target), checked as the manifest checks it.
        std::string PayloadPath(const std::string& name, const std::string& what) const
        {
            const std::string path = Required(name, what);
            // The payload path stays exactly as written, with no resolution against the file's
            // directory. It names a file of the installed target, not one on this machine.
            Checked(name, [&](const char* at) { CheckPackagePath(path, at); });
            return path;
        }

        // Text with placeholders, checked for those the installer knows.
        std::string WithPlaceholders(const std::string& name) const
        {
            const std::string text = Text(name);
            // A missing field reads as empty text. That text still passes through the placeholder
            // check, so an absent field counts as an empty one.
            Checked(name, [&](const char* at) { CheckPlaceholders(text, at); });
            return text;
        }

        bool Boolean(const std::string& name, bool otherwise) const
        {
            const toml::node* field = Field(name);
            if (field == nullptr) return otherwise;
            if (!field->is_boolean()) Fail(name, "must be true or false");
            return field->as_boolean()->get();
        }

        // Exit codes: an array of integers 0 to 4294967295; a negative one
        // down to -2147483648 (an HRESULT as Windows prints it, 0x80070005 as
        // -2147024891) is the 32-bit number it is written for.
        std::vector<uint32_t> Codes(const std::string& name) const
        {
            std::vector<uint32_t> codes;
            const toml::node* field = Field(name);
            if (field == nullptr) return codes;
            const toml::array* array = field->as_array();
            if (array == nullptr) Fail(name, "must be an array of exit codes ([0, 3010])");
            for (const toml::node& code : *array) {
                // A value that is not an integer is mapped to -4294967296. That lies below
                // INT32_MIN, so the range test refuses it with the same message that covers
                // numbers out of range.
                const int64_t number = code.is_integer() ? code.as_integer()->get() : -1 - int64_t(UINT32_MAX);
                if (number < INT32_MIN || number > int64_t(UINT32_MAX))
                    value_.Fail(code, At(name) + " must be an array of exit codes, 0 to 4294967295 (or an HRESULT "
                                                 "down to -2147483648)");
                // The conversion to uint32_t wraps negatives modulo 2^32. For example, -2147024891
                // becomes 2147942405, which is 0x80070005.
                codes.push_back(static_cast<uint32_t>(number));
            }
            return codes;
        }

        // "view": 32 or 64 (a number or a string), or "native".
        TRegistryView View(const std::string& name) const
        {
            const toml::node* field = Field(name);
            if (field == nullptr) return TRegistryView::Native;
            // Only the integers 32 and 64 are taken in number form. Any other integer falls
            // through to the string test below and is refused.
            if (field->is_integer() && (field->as_integer()->get() == 32 || field->as_integer()->get() == 64))
                return field->as_integer()->get() == 32 ? TRegistryView::Bits32 : TRegistryView::Bits64;
            if (!field->is_string()) Fail(name, "must be 32, 64 or \"native\"");
            // The string form is left to the manifest's parser. The accepted spellings are
            // therefore whatever ParseRegistryView accepts.
            return Checked(name, [&](const char* at) { return ParseRegistryView(Text(name), at); });
        }

        TChoiceCondition When() const
        {
            // A missing task or component reads as empty text. Only fields that are actually
            // present are then checked to be option names.
            TChoiceCondition when {Text("task"), Text("component")};
            for (const auto& [name, text] :
                 {std::pair {"task", &when.Task}, std::pair {"component", &when.Component}}) {
                if (Field(name) != nullptr && !IsOptionName(*text)) Fail(name, std::string("must name a ") + name);
            }
            return when;
        }

    private:
        // These references point into the TConfigValue and the parsed table. A TItemTable must not
        // outlive either one, which is why Items builds each one for a single item.
        const TConfigValue& value_;
        const toml::node& item_;
        const toml::table& table_;
    };

private:
    // A description: a string, or a table of strings by language.
    std::vector<TLocalText> LocalTexts(const toml::node& field, const std::string& at) const
    {
        // A plain string gets an empty language tag.
        if (field.is_string()) return {{"", field.as_string()->get()}};
        const toml::table* table = field.as_table();
        if (table == nullptr) Fail(field, at + " must be a string or a table by language ({ en = \"...\" })");
        std::vector<TLocalText> texts;
        for (const auto& [language, text] : *table) {
            // Every per-language value must be a string. The fault names the language at the
            // value's own line.
            if (!text.is_string()) Fail(text, at + ": \"" + std::string(language.str()) + "\" must be a string");
            texts.push_back({std::string(language.str()), text.as_string()->get()});
        }
        SortBySource(texts, *table);
        return texts;
    }

    // The table iterates by language; the first written is the fallback.
    static void SortBySource(std::vector<TLocalText>& texts, const toml::table& table)
    {
        std::stable_sort(texts.begin(), texts.end(), [&](const TLocalText& a, const TLocalText& b) {
            // The lookup runs on every comparison. Each language is a key of this same table, so
            // node() is never null here.
            const toml::source_position x = table[a.Language].node()->source().begin;
            const toml::source_position y = table[b.Language].node()->source().begin;
            return x.line != y.line ? x.line < y.line : x.column < y.column;
        });
    }

    // Tasks take no extra fields. Returning false sends any unrecognized field to the caller's
    // "unknown key" failure.
    bool SetComponentField(TTaskSpec&, const std::string&, const toml::node&, const std::string&) const
    {
        return false;
    }
    bool SetComponentField(TComponentSpec& option, const std::string& fieldName, const toml::node& field,
                           const std::string& at) const
    {
        if (fieldName == "required") {
            if (!field.is_boolean()) Fail(field, at + " must be true or false");
            option.Required = field.as_boolean()->get();
            return true;
        }
        // Any field other than "required" or "files" is left to the caller to refuse.
        if (fieldName != "files") return false;
        const toml::array* files = field.as_array();
        if (files == nullptr) Fail(field, at + " must be an array of paths of the payload");
        for (const toml::node& file : *files) {
            // Entries are kept as written, not resolved against the file's directory. They name
            // files of the payload.
            if (!file.is_string() || file.as_string()->get().empty())
                Fail(file, at + " must be an array of paths of the payload");
            option.Entries.push_back(file.as_string()->get());
        }
        return true;
    }

private:
    // file_, baseDir_ and node_ are references, but key_ is a copy. ReadPackageConfig builds each
    // value inside its loop, where the file name, base directory and parsed table all outlive it.
    const std::string& file_;
    const fs::path& baseDir_;
    std::string key_;
    const toml::node& node_;
};

using TItemTable = TConfigValue::TItemTable;

// [[registry]]: root, key, name, type, value, uninstall, view. The value is
// a string; for dword and qword an integer too, for multi an array of
// strings, for binary a string of hex pairs.
void ReadRegistryItem(const TItemTable& t, TRegistrySpec& item)
{
    // A missing "root" falls back to the text "HKA", which goes to ParseRegistryRoot the same way
    // a written root would.
    item.Root = t.Checked("root", [&](const char* at) { return ParseRegistryRoot(t.Text("root", "HKA"), at); });
    item.Key = t.Required("key", "a registry value");
    // The key's presence and emptiness are checked first, by Required, and only then its form.
    t.Checked("key", [&](const char* at) { CheckRegistryKey(item.Key, at); });
    item.Name = t.Text("name");
    // A missing "type" reads as "string", so the default branch of the switch below handles it.
    item.Type = t.Checked("type", [&](const char* at) { return ParseRegistryType(t.Text("type", "string"), at); });
    item.View = t.View("view");
    const std::string uninstall = t.Text("uninstall", "delete");
    // Only "delete" and "keep" are accepted, compared exactly as written, with no case folding.
    if (uninstall != "delete" && uninstall != "keep") t.Fail("uninstall", "must be \"delete\" or \"keep\"");
    item.KeepOnUninstall = uninstall == "keep";
    const toml::node* value = t.Field("value");
    // The type's text is taken once so it can be named in the value messages below. For example:
    // "\"registry\": \"value\" is needed for type dword".
    const std::string type = RegistryTypeText(item.Type);
    switch (item.Type) {
    case TRegistryType::Multi: {
        // For type multi a missing value is allowed and leaves Strings empty. Only a value that is
        // present but not an array is refused.
        const toml::array* array = value ? value->as_array() : nullptr;
        if (value != nullptr && array == nullptr) t.Fail("value", "must be an array of strings for type multi");
        if (array != nullptr) {
            for (const toml::node& text : *array) {
                if (!text.is_string()) t.Fail("value", "must be an array of strings for type multi");
                item.Strings.push_back(text.as_string()->get());
            }
        }
        break;
    }
    case TRegistryType::Dword:
    case TRegistryType::Qword:
        // A value is needed for dword and qword. The missing-value check must come before the
        // dereference below.
        if (value == nullptr) t.Fail("value", "is needed for type " + type);
        if (value->is_integer()) {
            const int64_t number = value->as_integer()->get();
            // Negative numbers are refused here. A non-negative integer is stored as its decimal
            // text, so 16 becomes "16".
            if (number < 0) t.Fail("value", "must be 0 or more for type " + type);
            item.Value = std::to_string(number);
        } else if (value->is_string()) {
            // The string form, such as "0x10", is kept as written. It is left to
            // CheckRegistryValue below.
            item.Value = value->as_string()->get();
        } else {
            t.Fail("value", "must be an integer (or a string of one, \"0x10\") for type " + type);
        }
        break;
    default:
        if (value != nullptr && !value->is_string()) t.Fail("value", "must be a string for type " + type);
        // Text supplies an empty value when the key is missing.
        item.Value = t.Text("value");
        break;
    }
    // The final check looks at the whole item, with its type and data together. A fault is
    // reported at the value's line, or at the item's line when there is no value.
    t.Checked("value", [&](const char* at) { CheckRegistryValue(item, at); });
}

void ReadAssociation(const TItemTable& t, TAssociationSpec& item)
{
    item.Extension = t.Required("extension", "a file type");
    // Fields are read and checked in a fixed order: extension, prog-id, file, arguments, icon.
    // When several are wrong, the earliest in this order is reported.
    t.Checked("extension", [&](const char* at) { CheckExtension(item.Extension, at); });
    item.ProgId = t.Required("prog-id", "a file type");
    t.Checked("prog-id", [&](const char* at) { CheckProgId(item.ProgId, at); });
    item.Description = t.Text("description");
    item.File = t.PayloadPath("file", "a file type");
    item.Arguments = t.WithPlaceholders("arguments");
    item.Icon = t.Text("icon");
    // An empty or missing icon is allowed and skips the icon check.
    if (!item.Icon.empty()) t.Checked("icon", [&](const char* at) { CheckIcon(item.Icon, at); });
}

void ReadProtocol(const TItemTable& t, TProtocolSpec& item)
{
    item.Scheme = t.Required("scheme", "a protocol");
    t.Checked("scheme", [&](const char* at) { CheckScheme(item.Scheme, at); });
    item.Description = t.Text("description");
    item.File = t.PayloadPath("file", "a protocol");
    item.Arguments = t.WithPlaceholders("arguments");
    item.Icon = t.Text("icon");
    // As with associations, the icon is only checked when one is given.
    if (!item.Icon.empty()) t.Checked("icon", [&](const char* at) { CheckIcon(item.Icon, at); });
}

// [[prerequisites]]: skip-if is { registry = 'HKLM\...', name, view }.
void ReadPrerequisite(const TItemTable& t, TPrerequisiteSpec& item)
{
    item.Description = t.Text("description");
    item.File = t.PayloadPath("file", "a prerequisite");
    item.Arguments = t.WithPlaceholders("arguments");
    // Success codes are optional. A missing key gives an empty list.
    item.SuccessCodes = t.Codes("success-codes");
    const toml::node* skip = t.Field("skip-if");
    if (skip == nullptr) return;
    const std::string shape = "must be a table { registry = 'HKLM\\...', name = \"...\", view = 64 }";
    const toml::table* table = skip->as_table();
    if (table == nullptr) t.Fail("skip-if", shape);
    const toml::node* registry = table->get("registry");
    // "registry" is needed inside skip-if. When it is missing or not a string, the whole table is
    // refused with the shape message at skip-if's line.
    if (registry == nullptr || !registry->is_string()) t.Fail("skip-if", shape);
    TRegistryProbe probe =
        t.Checked("skip-if", [&](const char* at) { return ParseRootedKey(registry->as_string()->get(), at); });
    for (const auto& [key, field] : *table) {
        const std::string name(key.str());
        // registry was already read above, so the loop skips it.
        if (name == "registry") continue;
        if (name == "name" && field.is_string()) {
            probe.Name = field.as_string()->get();
        } else if (name == "view" && field.is_integer() &&
                   (field.as_integer()->get() == 32 || field.as_integer()->get() == 64)) {
            // The integer view follows the same rule as TItemTable::View: only 32 or 64.
            probe.View = field.as_integer()->get() == 32 ? TRegistryView::Bits32 : TRegistryView::Bits64;
        } else if (name == "view" && field.is_string()) {
            probe.View =
                t.Checked("skip-if", [&](const char* at) { return ParseRegistryView(field.as_string()->get(), at); });
        } else {
            const std::optional<std::string> meant = ClosestName(name, {"registry", "name", "view"});
            // A name or view of the wrong type gets the shape message. Any other key is refused as
            // unknown, with a suggestion drawn from the three keys skip-if knows. All of these
            // faults are reported at skip-if's own line.
            t.Fail("skip-if", name == "name" || name == "view"
                                  ? shape
                                  : "holds the unknown key \"" + name + "\"" +
                                        (meant ? "; did you mean \"" + *meant + "\"?" : ""));
        }
    }
    // SkipIf is only set once every field has passed. A prerequisite with no skip-if table
    // returned earlier and leaves SkipIf unset.
    item.SkipIf = probe;
}

void ReadAction(const TItemTable& t, TActionSpec& item)
{
    item.File = t.PayloadPath("file", "an action");
    item.Arguments = t.WithPlaceholders("arguments");
    // A missing "when" reads as "after-install", which goes through ParseActionTime like a written
    // value.
    item.Time = t.Checked("when", [&](const char* at) { return ParseActionTime(t.Text("when", "after-install"), at); });
    item.SuccessCodes = t.Codes("success-codes");
    // Actions are hidden unless the file sets "hidden" to false.
    item.Hidden = t.Boolean("hidden", true);
}

void ReadEnvironment(const TItemTable& t, TEnvironmentSpec& item)
{
    item.Name = t.Required("name", "an environment variable");
    // PATH is refused before the name's form is checked. This steers the user to "add-to-path"
    // instead.
    if (SameTextAscii(item.Name, "PATH"))
        t.Fail("name", "is PATH, whose entry \"add-to-path\" makes (and removes without touching the rest)");
    t.Checked("name", [&](const char* at) { CheckEnvironmentName(item.Name, at); });
    // The presence check is separate because WithPlaceholders reads a missing value as empty text.
    // An explicit "" is still accepted.
    if (t.Field("value") == nullptr) t.Fail("value", "is needed: the variable's value");
    item.Value = t.WithPlaceholders("value");
    // A missing "mode" reads as "set".
    item.Mode = t.Checked("mode", [&](const char* at) { return ParseEnvironmentMode(t.Text("mode", "set"), at); });
}

// "min-windows" and "max-windows": "MAJOR.MINOR" or "MAJOR.MINOR.BUILD".
std::string WindowsVersionOf(const TConfigValue& value)
{
    const std::string text = value.Text();
    try {
        // The parse only serves as a check. Its label is empty because Must replaces the
        // manifest's message with this key's own wording.
        ParseWindowsVersion(text, "");
    } catch (const EInvalidManifest&) {
        value.Must("a Windows version, \"MAJOR.MINOR\" or \"MAJOR.MINOR.BUILD\" (\"10.0\", \"6.1.7601\")");
    }
    // The version is stored as written, not in a parsed or normalized form.
    return text;
}

// "homepage", "support-url", "license-name" and "winget-id": a string that
// check (one of the manifest's checks of the listings' keys) takes.
std::string ListingTextOf(const TConfigValue& value, void (*check)(const std::string&, const char*))
{
    const std::string text = value.Text();
    try {
        // The key's quoted name is the label, so the message names the key. Refuse keeps only the
        // manifest's reason, at the key's line.
        check(text, value.Quoted().c_str());
    } catch (const EInvalidManifest& error) {
        value.Refuse(error);
    }
    return text;
}

using TSetField = void (*)(const TConfigValue& value, TPackageCommand& command);

// This is one row of the key table: the key's text and a captureless lambda, converted to a plain
// function pointer, that checks the value and sets the field.
struct TConfigKey {
    const char* Name;
    TSetField Set;
};

// Every key, and the field of TPackageCommand it sets: the long option's
// name, except "shortcuts", "desktop-shortcuts" (--shortcut and
// --desktop-shortcut, repeatable) and "files" (the PATHs).
const TConfigKey kConfigKeys[] = {
    {"output", [](const TConfigValue& v, TPackageCommand& c) { c.Output = v.Path(); }},
    {"name", [](const TConfigValue& v, TPackageCommand& c) { c.Name = v.Text(); }},
    {"id", [](const TConfigValue& v, TPackageCommand& c) { c.Id = v.Text(); }},
    {"version", [](const TConfigValue& v, TPackageCommand& c) { c.Version = v.Text(); }},
    {"target", [](const TConfigValue& v, TPackageCommand& c) { c.Target = v.Text(); }},
    {"arch",
     [](const TConfigValue& v, TPackageCommand& c) {
         // The value is stored folded to lower case.
         c.Arch = v.OneOf({"x86", "x64"});
     }},
    {"native", [](const TConfigValue& v, TPackageCommand& c) { c.Native = v.Boolean(); }},
    {"privileges",
     [](const TConfigValue& v, TPackageCommand& c) {
         c.Privileges = v.OneOf({"user", "admin", "choose"});
     }},
    {"user-target", [](const TConfigValue& v, TPackageCommand& c) { c.UserTarget = v.Text(); }},
    {"default-scope",
     [](const TConfigValue& v, TPackageCommand& c) {
         c.DefaultScope = v.OneOf({"user", "all"});
     }},
    {"icon", [](const TConfigValue& v, TPackageCommand& c) { c.Icon = v.Path(); }},
    {"product", [](const TConfigValue& v, TPackageCommand& c) { c.Product = v.Text(); }},
    {"company", [](const TConfigValue& v, TPackageCommand& c) { c.Company = v.Text(); }},
    {"description", [](const TConfigValue& v, TPackageCommand& c) { c.Description = v.Text(); }},
    {"copyright", [](const TConfigValue& v, TPackageCommand& c) { c.Copyright = v.Text(); }},
    {"homepage", [](const TConfigValue& v, TPackageCommand& c) { c.HomePage = ListingTextOf(v, CheckListingUrl); }},
    {"support-url",
     [](const TConfigValue& v, TPackageCommand& c) { c.SupportUrl = ListingTextOf(v, CheckListingUrl); }},
    {"license-name",
     [](const TConfigValue& v, TPackageCommand& c) { c.LicenseName = ListingTextOf(v, CheckListingText); }},
    {"winget-id", [](const TConfigValue& v, TPackageCommand& c) { c.WingetId = ListingTextOf(v, CheckWingetId); }},
    {"license", [](const TConfigValue& v, TPackageCommand& c) { v.SetLicense(c); }},
    {"shortcuts", [](const TConfigValue& v, TPackageCommand& c) { c.Shortcuts = v.Shortcuts(); }},
    {"desktop-shortcuts", [](const TConfigValue& v, TPackageCommand& c) { c.DesktopShortcuts = v.Shortcuts(); }},
    {"add-to-path", [](const TConfigValue& v, TPackageCommand& c) { c.AddToPath = v.PathEntry(); }},
    {"run", [](const TConfigValue& v, TPackageCommand& c) { c.Run = v.Text(); }},
    {"side-image", [](const TConfigValue& v, TPackageCommand& c) { c.SideImage = v.Path(); }},
    {"header-image", [](const TConfigValue& v, TPackageCommand& c) { c.HeaderImage = v.Path(); }},
    {"welcome", [](const TConfigValue& v, TPackageCommand& c) { c.Welcome = v.Boolean(); }},
    {"method",
     [](const TConfigValue& v, TPackageCommand& c) {
         c.Method = v.OneOf({"lzma", "lh5", "lzh", "non"});
     }},
    {"level",
     [](const TConfigValue& v, TPackageCommand& c) {
         // The range is checked before the cast, so the narrowing to int32_t cannot lose digits.
         c.Level = static_cast<int32_t>(v.Integer(kMinCompressLevel, kMaxCompressLevel));
     }},
    {"solid-block", [](const TConfigValue& v, TPackageCommand& c) { c.SolidBlock = v.Integer(4096, kMaxSolidBlock); }},
    {"dictionary",
     [](const TConfigValue& v, TPackageCommand& c) {
         // The range starts at 4096, the same lower bound "solid-block" uses.
         c.Dictionary = static_cast<uint32_t>(v.Integer(4096, kSolidMaxDictionary));
     }},
    {"jobs", [](const TConfigValue& v, TPackageCommand& c) { c.Jobs = static_cast<int>(v.Integer(1, kMaxJobs)); }},
    {"sign-command",
     [](const TConfigValue& v, TPackageCommand& c) {
         c.SignCommand = v.Text();
         // The command must contain kSignCommandFile, the text that stands in for the file being
         // signed. Without it the command would not know which file to sign.
         if (c.SignCommand->find(kSignCommandFile) == std::string::npos)
             v.Must("a command holding " + std::string(kSignCommandFile) + " for the file to sign");
     }},
    {"launcher", [](const TConfigValue& v, TPackageCommand& c) { c.Launcher = v.Path(); }},
    {"installer", [](const TConfigValue& v, TPackageCommand& c) { c.Installer = v.Path(); }},
    {"directory", [](const TConfigValue& v, TPackageCommand& c) { c.Directory = v.Path(); }},
    {"files", [](const TConfigValue& v, TPackageCommand& c) { c.Paths = v.Texts(); }},
    {"components", [](const TConfigValue& v, TPackageCommand& c) { c.Components = v.Choices<TComponentSpec>(true); }},
    {"tasks", [](const TConfigValue& v, TPackageCommand& c) { c.Tasks = v.Choices<TTaskSpec>(false); }},
    {"registry",
     [](const TConfigValue& v, TPackageCommand& c) {
         // Each list of names is the exact set of fields its reader knows. Adding a field means
         // changing both the list and the reader, or the TItemTable constructor refuses it as
         // unknown.
         c.Registry =
             v.Items<TRegistrySpec>({"root", "key", "name", "type", "value", "uninstall", "view"}, ReadRegistryItem);
     }},
    {"associations",
     [](const TConfigValue& v, TPackageCommand& c) {
         c.Associations = v.Items<TAssociationSpec>(
             {"extension", "prog-id", "description", "file", "arguments", "icon"}, ReadAssociation);
     }},
    {"protocols",
     [](const TConfigValue& v, TPackageCommand& c) {
         c.Protocols = v.Items<TProtocolSpec>({"scheme", "description", "file", "arguments", "icon"}, ReadProtocol);
     }},
    {"prerequisites",
     [](const TConfigValue& v, TPackageCommand& c) {
         c.Prerequisites = v.Items<TPrerequisiteSpec>({"description", "file", "arguments", "success-codes", "skip-if"},
                                                      ReadPrerequisite);
     }},
    {"actions",
     [](const TConfigValue& v, TPackageCommand& c) {
         c.Actions = v.Items<TActionSpec>({"file", "arguments", "when", "success-codes", "hidden"}, ReadAction);
     }},
    {"environment",
     [](const TConfigValue& v, TPackageCommand& c) {
         c.Environment = v.Items<TEnvironmentSpec>({"name", "value", "mode"}, ReadEnvironment);
     }},
    {"min-windows", [](const TConfigValue& v, TPackageCommand& c) { c.MinWindows = WindowsVersionOf(v); }},
    {"max-windows", [](const TConfigValue& v, TPackageCommand& c) { c.MaxWindows = WindowsVersionOf(v); }},
};

}  // namespace

TPackageConfigKeys ReadPackageConfig(const std::string& file, TPackageCommand& command)
{
    // The whole file is read as bytes and viewed as text without a copy. The string_view must not
    // outlive bytes.
    const std::vector<uint8_t> bytes = ReadWholeFile(PathFromText(file));
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    toml::table table;
    try {
        // The file name is passed as the source path, which keeps it in the positions of the
        // parsed nodes.
        table = toml::parse(text, file);
    } catch (const toml::parse_error& error) {
        // A syntax fault is given the same "FILE:LINE: " shape as a value fault. Callers therefore
        // catch one kind of exception either way.
        throw EPackageConfigError(file + ":" + std::to_string(error.source().begin.line) + ": " +
                                  std::string(error.description()));
    }
    // This is the directory that Path(), the license paths and the default "directory" are
    // resolved against.
    const fs::path baseDir = PathFromText(file).parent_path();

    // The table iterates by name; faults are reported in the order of the lines.
    std::vector<std::pair<std::string, const toml::node*>> entries;
    for (const auto& [key, node] : table) entries.emplace_back(std::string(key.str()), &node);
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        // Only lines are compared here. Two keys on one line keep the table's order, which is by
        // name.
        return a.second->source().begin.line < b.second->source().begin.line;
    });

    TPackageConfigKeys keys;
    const toml::node* arch = nullptr;
    for (const auto& [key, node] : entries) {
        // This is a linear search over the key table, run once per key.
        const auto known = std::find_if(std::begin(kConfigKeys), std::end(kConfigKeys),
                                        [&](const TConfigKey& entry) { return key == entry.Name; });
        const TConfigValue value(file, baseDir, key, *node);
        if (known == std::end(kConfigKeys)) {
            std::vector<std::string> names;
            for (const TConfigKey& entry : kConfigKeys) names.emplace_back(entry.Name);
            const std::optional<std::string> meant = ClosestName(key, names);
            // An unknown key is refused with a suggestion drawn from every known key. For example,
            // "licence" suggests "license".
            value.Fail(*node, "unknown key \"" + key + "\"" + (meant ? "; did you mean \"" + *meant + "\"?" : ""));
        }
        // Fail is [[noreturn]], so known always points at a real row by the time this line runs.
        known->Set(value, command);
        // A key is recorded only after its reader succeeded. The returned set therefore names
        // exactly the keys that were set.
        keys.insert(key);
        // The arch node is kept so that the later check can report at arch's own line.
        if (key == "arch") arch = node;
    }
    // As on the command line: a native package has no Windows flavour.
    if (arch != nullptr && keys.count("native") && command.Native)
        TConfigValue(file, baseDir, "arch", *arch).Must("left out when \"native\" is true");
    // The files are relative to the file's directory when no directory is named.
    if (keys.count("files") && !keys.count("directory")) command.Directory = TextFromPath(baseDir.lexically_normal());
    return keys;
}

std::string PackageConfigFile(const std::string& configOption, bool noConfig)
{
    // An explicitly named file always wins, even when noConfig is set.
    if (!configOption.empty()) return configOption;
    std::error_code ignored;
    // The default file is used only when it exists as a regular file. A filesystem error is
    // swallowed into the error code and simply counts as no file.
    if (!noConfig && fs::is_regular_file(SystemPath(PathFromText(kPackageConfigName)), ignored))
        return kPackageConfigName;
    // An empty name means no package file is read.
    return {};
}

std::optional<std::string> ClosestName(const std::string& text, const std::vector<std::string>& names)
{
    // The optimal string alignment distance, row by row; letters compared
    // with a-z folded, as "--License" is the same slip as "--licence".
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto distance = [&](const std::string& a, const std::string& b) {
        // The distance table has (a.size()+1) rows of (b.size()+1) cells. The first row and column
        // hold the cost of pure insertions or deletions.
        std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
        for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
        for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
        for (size_t i = 1; i <= a.size(); ++i) {
            for (size_t j = 1; j <= b.size(); ++j) {
                const size_t cost = fold(a[i - 1]) == fold(b[j - 1]) ? 0 : 1;
                d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
                // Swapping two adjacent letters costs 1 rather than 2. For example, "licnese"
                // against "license" gives a distance of 1.
                if (i > 1 && j > 1 && fold(a[i - 1]) == fold(b[j - 2]) && fold(a[i - 2]) == fold(b[j - 1]))
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
        return d[a.size()][b.size()];
    };
    // The allowed distance grows with the length of the text: a third of it, held between 1 and 3.
    // For example, "licnese" (7 letters) gives 7/3 = 2, so any name within distance 2 may be
    // suggested.
    const size_t nearEnough = std::clamp<size_t>(text.size() / 3, 1, 3);
    std::optional<std::string> best;
    // The best distance starts one past the limit, so only names within nearEnough can replace it.
    // When none is close enough, the result stays empty.
    size_t bestDistance = nearEnough + 1;
    for (const std::string& name : names) {
        const size_t d = distance(text, name);
        // The comparison is strict, so on a tie the name that comes first in names is kept.
        if (d < bestDistance) {
            best = name;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace zki
