// The archive component's exception classes, and the one way it raises
// them. Each class derives directly from Exception and is raised with one
// fixed message; callers catch by class.
//
// Every refusal in the component - of a header, of entry data, of a codec
// stream, of a key, of sizes a caller hands the writer - goes through
// Refuse or RefuseIf below, so that `git grep Refuse instcompress` lists
// every check there is.
#pragma once

#include <string>
#include <utility>

#include "platform/Exception.h"

namespace zki {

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

// A compression level outside 1 to 9.
class EInvalidCompressLevel : public Exception {
public:
    EInvalidCompressLevel() : Exception("Compression level must be 1 to 9") {}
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

// An entry that the checked expansion (ExpandAndVerifyEntry) does not take:
// one of a method that needs a caller's help (3 "CUS", expanded by the
// OnExpand handler) or is not defined (5 and above), or one whose data does
// not expand to the size its header gives. Message: the reason.
class EEntryNotExpandable : public Exception {
public:
    explicit EEntryNotExpandable(const std::string& reason) : Exception(reason) {}
};

// An entry or an archive that the format's fields cannot hold, met while
// writing one. The message says which limit, and names the entry where one
// is concerned.
class EArchiveLimit : public Exception {
public:
    enum TLimit {
        NameTooLong,      // a name of more than 32767 bytes (NameLength is 16-bit)
        EntryTooLarge,    // an entry of 2 GiB or more (the sizes are signed 32-bit)
        ArchiveTooLarge,  // entries whose sizes add up to 2 GiB or more (TotalSize)
        EmptyAtEnd,       // an empty entry behind the last data, which no reader reaches
    };
    EArchiveLimit(TLimit limit, const std::string& name) : Exception(MessageOf(limit, name)) {}

private:
    static std::string MessageOf(TLimit limit, const std::string& name)
    {
        switch (limit) {
        case NameTooLong: return "entry name too long: " + name;
        case EntryTooLarge: return "entry too large: " + name;
        case EmptyAtEnd:
            return "empty entry behind the archive's last data, where readers stop (at its total size): " + name;
        default: return "archive too large: the sizes of its entries pass 2 GiB";
        }
    }
};

// --- refusals -----------------------------------------------------------------

// Raises E, constructed from args. Kept out of line and cold: one copy of the
// raise per class, away from the loops that check.
template <class E, class... TArgs>
[[noreturn, gnu::noinline, gnu::cold]] void Refuse(TArgs&&... args)
{
    throw E(std::forward<TArgs>(args)...);
}

// Raises E, constructed from args, when refused holds. The arguments are
// evaluated either way: pass what is already at hand, and write
// `if (...) Refuse<E>(...)` where building them costs.
template <class E, class... TArgs>
inline void RefuseIf(bool refused, TArgs&&... args)
{
    if (refused) [[unlikely]]
        Refuse<E>(std::forward<TArgs>(args)...);
}

}  // namespace zki
