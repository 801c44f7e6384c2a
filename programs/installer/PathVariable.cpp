// PATH texts are taken apart into their entries with their bytes as they
// are; only the comparison looks at a folded form of each.
#include "programs/installer/PathVariable.h"

#include <optional>
#include <vector>

namespace zki {

namespace {

constexpr char kSeparator = ';';
constexpr char kQuote = '"';

// The entries of value, in order, each byte for byte; a ';' between a pair
// of double quotes does not end its entry. An empty value has no entries.
std::vector<std::string> SplitPath(const std::string& value)
{
    std::vector<std::string> entries;
    if (value.empty()) return entries;
    std::string entry;
    bool quoted = false;
    for (const char c : value) {
        if (c == kSeparator && !quoted) {
            entries.push_back(entry);
            entry.clear();
            continue;
        }
        if (c == kQuote) quoted = !quoted;
        entry += c;
    }
    entries.push_back(entry);
    return entries;
}

// The form two entries are compared in: surrounding quotes off, one
// trailing backslash off, A-Z folded to a-z. Only ASCII letters are folded
// so that the comparison does not depend on the locale or on the UTF-8 of
// other letters.
std::string ComparedForm(const std::string& entry)
{
    std::string form = entry;
    if (form.size() >= 2 && form.front() == kQuote && form.back() == kQuote) form = form.substr(1, form.size() - 2);
    if (!form.empty() && form.back() == '\\') form.pop_back();
    for (char& c : form)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return form;
}

// entry as AddPathEntry and PrependPathEntry put it into value (in quotes
// when it holds a ';'); nothing when it is empty or value holds it already.
std::optional<std::string> EntryToAdd(const std::string& value, const std::string& entry)
{
    const std::string wanted = ComparedForm(entry);
    if (wanted.empty()) return std::nullopt;
    for (const std::string& present : SplitPath(value))
        if (ComparedForm(present) == wanted) return std::nullopt;
    const bool needsQuotes = entry.find(kSeparator) != std::string::npos && entry.front() != kQuote;
    return needsQuotes ? kQuote + entry + kQuote : entry;
}

}  // namespace

std::string AddPathEntry(const std::string& value, const std::string& entry)
{
    const std::optional<std::string> added = EntryToAdd(value, entry);
    if (!added) return value;
    if (value.empty() || value.back() == kSeparator) return value + *added;
    return value + kSeparator + *added;
}

std::string PrependPathEntry(const std::string& value, const std::string& entry)
{
    const std::optional<std::string> added = EntryToAdd(value, entry);
    if (!added) return value;
    return value.empty() ? *added : *added + kSeparator + value;
}

std::string RemovePathEntry(const std::string& value, const std::string& entry)
{
    const std::string unwanted = ComparedForm(entry);
    if (unwanted.empty()) return value;
    // Joining the kept entries with one ';' between each two drops exactly
    // one separator with each removed entry.
    std::string kept;
    bool first = true;
    for (const std::string& present : SplitPath(value)) {
        if (ComparedForm(present) == unwanted) continue;
        if (!first) kept += kSeparator;
        kept += present;
        first = false;
    }
    return kept;
}

}  // namespace zki
