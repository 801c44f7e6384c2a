// The archive component's exception classes. Each derives directly from
// Exception and is raised with one fixed message; callers catch by class.
#pragma once

#include <string>

#include "platform/Exception.h"

// The LH5 expander met a code-length set it cannot decode.
class ELZHBadDecodeTable : public Exception {
public:
    ELZHBadDecodeTable() : Exception("Bad decode table in archive!") {}
};

// The byte sink would exceed its output budget.
class EUnableToCompress : public Exception {
public:
    EUnableToCompress() : Exception("Could not compress data") {}
};

// A method ID nobody recognises, or compression with method 1.
class EUnrecognizedCompressionMethod : public Exception {
public:
    explicit EUnrecognizedCompressionMethod(const std::string& compressID)
        : Exception("Unrecognized compression method: \"" + compressID + "\" in header")
    {
    }
    struct TRleDisabled {};
    explicit EUnrecognizedCompressionMethod(TRleDisabled) : Exception("RLE compression disabled in this build") {}
};

// The archive type byte is not 1 (caMulti).
class EInvalidHeaderArchiveType : public Exception {
public:
    EInvalidHeaderArchiveType() : Exception("Archive type must be caMulti") {}
};

// The archive magic does not match, or a header field is impossible.
class EInvalidHeader : public Exception {
public:
    EInvalidHeader() : Exception("Can't recognize compressed file header") {}
};

// The checksum of an expanded entry that is not keyed does not match.
class EBadChecksum : public Exception {
public:
    EBadChecksum() : Exception("Bad checksum during expansion -- data may be invalid") {}
};

// A keyed entry without the right key.
class EInvalidKey : public Exception {
public:
    EInvalidKey() : Exception("File locked -- valid key required") {}
};
