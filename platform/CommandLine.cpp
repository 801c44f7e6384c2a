/*
 * Turns command-line text into argument lists and back. SplitCommandLine walks the text once, and
 * a quoted flag decides whether a blank ends an argument. CommandLineArguments skips the program
 * name by its own rule and hands the rest to SplitCommandLine. QuoteArgument builds the inverse:
 * one quoted argument that SplitCommandLine reads back unchanged.
 */
#include "platform/CommandLine.h"

namespace zki {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& text)
{
    std::vector<std::string> arguments;
    size_t i = 0;
    const size_t end = text.size();
    while (true) {
        while (i < end && IsBlank(text[i])) ++i;
        if (i >= end) break;
        // An argument is pushed as soon as its first non-blank character is reached, so "" alone
        // gives one empty argument.
        std::string argument;
        bool quoted = false;
        while (i < end && (quoted || !IsBlank(text[i]))) {
            if (text[i] == '\\') {
                size_t backslashes = 0;
                while (i < end && text[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < end && text[i] == '"') {
                    // Three backslashes and a quote give one backslash and a literal quote; two
                    // backslashes and a quote give one backslash, and the quote then toggles
                    // quoting.
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                    // An even count leaves the quote to the next round.
                } else {
                    argument.append(backslashes, '\\');
                }
            } else if (text[i] == '"') {
                // Inside quotes, a pair of quotes gives one literal quote and keeps the part open;
                // outside quotes, the same pair opens and closes an empty part.
                if (quoted && i + 1 < end && text[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                argument += text[i];
                ++i;
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::vector<std::string> CommandLineArguments(const std::string& commandLine)
{
    size_t i = 0;
    if (!commandLine.empty() && commandLine[0] == '"') {
        const size_t close = commandLine.find('"', 1);
        // An unclosed quoted program name takes the whole line, so no arguments remain.
        i = close == std::string::npos ? commandLine.size() : close + 1;
    } else {
        while (i < commandLine.size() && !IsBlank(commandLine[i])) ++i;
    }
    return SplitCommandLine(commandLine.substr(i));
}

std::string QuoteArgument(const std::string& argument)
{
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // The backslashes before a quote are doubled, and one more escapes the quote itself:
            // a\"b becomes "a\\\"b".
            quoted.append(2 * backslashes + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

}  // namespace zki
