#include "programs/installer/steps/RegistryStep.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace zki {

namespace {

constexpr const char* kDefaultValueShown = "(default)";

int KeyDepth(const std::string& key) { return static_cast<int>(std::count(key.begin(), key.end(), '\\')); }

// A dword or qword as the package gives it: decimal, or hex after 0x.
uint64_t NumberOf(const TRegistrySpec& spec, const std::string& where)
{
    const std::string& text = spec.Value;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos)
        throw ERegistryValueError(where + ": \"" + text + "\" is not a number (decimal, or hex after 0x)");
    errno = 0;
    const unsigned long long number = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    const bool fits = errno != ERANGE && (spec.Type == TRegistryType::Qword || number <= 0xFFFFFFFFULL);
    if (!fits)
        throw ERegistryValueError(where + ": " + text + " does not fit in a " +
                                  (spec.Type == TRegistryType::Dword ? "dword (32 bits)" : "qword (64 bits)"));
    return number;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Binary data as hex digit pairs, spaces between pairs allowed.
std::vector<uint8_t> BytesOf(const std::string& text, const std::string& where)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        const int high = HexDigit(text[i]);
        const int low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (high < 0 || low < 0)
            throw ERegistryValueError(where + ": \"" + text + "\" is not binary data (pairs of hex digits)");
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        i += 2;
    }
    return bytes;
}

}  // namespace

std::string ValueText(const TRecordedValue& value)
{
    return KeyText({value.Hive, value.View, value.Key}) + "\\" + (value.Name.empty() ? kDefaultValueShown : value.Name);
}

std::string KeyText(const TRecordedKey& key)
{
    std::string text = key.Hive == TRegistryHive::LocalMachine ? "HKLM\\" : "HKCU\\";
    text += key.Key;
    if (key.View == TRegistryView::Bits32) text += " (32-bit view)";
    if (key.View == TRegistryView::Bits64) text += " (64-bit view)";
    return text;
}

TRegistryHive HiveFor(TRegistryRoot root, TPrivileges privileges)
{
    switch (root) {
    case TRegistryRoot::CurrentUser: return TRegistryHive::CurrentUser;
    case TRegistryRoot::LocalMachine: return TRegistryHive::LocalMachine;
    default: return privileges == TPrivileges::Admin ? TRegistryHive::LocalMachine : TRegistryHive::CurrentUser;
    }
}

TRegistryWrite RegistryWriteOf(const TRegistrySpec& spec, TPrivileges privileges, const TPlaceholders& placeholders)
{
    TRegistryWrite write;
    write.Where.Hive = HiveFor(spec.Root, privileges);
    write.Where.View = spec.View;
    write.Where.Key = spec.Key;
    write.Where.Name = spec.Name;
    write.Keep = spec.KeepOnUninstall;
    const std::string where = ValueText(write.Where);
    write.Data.Type = spec.Type;
    switch (spec.Type) {
    case TRegistryType::String:
        write.Data.Text = ExpandPlaceholders(spec.Value, placeholders, TVariables::Expand);
        break;
    case TRegistryType::Expand: write.Data.Text = ExpandPlaceholders(spec.Value, placeholders, TVariables::Keep); break;
    case TRegistryType::Multi:
        for (const std::string& text : spec.Strings)
            write.Data.Strings.push_back(ExpandPlaceholders(text, placeholders, TVariables::Expand));
        break;
    case TRegistryType::Dword:
    case TRegistryType::Qword: write.Data.Number = NumberOf(spec, where); break;
    case TRegistryType::Binary: write.Data.Bytes = BytesOf(spec.Value, where); break;
    }
    return write;
}

std::vector<std::string> MissingKeys(TInstallerCalls& calls, TRegistryHive hive, TRegistryView view,
                                     const std::string& key)
{
    std::vector<std::string> missing;
    for (std::string up = key; !up.empty();) {
        if (calls.RegistryKeyExists(hive, view, up)) break;
        missing.insert(missing.begin(), up);
        const size_t cut = up.rfind('\\');
        up = cut == std::string::npos ? std::string() : up.substr(0, cut);
    }
    return missing;
}

void TRegistryStep::Do()
{
    const TRecordedValue& where = write_.Where;
    made_ = MissingKeys(calls_, where.Hive, where.View, where.Key);
    before_ = calls_.ReadRegistryValue(where.Hive, where.View, where.Key, where.Name);
    try {
        calls_.SetRegistryValue(where.Hive, where.View, where.Key, where.Name, write_.Data);
    } catch (...) {
        // The keys may have come to be before the value failed.
        RemoveMadeKeys();
        throw;
    }
}

void TRegistryStep::Undo()
{
    const TRecordedValue& where = write_.Where;
    if (before_) {
        calls_.SetRegistryValue(where.Hive, where.View, where.Key, where.Name, *before_);
    } else {
        calls_.DeleteRegistryValueIn(where.Hive, where.View, where.Key, where.Name);
    }
    RemoveMadeKeys();
}

void TRegistryStep::RemoveMadeKeys()
{
    for (auto key = made_.rbegin(); key != made_.rend(); ++key)
        calls_.DeleteEmptyRegistryKey(write_.Where.Hive, write_.Where.View, *key);
}

bool RemoveRecordedValue(TInstallerCalls& calls, const TRecordedValue& value)
{
    const std::optional<TRegistryData> now = calls.ReadRegistryValue(value.Hive, value.View, value.Key, value.Name);
    if (!now) return false;
    if (value.Rule == TRemovalRule::IfUnchanged) {
        const bool text = now->Type == TRegistryType::String || now->Type == TRegistryType::Expand;
        if (!text || !SameRegistryName(now->Text, value.Text)) return false;
    }
    if (!calls.DeleteRegistryValueIn(value.Hive, value.View, value.Key, value.Name))
        throw ERegistryError("Cannot delete the registry value " + ValueText(value));
    return true;
}

std::vector<TRecordedKey> RemoveEmptyKeys(TInstallerCalls& calls, std::vector<TRecordedKey> keys)
{
    std::stable_sort(keys.begin(), keys.end(),
                     [](const TRecordedKey& a, const TRecordedKey& b) { return KeyDepth(a.Key) > KeyDepth(b.Key); });
    std::vector<TRecordedKey> removed;
    for (const TRecordedKey& key : keys) {
        if (calls.DeleteEmptyRegistryKey(key.Hive, key.View, key.Key)) removed.push_back(key);
    }
    return removed;
}

}  // namespace zki
