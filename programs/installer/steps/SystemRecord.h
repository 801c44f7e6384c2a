// What an install made in the registry, kept in its record (beside the list
// of files, outside the target) so that its uninstaller, and an upgrade
// that no longer names an item, remove exactly that and nothing else.
//
// The record is a text file, one item a line, fields separated by '|'
// ('|', '%' and line breaks inside a field written as %7C, %25, %0A, %0D):
//   value=HIVE|VIEW|KEY|NAME|RULE|TEXT|KIND
//   key=HIVE|VIEW|KEY
//   environment=HIVE|NAME|MODE|VALUE|CREATED
// HIVE is HKCU or HKLM; VIEW native, 32 or 64; RULE delete or if-unchanged
// (the value goes only while it still holds TEXT); KIND registry, or shell
// for a file type's or a protocol's value (the shell is told when one
// goes); MODE set, append or prepend; CREATED yes when the install made the
// variable. Values the package keeps on uninstall are not recorded: nothing
// ever removes them.
#pragma once

#include <string>
#include <vector>

#include "package/Manifest.h"
#include "platform/InstallerCalls.h"

namespace zki {

// A record that does not read; the message names the file and the line.
class ESystemRecordError : public Exception {
public:
    using Exception::Exception;
};

// How a recorded value is removed.
enum class TRemovalRule {
    Delete,       // the value goes
    IfUnchanged,  // the value goes only while it still holds the text the install wrote
};

// A registry value the install wrote.
struct TRecordedValue {
    TRegistryHive Hive = TRegistryHive::CurrentUser;
    TRegistryView View = TRegistryView::Native;
    std::string Key;
    std::string Name;
    TRemovalRule Rule = TRemovalRule::Delete;
    std::string Text;    // IfUnchanged: what it held when written
    bool Shell = false;  // a file type's or a protocol's: its removal is announced to the shell

    bool operator==(const TRecordedValue&) const = default;
};

// A registry key the install made (it was missing before).
struct TRecordedKey {
    TRegistryHive Hive = TRegistryHive::CurrentUser;
    TRegistryView View = TRegistryView::Native;
    std::string Key;

    bool operator==(const TRecordedKey&) const = default;
};

// An environment variable the install set, or an entry it added to one.
struct TRecordedEnvironment {
    TRegistryHive Hive = TRegistryHive::CurrentUser;
    std::string Name;
    TEnvironmentMode Mode = TEnvironmentMode::Set;
    std::string Value;     // Set: the text set; Append, Prepend: the entry added
    bool Created = false;  // the variable was not there before the install (or an earlier one) made it

    bool operator==(const TRecordedEnvironment&) const = default;
};

struct TSystemRecord {
    std::vector<TRecordedValue> Values;
    std::vector<TRecordedKey> Keys;
    std::vector<TRecordedEnvironment> Environment;

    bool Empty() const { return Values.empty() && Keys.empty() && Environment.empty(); }
    bool operator==(const TSystemRecord&) const = default;
};

// True when a and b name the same key (the registry compares key and value
// names with the letters A-Z folded).
bool SameRegistryName(const std::string& a, const std::string& b);
bool SameValue(const TRecordedValue& a, const TRecordedValue& b);  // same hive, view, key and name
bool SameKey(const TRecordedKey& a, const TRecordedKey& b);

// The record's text, and the text read back. ParseSystemRecord raises
// ESystemRecordError naming file and the line that does not read.
std::string FormatSystemRecord(const TSystemRecord& record);
TSystemRecord ParseSystemRecord(const std::string& text, const std::string& file);

}  // namespace zki
