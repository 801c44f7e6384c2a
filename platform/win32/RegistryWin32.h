// The installer's typed registry calls on Win32 (TInstallerCalls's
// ReadRegistryValue, SetRegistryValue, RegistryKeyExists,
// DeleteRegistryValueIn and DeleteEmptyRegistryKey; their contracts are
// there), kept apart from the rest of the installer's calls because they
// carry the conversions between the registry's bytes and TRegistryData.
// Every open, create and delete names the view: Native adds no flag,
// Bits32 and Bits64 add KEY_WOW64_32KEY and KEY_WOW64_64KEY (a 32-bit
// Windows, which has one view, ignores both).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/InstallerCalls.h"
#include "platform/RegistryTypes.h"

namespace zki {

// The predefined key of hive (never to be closed).
HKEY RegistryRoot(TRegistryHive hive);

// "HKCU\" or "HKLM\", for messages.
std::string RegistryHiveName(TRegistryHive hive);

// The value, nothing when the key or the value is not there. Raises
// ERegistryError (naming the key and the value) when it is there but cannot
// be read: no access, over 4 MiB, text that is not valid UTF-16, a number
// of the wrong size, or a type outside TRegistryType. A REG_MULTI_SZ ends
// at its first empty string, as the system defines the list's end.
std::optional<TRegistryData> ReadRegistryData(TRegistryHive hive, TRegistryView view, const std::string& keyPath,
                                              const std::string& valueName);

// Creates keyPath (and the keys above it) when missing and sets the value.
// Raises ERegistryError when the key cannot be made or the value not set,
// and for data the registry would not give back as written: text that is
// not valid UTF-8 or holds a zero character, or a multi-string value with
// an empty string (which a reader takes for the list's end).
void WriteRegistryData(TRegistryHive hive, TRegistryView view, const std::string& keyPath, const std::string& valueName,
                       const TRegistryData& data);

// True when keyPath is there (also when it is there but this process may
// not open it).
bool RegistryKeyIsThere(TRegistryHive hive, TRegistryView view, const std::string& keyPath);

// Deletes valueName under keyPath; false when it was not there or could not
// be deleted.
bool DeleteRegistryValueOf(TRegistryHive hive, TRegistryView view, const std::string& keyPath,
                           const std::string& valueName);

// Deletes keyPath when it holds neither values nor keys (asked first; the
// delete itself is never recursive); false when it was not there, is not
// empty, is a hive's root (an empty keyPath) or could not be deleted.
bool DeleteRegistryKeyIfEmpty(TRegistryHive hive, TRegistryView view, const std::string& keyPath);

}  // namespace zki
