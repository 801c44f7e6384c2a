// Text encodings at the edges of the program.
//
// Inside the program every text, paths included, is UTF-8 in a std::string.
// The Windows system speaks UTF-16; the conversions here are exact and
// refuse what has no counterpart (malformed UTF-8, an unpaired surrogate)
// instead of guessing, so a path never silently turns into another one.
// Archive entry names are bytes that older Windows tools wrote in their
// legacy code page: NameTextFromBytes is the one place that decides how
// such bytes become text.
#pragma once

#include <string>

#include "platform/Exception.h"

namespace zki {

// A text that is not valid in the encoding it claims.
class EInvalidText : public Exception {
public:
    using Exception::Exception;
};

// True when text is well-formed UTF-8: no overlong forms, no surrogate code
// points, nothing above U+10FFFF, no sequence cut short.
bool IsValidUtf8(const std::string& text);

// UTF-8 to UTF-16. Raises EInvalidText for malformed UTF-8.
std::u16string Utf16FromUtf8(const std::string& text);

// UTF-16 to UTF-8. Raises EInvalidText for an unpaired surrogate.
std::string Utf8FromUtf16(const std::u16string& text);

// Windows-1252 bytes to UTF-8. The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls of the
// same value, as Windows itself maps them.
std::string Utf8FromWindows1252(const std::string& bytes);

// The text of an entry name's bytes: valid UTF-8 is taken as UTF-8,
// anything else as Windows-1252.
std::string NameTextFromBytes(const std::string& bytes);

}  // namespace zki
