// Writing archives.
//
// An archive is written front to back: TArchiveWriter puts a header with
// TotalSize 0 at the destination's position, appends entries, and Finish
// patches TotalSize in place. An entry is added in one of three ways:
// - prepared in memory apart from the writer (PrepareEntry, Add), for small
//   entries;
// - streamed (AddFromStream): its header goes out with placeholders, the
//   codec reads the source and writes the destination in 8 KiB blocks, and
//   the header is patched once the stored size and the checksum are known;
//   an entry that does not shrink is stored again from its source;
// - compressed beforehand into a stream of the caller's (CompressEntry, on
//   any thread), then copied in (AddCompressed), or streamed from its source
//   with method 0 when it did not shrink.
// The three give the same bytes for the same input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "instcompress/InstCompress.h"

namespace zki {

// An entry ready to be written: its header fields and stored bytes.
struct TPreparedEntry {
    std::string Name;  // relative path, parts separated by backslashes
    TEntryHeader Header;
    std::vector<uint8_t> Stored;
};

// Compresses data with method (0 "NON", 2 "LZH" or 4 "LH5"); a stream that
// would not be shorter than its source is stored with method 0 instead.
// With a nonzero Key in settings, compressed entries pass through the key
// stream, get KeyFlag 2 and store their sum plus the Key; method 0 entries
// are never keyed. LH5 is compressed at settings' CompressLevel. Uses
// settings' Key, CompressLevel and OnShowProgress only, so one settings
// object may serve several threads when it has no handler.
TPreparedEntry PrepareEntry(const TZKInstCompress& settings, const std::string& name, const uint8_t* data, int32_t size,
                            uint8_t method, uint32_t dosDateTime, uint16_t attributes = kAttributeArchive);

// An entry's stored bytes, compressed apart from the writer.
struct TCompressedEntry {
    bool Shrunk = false;  // false: the entry is to be stored from its source with method 0
    uint32_t Sum = 0;     // the sum of the source bytes, without the Key
    int32_t Size = 0;     // bytes written to the sink when Shrunk
};

// Compresses size bytes of source (from its position) into sink (from its
// position) with method 2 or 4, as PrepareEntry does. When the stream would
// not be shorter than its source, returns Shrunk false and what sink holds
// is to be dropped. Method 0 writes nothing and returns Shrunk false.
// Refuses methods PrepareEntry refuses and a negative size before anything
// is read; raises EReadError when source holds fewer than size bytes.
// Thread use as PrepareEntry.
TCompressedEntry CompressEntry(const TZKInstCompress& settings, const std::string& name, TStream& source, int32_t size,
                               uint8_t method, TStream& sink);

class TArchiveWriter {
public:
    // Writes the archive header now. compressID names the archive's method.
    TArchiveWriter(TStream& dest, const TZKInstCompress& settings, const std::string& compressID = "LH5");

    void Add(const TPreparedEntry& entry);

    // Streams an entry of size bytes of source (from its position) into
    // dest: the header with placeholders, the name, the codec's output
    // straight into dest, then the header patched. settings as for
    // PrepareEntry. An entry that does not
    // shrink is read again from the source's starting position and stored
    // with method 0, over what the codec wrote. Refuses (EArchiveLimit,
    // EUnrecognizedCompressionMethod) before anything is written what the
    // sizes tell in advance, and a negative CompressMargin (the codec could
    // write past the stored copy); raises EReadError when source holds fewer than
    // size bytes. Returns the header written.
    // REQUIRES: dest's position is its end; source may seek.
    TEntryHeader AddFromStream(const TZKInstCompress& settings, const std::string& name, TStream& source, int32_t size,
                               uint8_t method, uint32_t dosDateTime, uint16_t attributes = kAttributeArchive);

    // Adds an entry that CompressEntry compressed with method into stored
    // (compressed.Size bytes from stored's position). An entry that did not
    // shrink is added with AddFromStream and method 0 instead, which gives
    // the bytes AddFromStream gives with method.
    // REQUIRES: compressed.Shrunk.
    TEntryHeader AddCompressed(const TZKInstCompress& settings, const std::string& name,
                               const TCompressedEntry& compressed, TStream& stored, int32_t size, uint8_t method,
                               uint32_t dosDateTime, uint16_t attributes = kAttributeArchive);

    // Patches TotalSize and leaves dest behind the last entry. Readers walk
    // the entries until their expanded sizes add up to TotalSize, so an
    // empty entry behind the last one with data would never be read:
    // Finish refuses such an archive (EArchiveLimit naming the entry), and
    // writers put empty entries first.
    void Finish();

    int32_t TotalSize() const { return static_cast<int32_t>(totalSize_); }

private:
    // Records an entry of size expanded bytes for Finish's check.
    void Added(const std::string& name, int64_t size);
    // The checks made before an entry is written; returns the new TotalSize.
    int64_t CheckEntry(const std::string& name, int32_t size) const;
    // Writes header and name; returns the position of the header.
    int64_t WriteEntryStart(const TEntryHeader& header, const std::string& name);
    // Patches the header at headerPosition to header and moves to the end.
    void PatchEntry(int64_t headerPosition, const TEntryHeader& header, int64_t end);
    // Copies size bytes of source to dest as a method 0 entry's data; returns their sum.
    uint32_t StoreFrom(TStream& source, int32_t size);

    TStream& dest_;
    TArchiveHeader header_;
    int64_t headerPosition_;
    int64_t totalSize_ = 0;
    std::string emptyAtEnd_;  // the first empty entry behind the last one with data
};

}  // namespace zki
