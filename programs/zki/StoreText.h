// Quoting for the texts zki writes for package managers: YAML scalars
// (winget's manifests), XML character data and attribute values
// (Chocolatey's .nuspec) and PowerShell string literals (its scripts). The
// publisher's texts (name, company, description) go through these as they
// are; whatever they hold comes out as the same text when read back.
#pragma once

#include <string>

#include "platform/Exception.h"

namespace zki {

// A text that no quoting can carry (XML 1.0 has no way to write most
// control characters); the message names the field.
class EStoreTextError : public Exception {
public:
    using Exception::Exception;
};

// text as a YAML scalar: as it is when a plain scalar reads back as the
// same string (letters first, no ": " or " #", nothing YAML would take as a
// number, a boolean or null), else double-quoted with '\' escapes for
// '"', '\', control characters and the Unicode line separators.
std::string YamlScalar(const std::string& text);

// text with & < > " ' written as entities, for element text and attribute
// values alike. Raises EStoreTextError naming field for a control
// character other than tab, line feed and carriage return.
std::string XmlEscaped(const std::string& text, const std::string& field);

// text as a single-quoted PowerShell literal, quotes included: every quote
// character PowerShell takes as one (' and the typographic U+2018 to
// U+201B) doubled.
std::string PowerShellQuoted(const std::string& text);

}  // namespace zki
