#include "package/Manifest.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Strings.h"

namespace zki {

namespace {

void CheckValue(const char* key, const std::string& value)
{
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw EInvalidManifest(std::string(key) + " must not contain a line break");
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// True when text is prefix itself or continues with a path separator.
bool IsUnder(const std::string& text, const std::string& prefix)
{
    return StartsWithFolded(text, prefix) &&
           (text.size() == prefix.size() || text[prefix.size()] == '\\' || text[prefix.size()] == '/');
}

// The parts of a path, split at either separator.
std::vector<std::string> PathParts(const std::string& path)
{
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
    const size_t bar = value.find('|');
    const std::string name = value.substr(0, bar);
    if (bar == std::string::npos || !IsOptionName(name))
        throw EInvalidManifest(std::string(key) + " \"" + value + "\" is not NAME|...");
    return {name, value.substr(bar + 1)};
}

// "LANGUAGE|TEXT" as a text.
TLocalText LocalTextOf(const std::string& rest, const char* key)
{
    const size_t bar = rest.find('|');
    if (bar == std::string::npos) throw EInvalidManifest(std::string(key) + " \"" + rest + "\" is not LANGUAGE|TEXT");
    return {rest.substr(0, bar), rest.substr(bar + 1)};
}

std::string JoinNames(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
    return text;
}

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
    CheckValue("LicenseFile", license.Language + license.Text);
    if (!IsLanguageCode(license.Language))
        throw EInvalidManifest("LicenseFile: \"" + license.Language + "\" is not a language code");
    CheckPackagePath(license.Text, "LicenseFile");
    for (const TLocalText& other : manifest.Licenses) {
        if (&other == &license) break;
        if (SameLanguage(other.Language, license.Language))
            throw EInvalidManifest("LicenseFile: the language " + license.Language + " is given twice");
    }
}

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

bool NamedIn(const std::vector<std::string>& names, const std::string& name)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameTextAscii(n, name); });
}

}  // namespace

std::string EntryKeyOf(std::string name)
{
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '/') c = '\\';
    }
    return name;
}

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
    while (at < words.size()) {
        const size_t space = words.find(' ', at);
        const std::string word = words.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? words.size() : space + 1;
        if (word.empty()) continue;
        const size_t colon = word.find(':');
        const std::string kind = word.substr(0, colon);
        std::string* field = colon == std::string::npos ? nullptr
                             : kind == "task"           ? &when.Task
                             : kind == "component"      ? &when.Component
                                                        : nullptr;
        if (field == nullptr || !field->empty() || !IsOptionName(word.substr(colon + 1)))
            throw EInvalidManifest(std::string(what) + ": \"" + word + "\" is not task:NAME or component:NAME");
        *field = word.substr(colon + 1);
    }
    return when;
}

std::string ConditionText(const TChoiceCondition& when)
{
    if (when.Empty()) return {};
    std::string words;
    if (!when.Task.empty()) words = "task:" + when.Task;
    if (!when.Component.empty()) words += (words.empty() ? "" : " ") + std::string("component:") + when.Component;
    return "<" + words + ">";
}

bool IsOptionName(const std::string& name)
{
    if (name.empty() || name.size() > kOptionNameMaxSize) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

bool IsLanguageCode(const std::string& code)
{
    if (code.empty() || code.size() > kLanguageCodeMaxSize) return false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    size_t part = 0;  // the letters of the current tag so far
    bool primary = true;
    for (const char c : code) {
        if (c == '-' || c == '_') {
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

std::string PickText(const std::vector<TLocalText>& texts, const std::string& language)
{
    const auto primaryOf = [](const std::string& code) { return code.substr(0, code.find_first_of("-_")); };
    if (!language.empty()) {
        for (const TLocalText& text : texts) {
            if (SameLanguage(text.Language, language)) return text.Text;
        }
        for (const TLocalText& text : texts) {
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

const TComponentSpec* FindComponent(const TManifest& manifest, const std::string& name)
{
    for (const TComponentSpec& component : manifest.Components) {
        if (SameTextAscii(component.Name, name)) return &component;
    }
    return nullptr;
}

const TTaskSpec* FindTask(const TManifest& manifest, const std::string& name)
{
    for (const TTaskSpec& task : manifest.Tasks) {
        if (SameTextAscii(task.Name, name)) return &task;
    }
    return nullptr;
}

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

TChoice ChoiceOf(const TManifest& manifest) { return manifest.Chosen ? *manifest.Chosen : DefaultChoice(manifest); }

bool IsChosen(const TManifest& manifest, const TChoiceCondition& when)
{
    if (when.Empty()) return true;
    const TChoice choice = ChoiceOf(manifest);
    return (when.Task.empty() || NamedIn(choice.Tasks, when.Task)) &&
           (when.Component.empty() || NamedIn(choice.Components, when.Component));
}

void CheckChoices(const TManifest& manifest)
{
    std::vector<std::string> entries;
    for (size_t i = 0; i < manifest.Components.size(); ++i) {
        const TComponentSpec& component = manifest.Components[i];
        if (!IsOptionName(component.Name))
            throw EInvalidManifest("the component name \"" + component.Name + "\" is not a name");
        if (FindComponent(manifest, component.Name) != &component)
            throw EInvalidManifest("the component " + component.Name + " is declared twice");
        for (const std::string& entry : component.Entries) entries.push_back(EntryKeyOf(entry));
    }
    std::sort(entries.begin(), entries.end());
    const auto twice = std::adjacent_find(entries.begin(), entries.end());
    if (twice != entries.end()) throw EInvalidManifest("the entry " + *twice + " belongs to two components");
    for (const TTaskSpec& task : manifest.Tasks) {
        if (!IsOptionName(task.Name)) throw EInvalidManifest("the task name \"" + task.Name + "\" is not a name");
        if (FindTask(manifest, task.Name) != &task)
            throw EInvalidManifest("the task " + task.Name + " is declared twice");
    }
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
}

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

std::string ShortcutText(const TShortcutSpec& shortcut)
{
    return ConditionText(shortcut.When) + shortcut.Name + "=" + shortcut.File +
           (shortcut.Arguments.empty() ? "" : "|" + shortcut.Arguments);
}

TPrivileges DefaultPrivileges(const std::string& target)
{
    if (Trimmed(target).empty()) return TPrivileges::Admin;
    for (const char* variable :
         {"%ProgramFiles%", "%ProgramFiles(x86)%", "%ProgramW6432%", "%SystemRoot%", "%windir%"}) {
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

const char* PrivilegesText(TPrivileges privileges)
{
    switch (privileges) {
    case TPrivileges::Admin: return "admin";
    case TPrivileges::Choose: return "choose";
    case TPrivileges::User: break;
    }
    return "user";
}

TPrivileges ParsePrivileges(const std::string& text)
{
    const std::string value = Trimmed(text);
    if (SameTextAscii(value, "admin")) return TPrivileges::Admin;
    if (SameTextAscii(value, "user")) return TPrivileges::User;
    if (SameTextAscii(value, "choose")) return TPrivileges::Choose;
    throw EInvalidManifest("privileges \"" + value + "\" are not user, admin or choose");
}

const char* ScopeText(TInstallScope scope) { return scope == TInstallScope::AllUsers ? "all" : "user"; }

TInstallScope ParseScope(const std::string& text)
{
    const std::string value = Trimmed(text);
    if (SameTextAscii(value, "all")) return TInstallScope::AllUsers;
    if (SameTextAscii(value, "user")) return TInstallScope::CurrentUser;
    throw EInvalidManifest("the scope \"" + value + "\" is neither user nor all");
}

std::string FormatManifest(const TManifest& manifest)
{
    CheckValue("Name", manifest.Name);
    CheckValue("Id", manifest.Id);
    CheckValue("Target", manifest.Target);
    CheckValue("DisplayVersion", manifest.DisplayVersion);
    CheckValue("Publisher", manifest.Publisher);
    CheckValue("UserTarget", manifest.UserTarget);
    CheckChoices(manifest);
    const bool choose = manifest.Privileges == TPrivileges::Choose;
    const int version = choose                 ? kManifestVersion
                        : HasChoices(manifest) ? kManifestVersionWithoutScope
                                               : kManifestVersionWithoutChoices;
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
    if (!manifest.License.empty()) {
        CheckValue("License", manifest.License);
        text += "License=" + manifest.License + "\r\n";
    }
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
        text += "AddToPath=" + ConditionText(manifest.PathWhen) + manifest.PathEntry + "\r\n";
    }
    if (!manifest.Run.empty()) {
        CheckPackagePath(manifest.Run, "Run");
        text += "Run=" + manifest.Run + "\r\n";
    }
    const auto descriptions = [&](const char* key, const std::string& name, const std::vector<TLocalText>& texts) {
        for (const TLocalText& description : texts) {
            CheckValue(key, description.Language + description.Text);
            if (description.Language.find('|') != std::string::npos)
                throw EInvalidManifest(std::string(key) + ": the language \"" + description.Language + "\" holds '|'");
            text += std::string(key) + "=" + name + "|" + description.Language + "|" + description.Text + "\r\n";
        }
    };
    for (const TComponentSpec& component : manifest.Components) {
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
    return text;
}

TManifest ParseManifest(const std::string& text)
{
    TManifest manifest;
    int version = 0;
    bool privilegesGiven = false;
    const std::vector<std::string> lines = TextLines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        const int lineNumber = static_cast<int>(n + 1);
        const std::string& line = lines[n];
        const std::string trimmed = Trimmed(line);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
        if (trimmed[0] == '[') {
            if (!SameTextAscii(trimmed, "[Package]"))
                throw EInvalidManifest("unknown section " + trimmed + " on line " + std::to_string(lineNumber));
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            throw EInvalidManifest("line " + std::to_string(lineNumber) + " is not Key=Value");
        const std::string key = Trimmed(line.substr(0, equals));
        const std::string value = line.substr(equals + 1);
        if (SameTextAscii(key, "Version")) {
            const std::string number = Trimmed(value);
            char* stop = nullptr;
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
        } else if (SameTextAscii(key, "License")) {
            manifest.License = value;
        } else if (SameTextAscii(key, "LicenseFile")) {
            manifest.Licenses.push_back(LocalTextOf(value, "LicenseFile"));
            CheckLicenseFile(manifest, manifest.Licenses.back());
        } else if (SameTextAscii(key, "Shortcut")) {
            manifest.Shortcuts.push_back(ParseShortcut(value));
        } else if (SameTextAscii(key, "DesktopShortcut")) {
            manifest.DesktopShortcuts.push_back(ParseShortcut(value));
        } else if (SameTextAscii(key, "AddToPath")) {
            std::string entry = value;
            manifest.PathWhen = TakeCondition(entry, "AddToPath");
            CheckPackagePath(entry, "AddToPath");
            manifest.PathEntry = entry;
        } else if (SameTextAscii(key, "Component")) {
            const auto [name, flag] = NameAndRest(value, "Component");
            TComponentSpec component;
            component.Name = name;
            component.Required = SameTextAscii(flag, "required");
            component.Default = !SameTextAscii(flag, "optional");
            if (!component.Required && !component.Default && !SameTextAscii(flag, "optional"))
                throw EInvalidManifest("Component " + name + ": \"" + flag + "\" is not required, default or optional");
            manifest.Components.push_back(component);
        } else if (SameTextAscii(key, "Task")) {
            const auto [name, flag] = NameAndRest(value, "Task");
            if (!SameTextAscii(flag, "default") && !SameTextAscii(flag, "optional"))
                throw EInvalidManifest("Task " + name + ": \"" + flag + "\" is not default or optional");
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
            TComponentSpec* component = named(manifest.Components);
            TTaskSpec* declared = named(manifest.Tasks);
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
        }
        // Other keys are left for later versions.
    }
    if (version == 0) throw EInvalidManifest("no Version line");
    // A reader that knows no LicenseFile would install without a licence.
    if (!manifest.Licenses.empty() && manifest.License.empty())
        throw EInvalidManifest("LicenseFile lines without a License line");
    if (!privilegesGiven) manifest.Privileges = DefaultPrivileges(manifest.Target);
    CheckChoices(manifest);
    return manifest;
}

}  // namespace zki
