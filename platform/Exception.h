// Exception base and the platform's error classes.
//
// Every failure in the project is an exception of a named class derived from
// Exception, created at the raise with its fixed message. Errors that concern
// a file carry its name in the message.
#pragma once

#include <exception>
#include <string>

namespace zki {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A file could not be opened for reading.
class EFOpenError : public Exception {
public:
    EFOpenError(const std::string& fileName, const std::string& reason);
};

// A file could not be created (or replaced) for writing.
class EFCreateError : public Exception {
public:
    EFCreateError(const std::string& fileName, const std::string& reason);
};

// A read of an exact count delivered fewer bytes.
class EReadError : public Exception {
public:
    explicit EReadError(const std::string& streamName);
};

// A write of an exact count stored fewer bytes.
class EWriteError : public Exception {
public:
    explicit EWriteError(const std::string& streamName);
};

// A heap block could not be obtained.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}
};

}  // namespace zki
