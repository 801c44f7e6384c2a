/*
 * Turns a manifest's registry items into writes for this system and does each as an undoable step.
 * It also removes recorded values and empty keys on uninstall. RegistryWriteOf picks the hive with
 * HiveFor and expands the placeholders. TRegistryStep::Do notes the missing keys and the old value
 * before it writes, and Undo puts things back from those notes. RemoveRecordedValue and
 * RemoveEmptyKeys work from the record alone, with no step involved.
 */
#include "programs/installer/steps/RegistryStep.h"

#include <algorithm>

namespace zki {

namespace {

constexpr const char* kDefaultValueShown = "(default)";

// Depth is the count of backslashes: "Software\A\B" has depth 2.
int KeyDepth(const std::string& key) { return static_cast<int>(std::count(key.begin(), key.end(), '\\')); }

}  // namespace

std::string ValueText(const TRecordedValue& value)
{
    return KeyText({value.Hive, value.View, value.Key}) + "\\" + (value.Name.empty() ? kDefaultValueShown : value.Name);
}

std::string KeyText(const TRecordedKey& key)
{
    // Any hive other than LocalMachine is shown as HKCU, and the native view adds no suffix.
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
    // Any other root (HKA) follows the install's privileges: it is the machine's hive only for
    // Admin.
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
    // This is built before the data is parsed, so a number or hex error can name the value.
    const std::string where = ValueText(write.Where);
    write.Data.Type = spec.Type;
    switch (spec.Type) {
    case TRegistryType::String:
        write.Data.Text = ExpandPlaceholders(spec.Value, placeholders, TVariables::Expand);
        break;
    // Placeholders are still replaced, but %VAR% stays in the text for Windows to expand when the
    // value is read.
    case TRegistryType::Expand: write.Data.Text = ExpandPlaceholders(spec.Value, placeholders, TVariables::Keep); break;
    case TRegistryType::Multi:
        for (const std::string& text : spec.Strings)
            write.Data.Strings.push_back(ExpandPlaceholders(text, placeholders, TVariables::Expand));
        break;
    case TRegistryType::Dword:
    case TRegistryType::Qword: write.Data.Number = ParseRegistryNumber(spec.Value, spec.Type, where.c_str()); break;
    case TRegistryType::Binary: write.Data.Bytes = ParseRegistryBinary(spec.Value, where.c_str()); break;
    case TRegistryType::None: break;  // no data: the value's presence is what counts
    }
    return write;
}

std::vector<std::string> MissingKeys(TInstallerCalls& calls, TRegistryHive hive, TRegistryView view,
                                     const std::string& key)
{
    std::vector<std::string> missing;
    // Walks up from key and stops at the first key that exists, putting each missing one in front.
    // For "Software\A\B" with only "Software" there, the result is {"Software\A", "Software\A\B"}.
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
    // Both notes are taken before the write: once SetRegistryValue has made the keys and the
    // value, what was there before could no longer be told.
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
        // There was no value before, so the written one is deleted.
        calls_.DeleteRegistryValueIn(where.Hive, where.View, where.Key, where.Name);
    }
    RemoveMadeKeys();
}

void TRegistryStep::RemoveMadeKeys()
{
    // The outermost-first list is walked in reverse, so a child is asked to go before its parent,
    // and the parent can be empty by its turn.
    for (auto key = made_.rbegin(); key != made_.rend(); ++key)
        calls_.DeleteEmptyRegistryKey(write_.Where.Hive, write_.Where.View, *key);
}

bool RemoveRecordedValue(TInstallerCalls& calls, const TRecordedValue& value)
{
    const std::optional<TRegistryData> now = calls.ReadRegistryValue(value.Hive, value.View, value.Key, value.Name);
    if (!now) return false;
    // Under IfUnchanged only a String or Expand value can match, compared by SameRegistryName; a
    // value of any other type now there is left in place.
    if (value.Rule == TRemovalRule::IfUnchanged) {
        const bool text = now->Type == TRegistryType::String || now->Type == TRegistryType::Expand;
        if (!text || !SameRegistryName(now->Text, value.Text)) return false;
    }
    // A value that is found but cannot be deleted raises, unlike one that is already missing.
    if (!calls.DeleteRegistryValueIn(value.Hive, value.View, value.Key, value.Name))
        throw ERegistryError("Cannot delete the registry value " + ValueText(value));
    return true;
}

std::vector<TRecordedKey> RemoveEmptyKeys(TInstallerCalls& calls, std::vector<TRecordedKey> keys)
{
    // The stable sort puts the deepest keys first and keeps the record's order among keys of equal
    // depth.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const TRecordedKey& a, const TRecordedKey& b) { return KeyDepth(a.Key) > KeyDepth(b.Key); });
    std::vector<TRecordedKey> removed;
    for (const TRecordedKey& key : keys) {
        if (calls.DeleteEmptyRegistryKey(key.Hive, key.View, key.Key)) removed.push_back(key);
    }
    return removed;
}

}  // namespace zki
