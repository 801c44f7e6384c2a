/*
 * Asks FormatMessageW for the code's text in a fixed buffer of 256 UTF-16 units, converts it to
 * UTF-8 and trims its end.
 */
#include "platform/win32/SystemError.h"

#include "platform/win32/WideText.h"

namespace zki {

std::string SystemReason(DWORD error)
{
    wchar_t text[256] = {};
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                   sizeof(text) / sizeof(text[0]), nullptr);
    std::string reason;
    try {
        reason = TextFromWide(text, n);
    } catch (const EInvalidText&) {
        reason.clear();
    }
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    // An unconvertible text, a failed FormatMessageW (n is 0, so the text is empty), or one that
    // trims to nothing ends here, e.g. "system error 5".
    if (reason.empty()) reason = "system error " + std::to_string(error);
    return reason;
}

}  // namespace zki
