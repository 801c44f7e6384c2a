// DisplayVersion.h: the texts walked part by part without copying them
// into numbers, so that a number of any length compares by its digits.
#include "package/DisplayVersion.h"

#include <string_view>

namespace zki {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == '.' || c == '-' || c == '_' || c == '+' || c == ' '; }
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One part of a version: digits (leading zeros dropped) or text.
struct TPart {
    std::string_view Text;
    bool IsNumber = true;
};

// The part of text at at, which moves past it (and the separators before
// it); the number 0 when the text has no more parts.
TPart NextPart(std::string_view text, size_t& at)
{
    while (at < text.size() && IsSeparator(text[at])) ++at;
    if (at == text.size()) return {};
    const size_t start = at;
    const bool number = IsDigit(text[at]);
    while (at < text.size() && !IsSeparator(text[at]) && IsDigit(text[at]) == number) ++at;
    std::string_view part = text.substr(start, at - start);
    if (number) {
        while (!part.empty() && part.front() == '0') part.remove_prefix(1);
    }
    return {part, number};
}

int ComparePart(const TPart& a, const TPart& b)
{
    if (a.IsNumber != b.IsNumber) return a.IsNumber ? 1 : -1;
    if (a.IsNumber && a.Text.size() != b.Text.size()) return a.Text.size() < b.Text.size() ? -1 : 1;
    for (size_t i = 0; i < a.Text.size() && i < b.Text.size(); ++i) {
        const char x = FoldAscii(a.Text[i]), y = FoldAscii(b.Text[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    if (a.Text.size() != b.Text.size()) return a.Text.size() < b.Text.size() ? -1 : 1;
    return 0;
}

}  // namespace

int CompareDisplayVersions(const std::string& a, const std::string& b)
{
    size_t atA = 0, atB = 0;
    while (atA < a.size() || atB < b.size()) {
        const TPart partA = NextPart(a, atA), partB = NextPart(b, atB);
        if (const int order = ComparePart(partA, partB); order != 0) return order;
    }
    return 0;
}

}  // namespace zki
