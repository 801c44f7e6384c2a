// The solid blocks of an archive (SolidBlocks.h): every method 3 entry's
// record is read with the decoder's own reading (ReadSolidRecord), so that
// what a listing shows is what expanding would find; files are gathered
// under the start record their record leads to.
#include "package/SolidBlocks.h"

#include <map>

#include "instcompress/ArchiveFormat.h"
#include "instcompress/lzma/SolidLzma.h"

namespace zki {

TSolidLayout ReadSolidLayout(TStream& archive, const TArchiveScan& scan)
{
    TSolidLayout layout;
    layout.BlockOf.assign(scan.Entries.size(), TSolidLayout::kNoBlock);
    if (scan.CompressID != kSolidLzmaId) return layout;
    const int64_t archiveSize = archive.Size();
    std::vector<TSolidRecord> records(scan.Entries.size());
    std::vector<bool> read(scan.Entries.size(), false);
    for (size_t i = 0; i < scan.Entries.size(); ++i) {
        const TEntryInfo& entry = scan.Entries[i];
        if (entry.Header.Method != kMethodCUS) continue;
        if (entry.DataOffset + entry.Header.CompressedSize > archiveSize) continue;
        try {
            archive.SetPosition(entry.DataOffset);
            records[i] = ReadSolidRecord(archive, entry.Header.CompressedSize);
            read[i] = true;
        } catch (...) {
            layout.Failures.push_back({entry.Name, CurrentExceptionMessage()});
        }
    }
    // Blocks in the order of their start records, which is the order of
    // the entries that hold them.
    std::map<int64_t, size_t> blockAt;
    for (size_t i = 0; i < scan.Entries.size(); ++i) {
        if (!read[i] || records[i].Block.Record != scan.Entries[i].DataOffset) continue;
        const TSolidBlockStart& start = records[i].Block;
        blockAt[start.Record] = layout.Blocks.size();
        TSolidBlockInfo block;
        block.Record = start.Record;
        block.StartEntry = i;
        block.ExpandedSize = start.ExpandedSize;
        block.StreamSize = start.StreamSize;
        block.Dictionary = start.Dictionary();
        layout.Blocks.push_back(block);
    }
    for (size_t i = 0; i < scan.Entries.size(); ++i) {
        if (!read[i]) continue;
        const auto found = blockAt.find(records[i].Block.Record);
        if (found == blockAt.end()) {
            // A start record that no entry holds as its own (or whose entry
            // does not read): no block of the listing can claim the file.
            layout.Failures.push_back({scan.Entries[i].Name, "the file's solid block is no entry's block record"});
            continue;
        }
        TSolidBlockInfo& block = layout.Blocks[found->second];
        layout.BlockOf[i] = found->second;
        ++block.Files;
        block.FilesSize += scan.Entries[i].Header.ExpandedSize;
        block.StoredSize += scan.Entries[i].Header.CompressedSize;
    }
    return layout;
}

}  // namespace zki
