// Each line is a kind and its fields; a field is escaped so that no value
// or key name (which may hold any character) can split or end a line.
#include "programs/installer/steps/SystemRecord.h"

#include "platform/Strings.h"

namespace zki {

namespace {

// Fields are split on this character before they are unescaped, which is why Escaped must hide
// every literal one.
constexpr char kSeparator = '|';
constexpr const char* kValueKind = "value=";
constexpr const char* kKeyKind = "key=";
constexpr const char* kEnvironmentKind = "environment=";

// '%' is escaped too, so a field that really holds "%7C" is written "%257C" and reads back
// unchanged instead of turning into '|'.
std::string Escaped(const std::string& field)
{
    std::string out;
    for (const char c : field) {
        switch (c) {
        case '|': out += "%7C"; break;
        case '%': out += "%25"; break;
        case '\n': out += "%0A"; break;
        case '\r': out += "%0D"; break;
        default: out += c;
        }
    }
    return out;
}

// A field back from its escaped form; false when an escape does not read.
bool Unescaped(const std::string& field, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        // Near the end substr gives fewer than two characters, which match no code, so a trailing
        // "%" or "%7" fails the read.
        const std::string code = field.substr(i + 1, 2);
        if (code == "7C")
            out += '|';
        else if (code == "25")
            out += '%';
        else if (code == "0A")
            out += '\n';
        else if (code == "0D")
            out += '\r';
        else
            return false;
        // Skips the two code characters; the loop's ++i then skips past them.
        i += 2;
    }
    return true;
}

std::string Join(const std::vector<std::string>& fields)
{
    std::string line;
    // Every field but the first is preceded by a separator, so {"a", ""} gives "a|" and an empty
    // field still counts as a field.
    for (size_t i = 0; i < fields.size(); ++i) line += (i ? std::string(1, kSeparator) : "") + Escaped(fields[i]);
    return line;
}

// Any hive but LocalMachine is written as HKCU, as KeyText shows it.
const char* HiveText(TRegistryHive hive) { return hive == TRegistryHive::LocalMachine ? "HKLM" : "HKCU"; }

const char* ViewText(TRegistryView view)
{
    switch (view) {
    case TRegistryView::Bits32: return "32";
    case TRegistryView::Bits64: return "64";
    // Native, and any other view, is written as native.
    default: return "native";
    }
}

const char* ModeText(TEnvironmentMode mode)
{
    switch (mode) {
    case TEnvironmentMode::Append: return "append";
    case TEnvironmentMode::Prepend: return "prepend";
    // Set, and any other mode, is written as set.
    default: return "set";
    }
}

bool ReadHive(const std::string& text, TRegistryHive& hive)
{
    if (text == "HKCU")
        hive = TRegistryHive::CurrentUser;
    else if (text == "HKLM")
        hive = TRegistryHive::LocalMachine;
    else
        return false;
    return true;
}

bool ReadView(const std::string& text, TRegistryView& view)
{
    if (text == "native")
        view = TRegistryView::Native;
    else if (text == "32")
        view = TRegistryView::Bits32;
    else if (text == "64")
        view = TRegistryView::Bits64;
    else
        return false;
    return true;
}

bool ReadMode(const std::string& text, TEnvironmentMode& mode)
{
    if (text == "set")
        mode = TEnvironmentMode::Set;
    else if (text == "append")
        mode = TEnvironmentMode::Append;
    else if (text == "prepend")
        mode = TEnvironmentMode::Prepend;
    else
        return false;
    return true;
}

// The fields of rest (what follows the kind); false when one does not read.
bool Split(const std::string& rest, std::vector<std::string>& fields)
{
    // A successful split yields at least one field: an empty rest gives one empty field, and "a|"
    // gives two.
    fields.clear();
    size_t start = 0;
    for (;;) {
        const size_t end = rest.find(kSeparator, start);
        std::string field;
        // Each raw piece is unescaped on its own, and one bad escape fails the whole line.
        if (!Unescaped(rest.substr(start, end == std::string::npos ? std::string::npos : end - start), field))
            return false;
        fields.push_back(field);
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

bool ReadLine(const std::string& line, TSystemRecord& record)
{
    std::vector<std::string> f;
    // rfind at position 0 tests only whether the line starts with the kind.
    if (line.rfind(kValueKind, 0) == 0) {
        TRecordedValue value;
        // The line needs exactly 7 fields, a known hive and view, and a non-empty key; NAME may be
        // empty, which stands for the key's default value.
        if (!Split(line.substr(std::string(kValueKind).size()), f) || f.size() != 7 || !ReadHive(f[0], value.Hive) ||
            !ReadView(f[1], value.View) || f[2].empty())
            return false;
        value.Key = f[2];
        value.Name = f[3];
        if (f[4] == "delete")
            value.Rule = TRemovalRule::Delete;
        else if (f[4] == "if-unchanged")
            value.Rule = TRemovalRule::IfUnchanged;
        else
            return false;
        value.Text = f[5];
        // Any KIND other than registry or shell fails the line rather than taking a default.
        if (f[6] != "registry" && f[6] != "shell") return false;
        value.Shell = f[6] == "shell";
        record.Values.push_back(value);
        return true;
    }
    if (line.rfind(kKeyKind, 0) == 0) {
        TRecordedKey key;
        // The line needs exactly 3 fields, a known hive and view, and a non-empty key.
        if (!Split(line.substr(std::string(kKeyKind).size()), f) || f.size() != 3 || !ReadHive(f[0], key.Hive) ||
            !ReadView(f[1], key.View) || f[2].empty())
            return false;
        key.Key = f[2];
        record.Keys.push_back(key);
        return true;
    }
    if (line.rfind(kEnvironmentKind, 0) == 0) {
        TRecordedEnvironment variable;
        // The line needs exactly 5 fields. NAME must be non-empty and VALUE may be empty; CREATED
        // must be yes or no.
        if (!Split(line.substr(std::string(kEnvironmentKind).size()), f) || f.size() != 5 ||
            !ReadHive(f[0], variable.Hive) || f[1].empty() || !ReadMode(f[2], variable.Mode) ||
            (f[4] != "yes" && f[4] != "no"))
            return false;
        variable.Name = f[1];
        variable.Value = f[3];
        variable.Created = f[4] == "yes";
        record.Environment.push_back(variable);
        return true;
    }
    // A line of no known kind fails, and ParseSystemRecord rejects it.
    return false;
}

}  // namespace

bool SameRegistryName(const std::string& a, const std::string& b) { return SameTextAscii(a, b); }

bool SameValue(const TRecordedValue& a, const TRecordedValue& b)
{
    // Rule, Text and Shell are not compared, so two entries for one value with different rules
    // count as the same value.
    return a.Hive == b.Hive && a.View == b.View && SameRegistryName(a.Key, b.Key) && SameRegistryName(a.Name, b.Name);
}

bool SameKey(const TRecordedKey& a, const TRecordedKey& b)
{
    return a.Hive == b.Hive && a.View == b.View && SameRegistryName(a.Key, b.Key);
}

std::string FormatSystemRecord(const TSystemRecord& record)
{
    // The header starts with ';', which ParseSystemRecord skips as a comment.
    std::string text = "; what the install made in the registry\n";
    for (const TRecordedValue& v : record.Values) {
        text +=
            kValueKind +
            Join({HiveText(v.Hive), ViewText(v.View), v.Key, v.Name,
                  v.Rule == TRemovalRule::Delete ? "delete" : "if-unchanged", v.Text, v.Shell ? "shell" : "registry"}) +
            "\n";
    }
    for (const TRecordedKey& k : record.Keys)
        text += kKeyKind + Join({HiveText(k.Hive), ViewText(k.View), k.Key}) + "\n";
    for (const TRecordedEnvironment& e : record.Environment) {
        text += kEnvironmentKind +
                Join({HiveText(e.Hive), e.Name, ModeText(e.Mode), e.Value, e.Created ? "yes" : "no"}) + "\n";
    }
    return text;
}

TSystemRecord ParseSystemRecord(const std::string& text, const std::string& file)
{
    TSystemRecord record;
    int number = 0;
    for (const std::string& line : TextLines(text)) {
        // Every line is counted, skipped ones included, so an error gives the line number as it
        // stands in the file.
        ++number;
        // Blank lines and ';' lines are skipped. The other lines may come in any order, since each
        // is routed by its prefix.
        if (line.empty() || line[0] == ';') continue;
        if (!ReadLine(line, record))
            throw ESystemRecordError(file + ": line " + std::to_string(number) + " does not read: " + line);
    }
    return record;
}

}  // namespace zki
