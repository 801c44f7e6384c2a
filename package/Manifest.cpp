#include "package/Manifest.h"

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

}  // namespace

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
    const size_t equals = text.find('=');
    if (equals == std::string::npos) throw EInvalidManifest("shortcut \"" + text + "\" is not NAME=FILE");
    TShortcutSpec shortcut;
    shortcut.Name = Trimmed(text.substr(0, equals));
    std::string rest = text.substr(equals + 1);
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
    return shortcut.Name + "=" + shortcut.File + (shortcut.Arguments.empty() ? "" : "|" + shortcut.Arguments);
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

const char* PrivilegesText(TPrivileges privileges) { return privileges == TPrivileges::Admin ? "admin" : "user"; }

TPrivileges ParsePrivileges(const std::string& text)
{
    const std::string value = Trimmed(text);
    if (SameTextAscii(value, "admin")) return TPrivileges::Admin;
    if (SameTextAscii(value, "user")) return TPrivileges::User;
    throw EInvalidManifest("privileges \"" + value + "\" are neither user nor admin");
}

std::string FormatManifest(const TManifest& manifest)
{
    CheckValue("Name", manifest.Name);
    CheckValue("Id", manifest.Id);
    CheckValue("Target", manifest.Target);
    CheckValue("DisplayVersion", manifest.DisplayVersion);
    CheckValue("Publisher", manifest.Publisher);
    std::string text = "; zki package manifest\r\n[Package]\r\nVersion=" + std::to_string(kManifestVersion) +
                       "\r\nName=" + manifest.Name + (manifest.Id.empty() ? "" : "\r\nId=" + manifest.Id) +
                       "\r\nTarget=" + manifest.Target + "\r\nPrivileges=" + PrivilegesText(manifest.Privileges) +
                       "\r\n";
    if (!manifest.DisplayVersion.empty()) text += "DisplayVersion=" + manifest.DisplayVersion + "\r\n";
    if (!manifest.Publisher.empty()) text += "Publisher=" + manifest.Publisher + "\r\n";
    if (!manifest.License.empty()) {
        CheckValue("License", manifest.License);
        text += "License=" + manifest.License + "\r\n";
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
        text += "AddToPath=" + manifest.PathEntry + "\r\n";
    }
    if (!manifest.Run.empty()) {
        CheckPackagePath(manifest.Run, "Run");
        text += "Run=" + manifest.Run + "\r\n";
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
        } else if (SameTextAscii(key, "DisplayVersion")) {
            manifest.DisplayVersion = value;
        } else if (SameTextAscii(key, "Publisher")) {
            manifest.Publisher = value;
        } else if (SameTextAscii(key, "License")) {
            manifest.License = value;
        } else if (SameTextAscii(key, "Shortcut")) {
            manifest.Shortcuts.push_back(ParseShortcut(value));
        } else if (SameTextAscii(key, "DesktopShortcut")) {
            manifest.DesktopShortcuts.push_back(ParseShortcut(value));
        } else if (SameTextAscii(key, "AddToPath")) {
            CheckPackagePath(value, "AddToPath");
            manifest.PathEntry = value;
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
    if (!privilegesGiven) manifest.Privileges = DefaultPrivileges(manifest.Target);
    return manifest;
}

}  // namespace zki
