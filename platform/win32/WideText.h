// The boundary between the program's UTF-8 text and the UTF-16 of the
// Win32 "W" calls (wchar_t is 16 bits on Windows).
#pragma once

#include <string>

#include "platform/Paths.h"
#include "platform/Unicode.h"

namespace zki {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wchar_t holds UTF-16");

// UTF-8 to the system's UTF-16. Raises EInvalidText for malformed UTF-8.
inline std::wstring WideFromText(const std::string& text)
{
    const std::u16string wide = Utf16FromUtf8(text);
    return std::wstring(wide.begin(), wide.end());
}

// The system's UTF-16 to UTF-8. Raises EInvalidText for an unpaired
// surrogate.
inline std::string TextFromWide(const wchar_t* text, size_t length)
{
    return Utf8FromUtf16(std::u16string(text, text + length));
}

inline std::string TextFromWide(const std::wstring& text) { return TextFromWide(text.data(), text.size()); }

// A file name as CreateFileW and its kind take it: UTF-16, with the "\\?\"
// prefix when it is long.
inline std::wstring SystemFileName(const std::string& fileName) { return WideFromText(ExtendedLengthPath(fileName)); }

}  // namespace zki
