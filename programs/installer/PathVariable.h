// Editing a PATH text as the registry holds it (HKCU\Environment or the
// machine's environment key): entries separated by ';', a ';' inside a pair
// of double quotes belonging to its entry. The installer adds its directory
// on install and takes it out on uninstall; both leave every other byte of
// the user's text as it was, since the text may hold %VARIABLE%s, quoted
// entries and empty entries the user relies on.
//
// Two entries are the same directory when they are equal with the letters
// A-Z folded, one trailing '\' ignored and surrounding double quotes
// ignored: "C:\App", c:\app\ and "c:\APP\" are one entry.
#pragma once

#include <string>

namespace zki {

// value with entry appended as its last entry: unless an entry the same as
// entry is there already (then value unchanged). Puts one ';' before it
// unless value is empty or ends in ';'. An entry that holds a ';' is
// appended in double quotes. An empty entry adds nothing.
std::string AddPathEntry(const std::string& value, const std::string& entry);

// value with entry put first, as AddPathEntry puts it last: unchanged when
// an entry the same as entry is there already; one ';' after it unless
// value is empty, so that RemovePathEntry gives value back byte for byte.
std::string PrependPathEntry(const std::string& value, const std::string& entry);

// value without every entry the same as entry, each with one separator of
// its own (the one before it; for the first entry, the one after it). The
// other entries are kept byte for byte and in order, empty ones included.
// An empty entry removes nothing. Removing what AddPathEntry added gives
// value back, except that a ';' value ended in before is gone with it.
std::string RemovePathEntry(const std::string& value, const std::string& entry);

}  // namespace zki
