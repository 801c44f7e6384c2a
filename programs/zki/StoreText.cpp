// YAML: a plain scalar is kept only when it is unambiguous on sight, which
// is what a reviewer of a manifest wants to read (PackageName: Hello); the
// rule is deliberately narrower than YAML's own, so that no reader's
// resolution of numbers ("1.2" as a float), booleans ("no", "on") or
// timestamps can change a string. Everything else is double-quoted, the
// one YAML style that can write every character.
#include "programs/zki/StoreText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace zki {

namespace {

// Words a YAML 1.1 reader resolves to a boolean or null in a plain scalar.
constexpr std::array<const char*, 9> kResolvedWords = {"y", "n", "yes", "no", "on", "off", "true", "false", "null"};

bool IsResolvedWord(const std::string& text)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::any_of(kResolvedWords.begin(), kResolvedWords.end(), [&](const char* word) { return lower == word; });
}

bool IsPlainCharacter(unsigned char c)
{
    return std::isalnum(c) || std::string_view(" ._/:+()=<>-,").find(char(c)) != std::string_view::npos;
}

bool PlainIsSafe(const std::string& text)
{
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '/')) return false;
    if (text.back() == ' ' || text.back() == ':') return false;
    if (text.find(": ") != std::string::npos || text.find(" #") != std::string::npos) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return IsPlainCharacter(static_cast<unsigned char>(c)); }))
        return false;
    return !IsResolvedWord(text);
}

std::string HexEscape(unsigned value, int digits, char kind)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string text = {'\\', kind};
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += hex[(value >> shift) & 15];
    return text;
}

}  // namespace

std::string YamlScalar(const std::string& text)
{
    if (PlainIsSafe(text)) return text;
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += char(c);
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            quoted += HexEscape(c, 2, 'x');
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            quoted += "\\N";  // U+0085, a line break to YAML
            ++i;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            quoted += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\L" : "\\P";  // U+2028, U+2029
            i += 2;
        } else {
            quoted += char(c);
        }
    }
    return quoted + "\"";
}

std::string XmlEscaped(const std::string& text, const std::string& field)
{
    std::string escaped;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default:
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                throw EStoreTextError(field + " holds a control character (" + HexEscape(c, 2, 'x').substr(1) +
                                      "), which XML cannot carry");
            escaped += ch;
        }
    }
    return escaped;
}

std::string PowerShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (size_t i = 0; i < text.size(); ++i) {
        const bool typographic = static_cast<unsigned char>(text[i]) == 0xE2 && i + 2 < text.size() &&
                                 static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                                 static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
                                 static_cast<unsigned char>(text[i + 2]) <= 0x9B;
        if (typographic) {
            // U+2018..U+201B end a single-quoted string as ' does: doubled, each stands for itself.
            const std::string mark = text.substr(i, 3);
            quoted += mark + mark;
            i += 2;
        } else {
            quoted += text[i];
            if (text[i] == '\'') quoted += '\'';
        }
    }
    return quoted + "'";
}

}  // namespace zki
