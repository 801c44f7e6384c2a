// The package file, read with toml++ (header-only; its parser raises
// toml::parse_error). One table of keys, each with one reader that checks
// the value's type and range the way the command line's option does and
// sets its field; a table of them keeps the keys and the options side by
// side. Keys are checked in the order of their lines, so the first fault
// of the file is the one reported.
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

    [[noreturn]] void Fail(const toml::node& where, const std::string& what) const
    {
        throw EPackageConfigError(file_ + ":" + std::to_string(where.source().begin.line) + ": " + what);
    }

    // "\"KEY\" must be ...": the value is not what the key takes.
    [[noreturn]] void Must(const std::string& what) const { Fail(node_, "\"" + key_ + "\" must be " + what); }

    std::string Text() const
    {
        if (!node_.is_string()) Must("a string");
        return node_.as_string()->get();
    }

    // A path of this machine, relative to the file's directory.
    std::string Path() const
    {
        const std::string text = Text();
        if (text.empty()) Must("a path, not empty");
        return TextFromPath((baseDir_ / PathFromText(text)).lexically_normal());
    }

    // One of choices, as written there (letters a-z folded).
    std::string OneOf(const std::vector<std::string>& choices) const
    {
        std::string text = Text();
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        if (std::find(choices.begin(), choices.end(), text) != choices.end()) return text;
        std::string list;
        for (size_t i = 0; i < choices.size(); ++i)
            list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + ("\"" + choices[i] + "\"");
        Must(list);
    }

    int64_t Integer(int64_t min, int64_t max) const
    {
        if (!node_.is_integer()) Must("an integer");
        const int64_t value = node_.as_integer()->get();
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
        const toml::array* array = node_.as_array();
        if (array == nullptr) Must("an array of strings");
        for (const toml::node& item : *array) {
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
        const std::string shape =
            "an array of \"NAME=FILE|ARGS\" strings or of tables {name, file, args, task, component}";
        std::vector<std::string> texts;
        const toml::array* array = node_.as_array();
        if (array == nullptr) Must(shape);
        for (const toml::node& item : *array) {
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
                std::string* text = fieldName == "name"        ? &name
                                    : fieldName == "file"      ? &file
                                    : fieldName == "args"      ? &args
                                    : fieldName == "task"      ? &when.Task
                                    : fieldName == "component" ? &when.Component
                                                               : nullptr;
                if (text == nullptr) Fail(field, "unknown key \"" + fieldName + "\" in \"" + key_ + "\"");
                if (!field.is_string()) Fail(field, "\"" + key_ + "\": \"" + fieldName + "\" must be a string");
                *text = field.as_string()->get();
                if ((text == &when.Task || text == &when.Component) && !IsOptionName(*text))
                    Fail(field, "\"" + key_ + "\": \"" + fieldName + "\" must name a " + fieldName);
            }
            if (name.empty() || file.empty()) Fail(item, "\"" + key_ + "\": a shortcut needs a name and a file");
            // The text form splits at the first "=" and the first "|" after it.
            if (name.find('=') != std::string::npos)
                Fail(item, "\"" + key_ + "\": the name \"" + name + "\" holds \"=\"");
            if (file.find('|') != std::string::npos)
                Fail(item, "\"" + key_ + "\": the file \"" + file + "\" holds \"|\"");
            TShortcutSpec shortcut {name, file, args, when};
            texts.push_back(ShortcutText(shortcut));
        }
        return texts;
    }

    // "add-to-path": a directory, or a table {dir, task, component}.
    std::string PathEntry() const
    {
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
            if (text == nullptr) Fail(field, "unknown key \"" + fieldName + "\" in \"" + key_ + "\"");
            if (!field.is_string()) Fail(field, "\"" + key_ + "\": \"" + fieldName + "\" must be a string");
            *text = field.as_string()->get();
            if (text != &dir && !IsOptionName(*text))
                Fail(field, "\"" + key_ + "\": \"" + fieldName + "\" must name a " + fieldName);
        }
        if (dir.empty()) Must("a table with a \"dir\"");
        return ConditionText(when) + dir;
    }

    // "license": a path, or a table of paths by language
    // ({ en = "LICENSE.txt", de = "LIZENZ.txt" }), each language once.
    void SetLicense(TPackageCommand& command) const
    {
        const std::string shape = "a path, or a table of paths by language ({ en = \"LICENSE.txt\" })";
        if (node_.is_string()) {
            command.License = Path();
            return;
        }
        const toml::table* table = node_.as_table();
        if (table == nullptr || table->empty()) Must(shape);
        // The table iterates by language; faults and the order follow the lines.
        std::vector<std::pair<std::string, const toml::node*>> fields;
        for (const auto& [key, field] : *table) fields.emplace_back(std::string(key.str()), &field);
        std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
            const toml::source_position x = a.second->source().begin, y = b.second->source().begin;
            return x.line != y.line ? x.line < y.line : x.column < y.column;
        });
        command.Licenses.clear();
        for (const auto& [language, field] : fields) {
            const std::string at = "\"" + key_ + "\": \"" + language + "\"";
            if (!IsLanguageCode(language)) Fail(*field, at + " is not a language code (such as en, de or pt-BR)");
            if (!field->is_string() || field->as_string()->get().empty())
                Fail(*field, at + " must be a path, not empty");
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
                    if (!IsOptionName(option.Name))
                        Fail(field, at + ": \"" + option.Name +
                                        "\" is not a name (letters, digits, '_' and '-', 1 to " +
                                        std::to_string(kOptionNameMaxSize) + ")");
                } else if (fieldName == "description") {
                    option.Descriptions = LocalTexts(field, at);
                } else if (fieldName == "default") {
                    if (!field.is_boolean()) Fail(field, at + " must be true or false");
                    option.Default = field.as_boolean()->get();
                } else if (!SetComponentField(option, fieldName, field, at)) {
                    Fail(field, "unknown key \"" + fieldName + "\" in \"" + key_ + "\"");
                }
            }
            if (option.Name.empty()) Fail(item, "\"" + key_ + "\": a " + what + " needs a name");
            for (const TSpec& earlier : specs) {
                if (SameTextAscii(earlier.Name, option.Name))
                    Fail(item, "\"" + key_ + "\": the " + what + " name \"" + option.Name + "\" is given twice");
            }
            specs.push_back(option);
        }
        return specs;
    }

private:
    // A description: a string, or a table of strings by language.
    std::vector<TLocalText> LocalTexts(const toml::node& field, const std::string& at) const
    {
        if (field.is_string()) return {{"", field.as_string()->get()}};
        const toml::table* table = field.as_table();
        if (table == nullptr) Fail(field, at + " must be a string or a table by language ({ en = \"...\" })");
        std::vector<TLocalText> texts;
        for (const auto& [language, text] : *table) {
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
            const toml::source_position x = table[a.Language].node()->source().begin;
            const toml::source_position y = table[b.Language].node()->source().begin;
            return x.line != y.line ? x.line < y.line : x.column < y.column;
        });
    }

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
        if (fieldName != "files") return false;
        const toml::array* files = field.as_array();
        if (files == nullptr) Fail(field, at + " must be an array of paths of the payload");
        for (const toml::node& file : *files) {
            if (!file.is_string() || file.as_string()->get().empty())
                Fail(file, at + " must be an array of paths of the payload");
            option.Entries.push_back(file.as_string()->get());
        }
        return true;
    }

private:
    const std::string& file_;
    const fs::path& baseDir_;
    std::string key_;
    const toml::node& node_;
};

using TSetField = void (*)(const TConfigValue& value, TPackageCommand& command);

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
         c.Level = static_cast<int32_t>(v.Integer(kMinCompressLevel, kMaxCompressLevel));
     }},
    {"solid-block", [](const TConfigValue& v, TPackageCommand& c) { c.SolidBlock = v.Integer(4096, kMaxSolidBlock); }},
    {"dictionary",
     [](const TConfigValue& v, TPackageCommand& c) {
         c.Dictionary = static_cast<uint32_t>(v.Integer(4096, kSolidMaxDictionary));
     }},
    {"jobs", [](const TConfigValue& v, TPackageCommand& c) { c.Jobs = static_cast<int>(v.Integer(1, kMaxJobs)); }},
    {"sign-command",
     [](const TConfigValue& v, TPackageCommand& c) {
         c.SignCommand = v.Text();
         if (c.SignCommand->find(kSignCommandFile) == std::string::npos)
             v.Must("a command holding " + std::string(kSignCommandFile) + " for the file to sign");
     }},
    {"launcher", [](const TConfigValue& v, TPackageCommand& c) { c.Launcher = v.Path(); }},
    {"installer", [](const TConfigValue& v, TPackageCommand& c) { c.Installer = v.Path(); }},
    {"directory", [](const TConfigValue& v, TPackageCommand& c) { c.Directory = v.Path(); }},
    {"files", [](const TConfigValue& v, TPackageCommand& c) { c.Paths = v.Texts(); }},
    {"components", [](const TConfigValue& v, TPackageCommand& c) { c.Components = v.Choices<TComponentSpec>(true); }},
    {"tasks", [](const TConfigValue& v, TPackageCommand& c) { c.Tasks = v.Choices<TTaskSpec>(false); }},
};

}  // namespace

TPackageConfigKeys ReadPackageConfig(const std::string& file, TPackageCommand& command)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(PathFromText(file));
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    toml::table table;
    try {
        table = toml::parse(text, file);
    } catch (const toml::parse_error& error) {
        throw EPackageConfigError(file + ":" + std::to_string(error.source().begin.line) + ": " +
                                  std::string(error.description()));
    }
    const fs::path baseDir = PathFromText(file).parent_path();

    // The table iterates by name; faults are reported in the order of the lines.
    std::vector<std::pair<std::string, const toml::node*>> entries;
    for (const auto& [key, node] : table) entries.emplace_back(std::string(key.str()), &node);
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.second->source().begin.line < b.second->source().begin.line;
    });

    TPackageConfigKeys keys;
    const toml::node* arch = nullptr;
    for (const auto& [key, node] : entries) {
        const auto known = std::find_if(std::begin(kConfigKeys), std::end(kConfigKeys),
                                        [&](const TConfigKey& entry) { return key == entry.Name; });
        const TConfigValue value(file, baseDir, key, *node);
        if (known == std::end(kConfigKeys)) {
            std::vector<std::string> names;
            for (const TConfigKey& entry : kConfigKeys) names.emplace_back(entry.Name);
            const std::optional<std::string> meant = ClosestName(key, names);
            value.Fail(*node, "unknown key \"" + key + "\"" + (meant ? "; did you mean \"" + *meant + "\"?" : ""));
        }
        known->Set(value, command);
        keys.insert(key);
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
    if (!configOption.empty()) return configOption;
    std::error_code ignored;
    if (!noConfig && fs::is_regular_file(SystemPath(PathFromText(kPackageConfigName)), ignored))
        return kPackageConfigName;
    return {};
}

std::optional<std::string> ClosestName(const std::string& text, const std::vector<std::string>& names)
{
    // The optimal string alignment distance, row by row; letters compared
    // with a-z folded, as "--License" is the same slip as "--licence".
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto distance = [&](const std::string& a, const std::string& b) {
        std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
        for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
        for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
        for (size_t i = 1; i <= a.size(); ++i) {
            for (size_t j = 1; j <= b.size(); ++j) {
                const size_t cost = fold(a[i - 1]) == fold(b[j - 1]) ? 0 : 1;
                d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
                if (i > 1 && j > 1 && fold(a[i - 1]) == fold(b[j - 2]) && fold(a[i - 2]) == fold(b[j - 1]))
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
        return d[a.size()][b.size()];
    };
    const size_t nearEnough = std::clamp<size_t>(text.size() / 3, 1, 3);
    std::optional<std::string> best;
    size_t bestDistance = nearEnough + 1;
    for (const std::string& name : names) {
        const size_t d = distance(text, name);
        if (d < bestDistance) {
            best = name;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace zki
