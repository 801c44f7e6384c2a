// Writing archives.
//
// An archive is written front to back: TArchiveWriter puts a header with
// TotalSize 0 at the destination's position, appends entries, and Finish
// patches TotalSize in place. Entries are prepared apart from the writer
// (PrepareEntry), so that callers may compress several at once on their own
// threads and add them in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "instcompress/InstCompress.h"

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
// are never keyed. Uses settings' Key and OnShowProgress only, so one
// settings object may serve several threads when it has no handler.
TPreparedEntry PrepareEntry(const TZKInstCompress& settings, const std::string& name, const uint8_t* data,
                            int32_t size, uint8_t method, uint32_t dosDateTime,
                            uint16_t attributes = kAttributeArchive);

class TArchiveWriter {
public:
    // Writes the archive header now. compressID names the archive's method.
    TArchiveWriter(TStream& dest, const TZKInstCompress& settings, const std::string& compressID = "LH5");

    void Add(const TPreparedEntry& entry);
    // Patches TotalSize and leaves dest behind the last entry.
    void Finish();

    int32_t TotalSize() const { return static_cast<int32_t>(totalSize_); }

private:
    TStream& dest_;
    TArchiveHeader header_;
    int64_t headerPosition_;
    int64_t totalSize_ = 0;
};
