/*
 * Builds the fixed messages of the platform's error classes. File errors quote the name and add ":
 * reason" only when a reason is given, for example Cannot open file "a.txt": denied. Stream errors
 * add the stream's name in parentheses, and only when that name is not empty.
 */
#include "platform/Exception.h"

namespace zki {

namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::string WithReason(std::string text, const std::string& reason)
{
    if (!reason.empty()) text += ": " + reason;
    return text;
}

std::string StreamText(const char* what, const std::string& streamName)
{
    std::string text = what;
    if (!streamName.empty()) text += " (" + streamName + ")";
    return text;
}

}  // namespace

EFOpenError::EFOpenError(const std::string& fileName, const std::string& reason)
        : Exception(WithReason("Cannot open file " + Quoted(fileName), reason))
{
}

EFCreateError::EFCreateError(const std::string& fileName, const std::string& reason)
        : Exception(WithReason("Cannot create file " + Quoted(fileName), reason))
{
}

EReadError::EReadError(const std::string& streamName) : Exception(StreamText("Stream read error", streamName)) {}

EWriteError::EWriteError(const std::string& streamName) : Exception(StreamText("Stream write error", streamName)) {}

}  // namespace zki
