// Writing solid LZMA archives (the format: instcompress/lzma/SolidLzma.h).
#include <algorithm>

#include "instcompress/ArchiveWriter.h"
#include "instcompress/lzma/LzmaEncodeBlock.h"
#include "package/OrderedWork.h"
#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "programs/zki/CreateArchive.h"

namespace zki {

namespace fs = std::filesystem;

namespace {

// One file of a block, read.
struct TMember {
    size_t Input = 0;     // index into the inputs
    // The byte offset of the member inside the block's expanded buffer, which is also the running
    // ExpandedSize at the moment it was added.
    uint32_t Offset = 0;  // where its bytes begin in the block
    int32_t Size = 0;
    // Checksum of the member's own bytes, filled in by Compress together with DateTime.
    uint32_t Sum = 0;
    uint32_t DateTime = 0;
};

struct TBlock {
    std::vector<TMember> Members;
    // The sum of the members' sizes, and so the size of the buffer Compress reads them into.
    uint32_t ExpandedSize = 0;
    // The encoder's properties and stream; the stream is emptied once the block is written.
    TLzmaBlock Encoded;
};

// The extension of an entry name, lower-case ASCII, for grouping alike files.
std::string ExtensionOf(const std::string& name)
{
    const size_t slash = name.find_last_of('\\');
    const size_t dot = name.find_last_of('.');
    // A dot before the last backslash belongs to a folder, so "docs.v2\readme" has no extension;
    // only backslash counts as a separator.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = name.substr(dot + 1);
    // Only ASCII A-Z are lowered; other bytes stay as they are.
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension;
}

// Reads the block's files and compresses them.
void Compress(TBlock& block, const std::vector<TInputFile>& inputs, const TCreateOptions& options)
{
    // The whole block is held in memory, each member at its Offset, and compressed as one LZMA
    // stream.
    std::vector<uint8_t> bytes(block.ExpandedSize);
    for (TMember& member : block.Members) {
        const TInputFile& input = inputs[member.Input];
        TFileStream file(TextFromPath(input.Source), TFileMode::OpenReadShared);
        // The size was measured before the blocks were laid out, and a different size now would
        // shift the offsets of every later member, so the file is refused instead.
        if (file.Size() != member.Size)
            throw EInputError(TextFromPath(input.Source) + ": the file changed its size while being read");
        if (member.Size > 0) file.ReadBuffer(bytes.data() + member.Offset, member.Size);
        member.Sum = ChecksumOf(bytes.data() + member.Offset, static_cast<size_t>(member.Size));
        member.DateTime = EntryDateTime(input.Source, options.SourceDateEpoch);
    }
    block.Encoded = LzmaEncodeBlock(bytes.data(), bytes.size(), options.Level, options.Dictionary);
}

// Every member gets the CUS method and the stored size of its own record, not of the block; the
// checksum is of its expanded bytes.
TEntryHeader MemberHeader(const TMember& member, int32_t storedSize, const std::string& name)
{
    TEntryHeader header;
    header.NameLength = static_cast<int16_t>(name.size());
    header.DateTime = member.DateTime;
    header.Attributes = kAttributeArchive;
    header.ExpandedSize = member.Size;
    header.CompressedSize = storedSize;
    header.Method = kMethodCUS;
    header.Checksum = static_cast<int32_t>(member.Sum);
    return header;
}

}  // namespace

TCreateSummary WriteSolidArchive(TStream& dest, const std::vector<TInputFile>& inputs, const TCreateOptions& options,
                                 const TCreateProgress& progress)
{
    if (options.Key != 0) throw EInputError("solid LZMA archives take no key");
    const std::vector<int64_t> sizes = CheckInputSizes(inputs);
    int64_t totalBytes = 0;
    for (int64_t size : sizes) totalBytes += size;

    // Empty files first, as stored entries; the rest by extension, then name.
    std::vector<size_t> empty, order;
    // Empty files go to their own list and never enter a block, so no block holds a zero-size
    // member.
    for (size_t i = 0; i < inputs.size(); ++i) (sizes[i] == 0 ? empty : order).push_back(i);
    // Sorting by extension places alike files side by side in a block; the stable sort keeps input
    // order for equal names.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const std::string x = ExtensionOf(inputs[a].Name), y = ExtensionOf(inputs[b].Name);
        return x != y ? x < y : inputs[a].Name < inputs[b].Name;
    });
    // As few blocks as the limit allows, of about equal size, so that the
    // jobs that compress (and later expand) them finish together.
    const int64_t limit = std::clamp<int64_t>(options.SolidBlock, 1, kMaxSolidBlock);
    // For 250 MB of files and a 100 MB limit: count is 3, and target rounds 250/3 up to 84 MB.
    const int64_t count = std::max<int64_t>(1, (totalBytes + limit - 1) / limit);
    const int64_t target = (totalBytes + count - 1) / count;
    std::vector<TBlock> blocks;
    for (size_t index : order) {
        // A file starts a new block when it would pass the target, unless the current block is
        // still empty, so a file bigger than the target gets a block of its own and files are
        // never split.
        if (blocks.empty() ||
            (blocks.back().ExpandedSize > 0 && int64_t {blocks.back().ExpandedSize} + sizes[index] > target))
            blocks.emplace_back();
        TBlock& block = blocks.back();
        block.Members.push_back({index, block.ExpandedSize, static_cast<int32_t>(sizes[index]), 0, 0});
        block.ExpandedSize += static_cast<uint32_t>(sizes[index]);
    }

    TZKInstCompress settings;
    TArchiveWriter writer(dest, settings, kSolidLzmaId);
    TCreateSummary summary;
    // Empty files are written first, as entries with no stored bytes.
    for (size_t index : empty) {
        writer.Add(PrepareEntry(settings, inputs[index].Name, nullptr, 0, kMethodNON,
                                EntryDateTime(inputs[index].Source, options.SourceDateEpoch)));
        ++summary.Entries;
    }

    // Up to Jobs blocks compressed at once; each written in order as it ends.
    const size_t jobs = static_cast<size_t>(std::max(options.Jobs, 1));
    int64_t done = 0;
    TOrderedWork work;
    work.Window = jobs;
    // Do may run on several blocks at once; Finish receives them in block order, so the archive is
    // written in the order the blocks were laid out.
    work.Do = [&](size_t b, size_t) { Compress(blocks[b], inputs, options); };
    work.Finish = [&](size_t b, std::exception_ptr failure) {
        if (failure) std::rethrow_exception(failure);
        TBlock& block = blocks[b];
        // The block's own record goes with its last file, behind the others.
        int64_t blockRecord = dest.Position();
        for (size_t m = 0; m + 1 < block.Members.size(); ++m)
            blockRecord +=
                kEntryHeaderSize + static_cast<int64_t>(inputs[block.Members[m].Input].Name.size()) + kSolidMemberSize;
        blockRecord += kEntryHeaderSize + static_cast<int64_t>(inputs[block.Members.back().Input].Name.size());
        for (size_t m = 0; m < block.Members.size(); ++m) {
            const TMember& member = block.Members[m];
            const std::string& name = inputs[member.Input].Name;
            // Where this entry's stored bytes begin, just past its header and name.
            const int64_t record = dest.Position() + kEntryHeaderSize + static_cast<int64_t>(name.size());
            TPreparedEntry entry;
            entry.Name = name;
            if (m + 1 == block.Members.size()) {
                // The last member carries the block: a marker at 0, the encoder properties from 1,
                // the expanded size at 6, the stream size at 10 and this member's offset at 14,
                // little-endian, followed by the stream itself.
                entry.Stored.resize(kSolidStartSize);
                entry.Stored[0] = kSolidBlockStart;
                std::copy(block.Encoded.Props.begin(), block.Encoded.Props.end(), entry.Stored.begin() + 1);
                PutLE32(entry.Stored.data() + 6, block.ExpandedSize);
                PutLE32(entry.Stored.data() + 10, static_cast<uint32_t>(block.Encoded.Stream.size()));
                PutLE32(entry.Stored.data() + 14, member.Offset);
                entry.Stored.insert(entry.Stored.end(), block.Encoded.Stream.begin(), block.Encoded.Stream.end());
            } else {
                entry.Stored.resize(kSolidMemberSize);
                entry.Stored[0] = kSolidMember;
                // Every other member holds the forward distance from its own stored data to the
                // block record, and its offset inside the block.
                PutLE32(entry.Stored.data() + 1, static_cast<uint32_t>(blockRecord - record));
                PutLE32(entry.Stored.data() + 5, member.Offset);
            }
            // The limit is checked before each entry is added, so nothing is written past MaxEnd.
            if (options.MaxEnd && record + static_cast<int64_t>(entry.Stored.size()) > *options.MaxEnd)
                throw EInputError("the archive would pass the 2 GiB a package may hold");
            entry.Header = MemberHeader(member, static_cast<int32_t>(entry.Stored.size()), name);
            writer.Add(entry);
            summary.StoredBytes += static_cast<int64_t>(entry.Stored.size());
            ++summary.Entries;
        }
        summary.ExpandedBytes += block.ExpandedSize;
        done += block.ExpandedSize;
        // Freeing the stream keeps at most a window of encoded blocks in memory at once.
        block.Encoded.Stream = {};  // written: its memory goes
        if (progress) progress(done, totalBytes);
        return true;
    };
    RunOrderedWork(jobs, blocks.size(), work);
    // Called only after every block has been written.
    writer.Finish();
    return summary;
}

}  // namespace zki
