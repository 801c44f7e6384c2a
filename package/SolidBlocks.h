// The solid blocks of an archive as its entries' records describe them
// (the format: instcompress/lzma/SolidLzma.h), for tools that show where
// each file is stored. A solid block's compressed bytes belong to all its
// files at once, so a listing charges them to the block rather than to one
// file. Only the records are read, never the LZMA streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/ArchiveOperations.h"

namespace zki {

// One block, numbered from 1 in the order of its start record.
struct TSolidBlockInfo {
    int64_t Record = 0;         // the start record's position in the archive stream
    size_t StartEntry = 0;      // the entry that holds the start record (the block's last file)
    int32_t Files = 0;          // how many entries lie in the block
    int64_t FilesSize = 0;      // their expanded sizes, as their headers give them
    int64_t StoredSize = 0;     // the data of its entries: their records and the stream
    uint32_t ExpandedSize = 0;  // as the start record gives it
    uint32_t StreamSize = 0;
    uint32_t Dictionary = 0;
};

struct TSolidLayout {
    std::vector<TSolidBlockInfo> Blocks;
    // Per entry of the scan: the index of its block in Blocks, or kNoBlock
    // for an entry outside the blocks (an empty file) or one whose record
    // does not read.
    std::vector<size_t> BlockOf;
    // An entry whose record does not read, with the reason.
    std::vector<TEntryFailure> Failures;

    static constexpr size_t kNoBlock = static_cast<size_t>(-1);
};

// The blocks of the archive that scan describes (its stream: archive).
// An archive that is not solid LZMA has no blocks. Entries whose data the
// scan found cut short are left out (the scan reports them). Never raises
// for a record that does not read: it becomes a failure of its entry.
TSolidLayout ReadSolidLayout(TStream& archive, const TArchiveScan& scan);

}  // namespace zki
