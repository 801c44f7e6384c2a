/*
 * Expands a text in one pass from left to right: each '{name}' becomes the value Placeholder picks
 * for it, and with TVariables::Expand each '%NAME%' becomes a value read through values.Lookup.
 * Every other character is copied as it is. Any problem raises EPlaceholderError quoting the whole
 * text, so the caller can show the user which value is wrong.
 */
#include "programs/installer/Placeholders.h"

namespace zki {

namespace {

std::string Variable(const TPlaceholders& values, const std::string& name, const std::string& text)
{
    // A TPlaceholders without a Lookup is treated as if every variable were unset, so the same "is
    // not set" error is raised.
    const std::optional<std::string> value = values.Lookup ? values.Lookup(name) : std::nullopt;
    if (!value) throw EPlaceholderError("\"" + text + "\": the variable " + name + " is not set");
    return *value;
}

std::string Placeholder(const TPlaceholders& values, const std::string& name, const std::string& text)
{
    if (name == "app") return values.App;
    // For example, a SystemRoot of C:\Windows gives C:\Windows\System32.
    if (name == "sys") return Variable(values, "SystemRoot", text) + "\\System32";
    if (name == "pf") return Variable(values, "ProgramFiles", text);
    if (name == "tmp") {
        if (values.Tmp.empty()) throw EPlaceholderError("\"" + text + "\": {tmp} has no folder here");
        return values.Tmp;
    }
    throw EPlaceholderError("\"" + text + "\": unknown placeholder {" + name +
                            "}; the placeholders are {app}, {sys}, "
                            "{pf} and {tmp}");
}

}  // namespace

std::string ExpandPlaceholders(const std::string& text, const TPlaceholders& values, TVariables variables)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only "{{" is an escape. A lone '}' is copied like any other character, and "}}" stays
        // "}}".
        if (c == '{') {
            if (i + 1 < text.size() && text[i + 1] == '{') {
                out += '{';
                ++i;
                continue;
            }
            // The name runs to the first '}' after the '{'. So "{a{b}" asks for the name "a{b" and
            // fails as unknown, and "{app}\bin" with App C:\X gives C:\X\bin.
            const size_t close = text.find('}', i + 1);
            if (close == std::string::npos) throw EPlaceholderError("\"" + text + "\": a '{' without its '}'");
            out += Placeholder(values, text.substr(i + 1, close - i - 1), text);
            i = close;
        } else if (c == '%' && variables == TVariables::Expand) {
            const size_t close = text.find('%', i + 1);
            if (close == std::string::npos) throw EPlaceholderError("\"" + text + "\": a '%' without its pair");
            // An empty name ("%%") gives one '%'. Otherwise "%TEMP%" becomes TEMP's value, and i
            // jumps to the closing '%' so that it is not read again.
            out += close == i + 1 ? std::string("%") : Variable(values, text.substr(i + 1, close - i - 1), text);
            i = close;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace zki
