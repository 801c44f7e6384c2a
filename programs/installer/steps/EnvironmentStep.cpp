/*
 * Applies an [[environment]] item to the environment key of its hive as an undoable install step,
 * and takes it out again on uninstall. EnvironmentWriteOf builds the record: the expanded value
 * and whether the variable was missing. Changed gives the text for each mode, and
 * EnvironmentHolds, Do and RemoveRecordedEnvironment all use it. Undo relies on the text Do saved,
 * while RemoveRecordedEnvironment works from the record alone.
 */
#include "programs/installer/steps/EnvironmentStep.h"

#include "programs/installer/PathVariable.h"
#include "programs/installer/Registration.h"
#include "programs/installer/steps/RegistryStep.h"

namespace zki {

namespace {

void WriteText(TInstallerCalls& calls, const TRecordedEnvironment& item, const std::string& text)
{
    TRegistryValue value {item.Name, false, text, 0};
    value.Expandable = true;
    calls.WriteRegistryValues(item.Hive, EnvironmentKeyFor(item.Hive), {value});
}

// Deletes the value; one that is gone already is what was asked for.
void DeleteText(TInstallerCalls& calls, const TRecordedEnvironment& item)
{
    // A failed delete raises only when a read still finds the value.
    if (!calls.DeleteRegistryValue(item.Hive, EnvironmentKeyFor(item.Hive), item.Name) &&
        calls.ReadRegistryText(item.Hive, EnvironmentKeyFor(item.Hive), item.Name)) {
        throw ERegistryError("Cannot delete " + item.Name + " under the registry key " + EnvironmentKeyFor(item.Hive));
    }
}

}  // namespace

const char* EnvironmentKeyFor(TRegistryHive hive)
{
    return hive == TRegistryHive::LocalMachine ? kSystemEnvironmentKey : kUserEnvironmentKey;
}

TRecordedEnvironment EnvironmentWriteOf(TInstallerCalls& calls, const TEnvironmentSpec& spec, TPrivileges privileges,
                                        const TPlaceholders& placeholders)
{
    TRecordedEnvironment item;
    item.Hive = HiveFor(TRegistryRoot::Auto, privileges);
    item.Name = spec.Name;
    item.Mode = spec.Mode;
    item.Value = ExpandPlaceholders(spec.Value, placeholders, TVariables::Keep);
    // Read before any step runs, so an uninstall later deletes only a value this install made.
    item.Created = !calls.ReadRegistryText(item.Hive, EnvironmentKeyFor(item.Hive), item.Name);
    return item;
}

namespace {

// The value's text with item made.
std::string Changed(const std::string& text, const TRecordedEnvironment& item)
{
    switch (item.Mode) {
    case TEnvironmentMode::Append: return AddPathEntry(text, item.Value);
    case TEnvironmentMode::Prepend: return PrependPathEntry(text, item.Value);
    // Set, and any other mode, replaces the whole value.
    default: return item.Value;
    }
}

}  // namespace

bool EnvironmentHolds(TInstallerCalls& calls, const TRecordedEnvironment& item)
{
    const std::optional<std::string> now = calls.ReadRegistryText(item.Hive, EnvironmentKeyFor(item.Hive), item.Name);
    // A missing value never holds; one whose text Changed leaves alone does, such as a list that
    // already has the entry.
    return now && Changed(*now, item) == *now;
}

void TEnvironmentStep::Do()
{
    before_ = calls_.ReadRegistryText(item_.Hive, EnvironmentKeyFor(item_.Hive), item_.Name);
    const std::string after = Changed(before_.value_or(""), item_);
    // Nothing is written and changed_ stays false, so Undo leaves a value that needed no change
    // alone.
    if (before_ && after == *before_) return;
    WriteText(calls_, item_, after);
    changed_ = true;
}

void TEnvironmentStep::Undo()
{
    if (!changed_) return;
    if (before_) {
        WriteText(calls_, item_, *before_);
    } else {
        DeleteText(calls_, item_);
    }
    // Cleared so that a second Undo does nothing.
    changed_ = false;
}

bool RemoveRecordedEnvironment(TInstallerCalls& calls, const TRecordedEnvironment& item)
{
    const std::optional<std::string> now = calls.ReadRegistryText(item.Hive, EnvironmentKeyFor(item.Hive), item.Name);
    if (!now) return false;
    if (item.Mode == TEnvironmentMode::Set) {
        // A value changed since the install stays.
        if (*now != item.Value) return false;
        DeleteText(calls, item);
        return true;
    }
    const std::string removed = RemovePathEntry(*now, item.Value);
    if (removed == *now) return false;
    // An appended "C:\App\bin" that was the whole of a created value leaves "", and the value is
    // deleted; had it existed before, "" is written back instead.
    if (removed.empty() && item.Created) {
        DeleteText(calls, item);
    } else {
        WriteText(calls, item, removed);
    }
    return true;
}

}  // namespace zki
