// Typed registry values on Win32. A value is read as its type and raw bytes
// first (bounded, retried when it grows between asking its size and
// reading it), then decoded by its type; a value is written by encoding
// TRegistryData into the bytes the type stores. Texts cross as UTF-16: a
// string ends at its first zero, a multi-string is its strings each ended
// by a zero and one more zero after the last. Numbers are stored little-
// endian, as Windows keeps REG_DWORD and REG_QWORD.
#include "platform/win32/RegistryWin32.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Unicode.h"
#include "platform/win32/Handles.h"
#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"

namespace zki {

namespace {

// The largest value read: far beyond what a program keeps in the registry,
// yet a bound on the memory that a damaged value can take.
constexpr DWORD kMaxRegistryValueBytes = 4u << 20;

// How often a value that keeps growing while it is read is asked again.
constexpr int kMaxReadAttempts = 8;

bool IsMissing(LONG status) { return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

REGSAM ViewFlag(TRegistryView view)
{
    switch (view) {
    case TRegistryView::Bits32: return KEY_WOW64_32KEY;
    case TRegistryView::Bits64: return KEY_WOW64_64KEY;
    case TRegistryView::Native: break;
    }
    return 0;
}

std::string ViewName(TRegistryView view)
{
    switch (view) {
    case TRegistryView::Bits32: return " (32-bit view)";
    case TRegistryView::Bits64: return " (64-bit view)";
    case TRegistryView::Native: break;
    }
    return "";
}

std::string KeyName(TRegistryHive hive, TRegistryView view, const std::string& keyPath)
{
    return RegistryHiveName(hive) + keyPath + ViewName(view);
}

// "the value Name under the registry key HKCU\Key", for messages.
std::string ValueWhere(TRegistryHive hive, TRegistryView view, const std::string& keyPath, const std::string& valueName)
{
    const std::string value = valueName.empty() ? "the default value" : "the value " + valueName;
    return value + " under the registry key " + KeyName(hive, view, keyPath);
}

std::string Reason(LONG status) { return SystemReason(static_cast<DWORD>(status)); }

// UTF-8 to UTF-16 for a key path or a value name; ERegistryError naming
// where when it is not valid UTF-8.
std::wstring WideName(const std::string& text, const std::string& where)
{
    try {
        return WideFromText(text);
    } catch (const EInvalidText&) {
        throw ERegistryError("Cannot use " + where + ": its name is not valid UTF-8");
    }
}

// A value's type and its bytes as stored.
struct TStoredValue {
    DWORD Type = REG_NONE;
    std::vector<uint8_t> Bytes;
};

// The stored value valueName under the open key; nothing when it is not
// there. Raises ERegistryError naming where.
std::optional<TStoredValue> QueryStoredValue(HKEY key, const std::wstring& valueName, const std::string& where)
{
    TStoredValue value;
    DWORD size = 0;
    LONG status = RegQueryValueExW(key, valueName.c_str(), nullptr, &value.Type, nullptr, &size);
    for (int attempt = 0; attempt < kMaxReadAttempts; ++attempt) {
        if (IsMissing(status)) return std::nullopt;
        if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA)
            throw ERegistryError("Cannot read " + where + ": " + Reason(status));
        if (size > kMaxRegistryValueBytes)
            throw ERegistryError("Cannot read " + where + ": it is larger than " +
                                 std::to_string(kMaxRegistryValueBytes >> 20) + " MiB");
        // One spare byte: a zero-length buffer would be a null pointer,
        // which asks for the size only.
        value.Bytes.assign(size + 1, 0);
        DWORD got = size;
        status = RegQueryValueExW(key, valueName.c_str(), nullptr, &value.Type, value.Bytes.data(), &got);
        if (status == ERROR_SUCCESS) {
            value.Bytes.resize(got);
            return value;
        }
        // It grew since its size was asked: got says how large it is now.
        if (status == ERROR_MORE_DATA) size = got;
    }
    throw ERegistryError("Cannot read " + where + ": it kept changing while it was read");
}

// The bytes as UTF-16 code units (an odd last byte, which no text has, is
// left out).
std::wstring WideUnits(const std::vector<uint8_t>& bytes)
{
    std::wstring units(bytes.size() / sizeof(wchar_t), L'\0');
    if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * sizeof(wchar_t));
    return units;
}

std::string TextOf(const std::wstring& units, const std::string& where)
{
    try {
        return TextFromWide(units);
    } catch (const EInvalidText&) {
        throw ERegistryError("Cannot read " + where + ": it is not valid UTF-16 text");
    }
}

uint64_t LittleEndianNumber(const std::vector<uint8_t>& bytes)
{
    uint64_t number = 0;
    for (size_t i = bytes.size(); i-- > 0;) number = (number << 8) | bytes[i];
    return number;
}

TRegistryData DecodeStoredValue(const TStoredValue& stored, const std::string& where)
{
    TRegistryData data;
    const auto number = [&](TRegistryType type, size_t width, const char* name) {
        if (stored.Bytes.size() != width)
            throw ERegistryError("Cannot read " + where + ": it is a " + name + " of " +
                                 std::to_string(stored.Bytes.size()) + " bytes, not " + std::to_string(width));
        data.Type = type;
        data.Number = LittleEndianNumber(stored.Bytes);
    };
    switch (stored.Type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        data.Type = stored.Type == REG_SZ ? TRegistryType::String : TRegistryType::Expand;
        std::wstring units = WideUnits(stored.Bytes);
        // The system reads a text up to its first zero, stored or not.
        units.resize(std::min(units.find(L'\0'), units.size()));
        data.Text = TextOf(units, where);
        return data;
    }
    case REG_MULTI_SZ: {
        data.Type = TRegistryType::Multi;
        const std::wstring units = WideUnits(stored.Bytes);
        // Strings each ended by a zero; an empty one (or the data's end)
        // ends the list.
        size_t start = 0;
        while (start < units.size()) {
            const size_t end = std::min(units.find(L'\0', start), units.size());
            if (end == start) break;
            data.Strings.push_back(TextOf(units.substr(start, end - start), where));
            start = end + 1;
        }
        return data;
    }
    case REG_DWORD: number(TRegistryType::Dword, sizeof(uint32_t), "REG_DWORD"); return data;
    case REG_QWORD: number(TRegistryType::Qword, sizeof(uint64_t), "REG_QWORD"); return data;
    case REG_BINARY:
        data.Type = TRegistryType::Binary;
        data.Bytes = stored.Bytes;
        return data;
    default: break;
    }
    throw ERegistryError("Cannot read " + where + ": its registry type " + std::to_string(stored.Type) +
                         " is none of string, expand, dword, qword, multi and binary");
}

// UTF-16 of one text of a value being written, refused when the registry
// would not give it back as written.
std::wstring WideValueText(const std::string& text, const std::string& where)
{
    if (text.find('\0') != std::string::npos)
        throw ERegistryError("Cannot set " + where + ": its text holds a zero character");
    try {
        return WideFromText(text);
    } catch (const EInvalidText&) {
        throw ERegistryError("Cannot set " + where + ": its text is not valid UTF-8");
    }
}

void AppendUnits(std::vector<uint8_t>& bytes, const std::wstring& units)
{
    const auto* first = reinterpret_cast<const uint8_t*>(units.c_str());
    // With its terminating zero.
    bytes.insert(bytes.end(), first, first + (units.size() + 1) * sizeof(wchar_t));
}

void AppendLittleEndian(std::vector<uint8_t>& bytes, uint64_t number, size_t width)
{
    for (size_t i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(number >> (8 * i)));
}

TStoredValue EncodeValue(const TRegistryData& data, const std::string& where)
{
    TStoredValue stored;
    switch (data.Type) {
    case TRegistryType::String:
    case TRegistryType::Expand:
        stored.Type = data.Type == TRegistryType::String ? REG_SZ : REG_EXPAND_SZ;
        AppendUnits(stored.Bytes, WideValueText(data.Text, where));
        break;
    case TRegistryType::Multi:
        stored.Type = REG_MULTI_SZ;
        for (const std::string& text : data.Strings) {
            if (text.empty())
                throw ERegistryError("Cannot set " + where +
                                     ": a multi-string value cannot hold an empty string (readers take it for the "
                                     "list's end)");
            AppendUnits(stored.Bytes, WideValueText(text, where));
        }
        AppendUnits(stored.Bytes, L"");  // the zero after the last string; alone, the empty list
        break;
    case TRegistryType::Dword:
        stored.Type = REG_DWORD;
        AppendLittleEndian(stored.Bytes, data.Number & 0xFFFFFFFFu, sizeof(uint32_t));
        break;
    case TRegistryType::Qword:
        stored.Type = REG_QWORD;
        AppendLittleEndian(stored.Bytes, data.Number, sizeof(uint64_t));
        break;
    case TRegistryType::Binary:
        stored.Type = REG_BINARY;
        stored.Bytes = data.Bytes;
        break;
    }
    return stored;
}

}  // namespace

HKEY RegistryRoot(TRegistryHive hive)
{
    return hive == TRegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::string RegistryHiveName(TRegistryHive hive) { return hive == TRegistryHive::LocalMachine ? "HKLM\\" : "HKCU\\"; }

std::optional<TRegistryData> ReadRegistryData(TRegistryHive hive, TRegistryView view, const std::string& keyPath,
                                              const std::string& valueName)
{
    const std::string where = ValueWhere(hive, view, keyPath, valueName);
    TRegistryKey key;
    const LONG status = RegOpenKeyExW(RegistryRoot(hive), WideName(keyPath, where).c_str(), 0,
                                      KEY_QUERY_VALUE | ViewFlag(view), key.Out());
    if (IsMissing(status)) return std::nullopt;
    if (status != ERROR_SUCCESS) throw ERegistryError("Cannot read " + where + ": " + Reason(status));
    const std::optional<TStoredValue> stored = QueryStoredValue(key.Get(), WideName(valueName, where), where);
    if (!stored) return std::nullopt;
    return DecodeStoredValue(*stored, where);
}

void WriteRegistryData(TRegistryHive hive, TRegistryView view, const std::string& keyPath, const std::string& valueName,
                       const TRegistryData& data)
{
    const std::string where = ValueWhere(hive, view, keyPath, valueName);
    // Encoded before anything is created: data that is refused leaves no key.
    const TStoredValue stored = EncodeValue(data, where);
    TRegistryKey key;
    LONG status = RegCreateKeyExW(RegistryRoot(hive), WideName(keyPath, where).c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | ViewFlag(view), nullptr, key.Out(), nullptr);
    if (status != ERROR_SUCCESS)
        throw ERegistryError("Cannot create the registry key " + KeyName(hive, view, keyPath) + ": " + Reason(status));
    status = RegSetValueExW(key.Get(), WideName(valueName, where).c_str(), 0, stored.Type, stored.Bytes.data(),
                            static_cast<DWORD>(stored.Bytes.size()));
    if (status != ERROR_SUCCESS) throw ERegistryError("Cannot set " + where + ": " + Reason(status));
}

bool RegistryKeyIsThere(TRegistryHive hive, TRegistryView view, const std::string& keyPath)
{
    std::wstring path;
    try {
        path = WideFromText(keyPath);
    } catch (const EInvalidText&) {
        return false;  // no key has a name that is not text
    }
    TRegistryKey key;
    const LONG status = RegOpenKeyExW(RegistryRoot(hive), path.c_str(), 0, KEY_QUERY_VALUE | ViewFlag(view), key.Out());
    return status == ERROR_SUCCESS || status == ERROR_ACCESS_DENIED;
}

bool DeleteRegistryValueOf(TRegistryHive hive, TRegistryView view, const std::string& keyPath,
                           const std::string& valueName)
{
    try {
        TRegistryKey key;
        if (RegOpenKeyExW(RegistryRoot(hive), WideFromText(keyPath).c_str(), 0, KEY_SET_VALUE | ViewFlag(view),
                          key.Out()) != ERROR_SUCCESS)
            return false;
        return RegDeleteValueW(key.Get(), WideFromText(valueName).c_str()) == ERROR_SUCCESS;
    } catch (const EInvalidText&) {
        return false;
    }
}

bool DeleteRegistryKeyIfEmpty(TRegistryHive hive, TRegistryView view, const std::string& keyPath)
{
    if (keyPath.empty()) return false;
    std::wstring path;
    try {
        path = WideFromText(keyPath);
    } catch (const EInvalidText&) {
        return false;
    }
    {
        TRegistryKey key;
        if (RegOpenKeyExW(RegistryRoot(hive), path.c_str(), 0, KEY_QUERY_VALUE | ViewFlag(view), key.Out()) !=
            ERROR_SUCCESS)
            return false;
        DWORD keys = 0;
        DWORD values = 0;
        if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr) != ERROR_SUCCESS ||
            keys != 0 || values != 0)
            return false;
    }
    // RegDeleteKeyExW refuses a key with subkeys but would take its values
    // with it: the question above keeps a key with values.
    return RegDeleteKeyExW(RegistryRoot(hive), path.c_str(), ViewFlag(view), 0) == ERROR_SUCCESS;
}

}  // namespace zki
