/*
 * Expands a manifest's target-directory text by the Windows or POSIX rules, chosen when the
 * program is built, and gives the default targets that go through that expansion later. Each
 * expander walks the text one character at a time, copies plain characters, and sends every
 * variable name to the caller's lookup. An unset variable or a malformed reference throws
 * ETargetPathError quoting the whole text, so a bad target stops the install.
 */
#include "programs/installer/TargetPath.h"

#include <cctype>

namespace zki {

namespace {

// Returns the variable's value. When the lookup has none, it throws with both the variable's name
// and the full target text.
std::string Lookup(const TEnvironmentLookup& lookup, const std::string& name, const std::string& text)
{
    const std::optional<std::string> value = lookup(name);
    if (!value) throw ETargetPathError("target directory \"" + text + "\": the variable " + name + " is not set");
    return *value;
}

// The cast to unsigned char keeps std::isalnum defined for bytes above 127, which would otherwise
// be negative chars.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

std::string ExpandWindowsTarget(const std::string& text, const TEnvironmentLookup& lookup)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // For "%APPDATA%\\x", i is 0 and close is 8, so the name is "APPDATA".
        const size_t close = text.find('%', i + 1);
        if (close == std::string::npos) throw ETargetPathError("target directory \"" + text + "\": unmatched %");
        // Two adjacent percent signs ("%%") give one literal percent sign, and no lookup is made.
        if (close == i + 1) {
            out += '%';
        } else {
            out += Lookup(lookup, text.substr(i + 1, close - i - 1), text);
        }
        // This skips past the closing percent sign, and the loop's ++i moves to the character
        // after it.
        i = close;
    }
    return out;
}

std::string ExpandPosixTarget(const std::string& text, const TEnvironmentLookup& lookup)
{
    std::string out;
    size_t i = 0;
    // A tilde counts only as the first character and only when alone or followed by '/'. With
    // HOME=/home/u, "~/app" becomes "/home/u/app", while "~user" is copied as it stands.
    if (!text.empty() && text[0] == '~' && (text.size() == 1 || text[1] == '/')) {
        out = Lookup(lookup, "HOME", text);
        i = 1;
    }
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // Only "\$" is an escape. Any other backslash is copied unchanged.
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '$') {
            out += '$';
            ++i;
        } else if (c != '$') {
            out += c;
        } else if (i + 1 < text.size() && text[i + 1] == '{') {
            // "${NAME}" may be followed directly by name characters: "${A}b" looks up A and then
            // copies b.
            const size_t close = text.find('}', i + 2);
            if (close == std::string::npos) throw ETargetPathError("target directory \"" + text + "\": unmatched ${");
            out += Lookup(lookup, text.substr(i + 2, close - i - 2), text);
            i = close;
        } else {
            // The bare form takes the longest run of letters, digits and underscores. In
            // "$HOME/app" the name ends at '/', and i = end - 1 lets the loop's ++i land on that
            // '/'.
            size_t end = i + 1;
            while (end < text.size() && IsNameChar(text[end])) ++end;
            // A '$' at the end of the text, or one followed by anything that is not a name
            // character or '{', is rejected.
            if (end == i + 1) throw ETargetPathError("target directory \"" + text + "\": a lone $");
            out += Lookup(lookup, text.substr(i + 1, end - i - 1), text);
            i = end - 1;
        }
    }
    return out;
}

std::string ExpandTarget(const std::string& text, const TEnvironmentLookup& lookup)
{
#ifdef _WIN32
    return ExpandWindowsTarget(text, lookup);
#else
    return ExpandPosixTarget(text, lookup);
#endif
}

std::string DefaultTarget(const std::string& packageName)
{
#ifdef _WIN32
    return "%ProgramFiles%\\" + packageName;
#else
    return "~/" + packageName;
#endif
}

std::string DefaultUserTarget(const std::string& packageName)
{
#ifdef _WIN32
    return "%LOCALAPPDATA%\\Programs\\" + packageName;
#else
    return "~/.local/opt/" + packageName;
#endif
}

}  // namespace zki
