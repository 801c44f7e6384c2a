/*
 * Converts between UTF-8, UTF-16 and Windows-1252. DecodeUtf8 is the single decoder behind
 * IsValidUtf8 and Utf16FromUtf8. It rejects overlong forms, surrogates and values above U+10FFFF,
 * while AppendUtf8 is the shared encoder. The UTF-16 conversions raise EInvalidText on bad input;
 * IsValidUtf8 only reports it, and NameTextFromBytes uses that to read text that is not valid
 * UTF-8 as Windows-1252.
 */
#include "platform/Unicode.h"

#include <cstdint>

namespace zki {

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kSurrogateLast = 0xDFFF;
constexpr char32_t kFirstSupplementary = 0x10000;

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Decodes the code point at text[i], advancing i. False for a malformed
// sequence (i then stands where it began).
bool DecodeUtf8(const std::string& text, size_t& i, char32_t& codePoint)
{
    // The caller must ensure i < text.size().
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t length;
    char32_t value;
    char32_t smallest;  // below it the form is overlong
    if (lead < 0x80) {
        codePoint = lead;
        ++i;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        // The mask keeps the payload bits of the lead byte; 0xC3 leaves 0x03.
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = kFirstSupplementary;
    } else {
        // A continuation byte, or 0xF8 and above, cannot start a sequence.
        return false;
    }
    // A sequence cut off by the end of the text is malformed.
    if (text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<uint8_t>(text[i + k]);
        if (!IsContinuation(byte)) return false;
        // 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
        value = (value << 6) | (byte & 0x3F);
    }
    // For example, 0xC0 0x80 decodes to 0, which is below 0x80 and so rejected as overlong.
    if (value < smallest || value > kMaxCodePoint || (value >= kSurrogateFirst && value <= kSurrogateLast))
        return false;
    codePoint = value;
    i += length;
    return true;
}

void AppendUtf8(std::string& out, char32_t c)
{
    // The caller passes a valid code point; the ranges are not checked.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < kFirstSupplementary) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Windows-1252 at 0x80..0x9F; the rest of the page is Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

bool IsValidUtf8(const std::string& text)
{
    size_t i = 0;
    char32_t c;
    while (i < text.size()) {
        if (!DecodeUtf8(text, i, c)) return false;
    }
    return true;
}

std::u16string Utf16FromUtf8(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    char32_t c;
    while (i < text.size()) {
        if (!DecodeUtf8(text, i, c))
            throw EInvalidText("Invalid UTF-8 at byte " + std::to_string(i) + " of \"" + text + "\"");
        if (c < kFirstSupplementary) {
            out += static_cast<char16_t>(c);
        } else {
            // U+1F600 gives 0xF600 after the subtraction, then the high unit 0xD800 + 0x3D =
            // 0xD83D and the low unit 0xDC00 + 0x200 = 0xDE00.
            c -= kFirstSupplementary;
            out += static_cast<char16_t>(kSurrogateFirst + (c >> 10));
            out += static_cast<char16_t>(kLowSurrogateFirst + (c & 0x3FF));
        }
    }
    return out;
}

std::string Utf8FromUtf16(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= kSurrogateFirst && c <= kSurrogateLast) {
            const bool high = c < kLowSurrogateFirst;
            // Rejects a low surrogate on its own, and a high one not followed by a low one.
            if (!high || i + 1 == text.size() || text[i + 1] < kLowSurrogateFirst || text[i + 1] > kSurrogateLast)
                throw EInvalidText("Unpaired UTF-16 surrogate at position " + std::to_string(i));
            c = kFirstSupplementary + ((c - kSurrogateFirst) << 10) + (text[i + 1] - kLowSurrogateFirst);
            // Steps past the low surrogate already used.
            ++i;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string Utf8FromWindows1252(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char b : bytes) {
        const auto byte = static_cast<uint8_t>(b);
        // Bytes 0x80 to 0x9F go through the table; every other byte is its own code point.
        AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte);
    }
    return out;
}

std::string NameTextFromBytes(const std::string& bytes)
{
    // Valid UTF-8, which includes pure ASCII, comes back unchanged.
    return IsValidUtf8(bytes) ? bytes : Utf8FromWindows1252(bytes);
}

}  // namespace zki
