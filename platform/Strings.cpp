/*
 * Provides locale-independent text helpers: ASCII-only case folding for comparisons, a
 * directory-part extractor, and line wrapping and splitting. Wrapping counts UTF-8 code points by
 * their lead bytes, so a multi-byte character is never split.
 */
#include "platform/Strings.h"

namespace zki {

bool SameTextAscii(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (UpCaseAscii(a[i]) != UpCaseAscii(b[i])) return false;
    }
    return true;
}

bool StartsWithFolded(const std::string& text, const std::string& prefix)
{
    // Compares only the first prefix.size() bytes; an empty prefix always matches.
    return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

std::string ExtractFilePath(const std::string& path)
{
#ifdef _WIN32
    // On Windows the colon also ends the directory part, so "C:x" gives "C:".
    const char* separators = "\\:";
#else
    const char* separators = "\\/";
#endif
    const size_t last = path.find_last_of(separators);
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

namespace {

// Any byte that is not 10xxxxxx starts a code point, so each character is counted once.
bool IsLeadByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

bool IsBreakAfter(char c) { return c == '\\' || c == '/' || c == ' '; }

// Breaks one line (no line feed inside) into pieces of at most width code
// points, appended to out with line feeds between them.
void WrapLine(const std::string& line, size_t width, std::string& out)
{
    size_t start = 0;
    while (true) {
        // Find where the piece starting at start reaches width + 1 code points.
        size_t i = start, count = 0, lastBreak = std::string::npos;
        while (i < line.size()) {
            if (IsLeadByte(line[i])) {
                // Stops at the lead byte of the (width + 1)th code point, so i is always on a
                // character boundary.
                if (count == width) break;
                ++count;
            }
            if (IsBreakAfter(line[i])) lastBreak = i + 1;
            ++i;
        }
        // The rest of the line fits and is appended as it is.
        if (i >= line.size()) {
            out.append(line, start, std::string::npos);
            return;
        }
        // Breaks after the last separator or space in the piece, else at i. For example, width 5
        // and "ab cdefg" stop at i = 5 with lastBreak 3, giving "ab \ncdefg".
        const size_t end = lastBreak != std::string::npos && lastBreak > start ? lastBreak : i;
        out.append(line, start, end - start);
        out += '\n';
        start = end;
    }
}

}  // namespace

std::string WrapLongLines(const std::string& text, size_t width)
{
    if (width == 0) return text;
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        // Each line is wrapped on its own, and the original line feeds are put back between them.
        WrapLine(text.substr(start, end == std::string::npos ? std::string::npos : end - start), width, out);
        if (end == std::string::npos) return out;
        out += '\n';
        start = end + 1;
    }
}

std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> lines;
    // The loop stops at the end of the text, so a final line break adds no empty line; "a\n\nb"
    // gives "a", "" and "b".
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Only one "\r" is taken off the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace zki
