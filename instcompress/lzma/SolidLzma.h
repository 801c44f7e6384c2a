// Solid LZMA archives: a further method, read through the component's own
// extension point (method 3, OnRecognize and OnExpand), so that the
// component and the methods of its table stay as they are.
//
// Such an archive has the CompressID "LZM". Its files are grouped in solid
// blocks; a block is one raw LZMA stream over its files' bytes, one after
// the other. Every file keeps an entry of its own (name, date, size,
// checksum; method 3), in the block's order, whose data is a short record:
//
//   every file but the block's last ("member")
//     0   1  kind, 2
//     1   4  how many bytes after this record the block's own record begins
//     5   4  where the file's bytes begin in the block's expanded bytes
//   the block's last file ("block start": the block's own record)
//     0   1  kind, 1
//     1   5  the LZMA properties: lc/lp/pb, then the dictionary size
//     6   4  the block's expanded size, all its files together
//    10   4  the size of the LZMA stream that follows
//    14   4  where this file's bytes begin in the block's expanded bytes
//    18      the stream
//
// (all numbers little-endian). The stream comes last, so that the end of an
// archive is compressed data, which the checksums of its files guard. Empty files are method 0 entries outside the
// blocks. A file is read by decoding its block from the start up to the
// file's bytes; a component remembers the block it decoded last and how far,
// so that reading a block's files in order decodes the block once. Memory
// is the dictionary (at most kSolidMaxDictionary) and a read buffer.
//
// Everything read is untrusted: a record that does not read, a file that
// lies past its block's end, a stream that is damaged or ends early, and a
// dictionary above the limit raise ESolidBlockError; nothing reads outside
// the archive stream or writes more than the entry's size.
#pragma once

#include <cstdint>

#include "instcompress/InstCompress.h"
#include "platform/Exception.h"

namespace zki {

constexpr const char* kSolidLzmaId = "LZM";
constexpr uint8_t kSolidBlockStart = 1;
constexpr uint8_t kSolidMember = 2;
constexpr int32_t kSolidStartSize = 18;
constexpr int32_t kSolidMemberSize = 9;
constexpr int kLzmaPropsSize = 5;
constexpr uint32_t kSolidMaxDictionary = 64u << 20;

// A solid block that cannot be read; the message says what is wrong.
class ESolidBlockError : public Exception {
public:
    using Exception::Exception;
};

// Where a block stands and what its start record says.
struct TSolidBlockStart {
    int64_t Record = 0;  // the start record's position in the archive stream
    uint8_t Props[kLzmaPropsSize] = {};
    uint32_t ExpandedSize = 0;
    uint32_t StreamSize = 0;
    uint32_t Offset = 0;  // where the record's own file begins in the block

    uint32_t Dictionary() const;
};

// The record of one method 3 entry: the block its file lies in, and where
// the file's bytes begin in the block's expanded bytes.
struct TSolidRecord {
    TSolidBlockStart Block;
    int64_t Offset = 0;
};

// Reads the record of the entry whose sourceSize bytes of data begin at
// source's position, and the start record of its block (both checked as
// above). Leaves source's position anywhere. Raises ESolidBlockError.
TSolidRecord ReadSolidRecord(TStream& source, int32_t sourceSize);

// Makes component read solid LZMA archives: it accepts the ID "LZM" and
// expands method 3 entries as above. Each call gives the component a
// decoder state of its own (a component is used by one thread at a time).
void AttachSolidLzma(TZKInstCompress& component);

// A component that reads every archive zki writes: solid LZMA attached,
// with key as its Key.
TZKInstCompress SolidLzmaReader(int32_t key = 0);

// True when the entry (of an archive with compressID) is a file of a solid
// block that the next entry continues: a worker that takes both decodes the
// block once. Read off the header alone (a member's record size); a lying
// header costs time, never a wrong byte.
inline bool SolidContinues(const TEntryHeader& header, const std::string& compressID)
{
    return compressID == kSolidLzmaId && header.Method == kMethodCUS && header.CompressedSize == kSolidMemberSize;
}

}  // namespace zki
