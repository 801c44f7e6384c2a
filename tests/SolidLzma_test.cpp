// Solid LZMA archives read as untrusted input: every file of a block comes
// back byte for byte, in order or alone; a damaged record, a file that lies
// past its block, a dictionary above the limit or a damaged stream is a
// clear error, never a crash or a wrong file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instcompress/ArchiveWriter.h"
#include "instcompress/lzma/LzmaEncodeBlock.h"
#include "instcompress/lzma/SolidLzma.h"
#include "package/ArchiveOperations.h"
#include "platform/ByteOrder.h"

using namespace zki;

namespace {

using TBytes = std::vector<uint8_t>;

// The second text repeats words of the first, so the single LZMA stream can hold matches that
// reach back across a file boundary. The lengths are 16, 47 and 11, so the block is 74 bytes.
const std::vector<std::string> kFiles = {"the first file, ", "then a second one that repeats the first file, ",
                                         "and a third"};

// An archive of one block holding kFiles, written by hand from the format.
TBytes SolidArchive()
{
    std::string all;
    for (const std::string& f : kFiles) all += f;
    const TLzmaBlock block = LzmaEncodeBlock(reinterpret_cast<const uint8_t*>(all.data()), all.size(), 5);
    TZKInstCompress settings;
    TMemoryStream out;
    TArchiveWriter writer(out, settings, kSolidLzmaId);
    const size_t nameSize = 1;  // names "a", "b", "c"
    // The block record belongs to the last entry. It lies past the archive header, then each
    // earlier entry's header, one-byte name and member record, then the last entry's own header
    // and name. With three files that is the same offset as RecordOf(2).
    int64_t blockRecord = kArchiveHeaderSize;
    for (size_t i = 0; i + 1 < kFiles.size(); ++i) blockRecord += kEntryHeaderSize + nameSize + kSolidMemberSize;
    blockRecord += kEntryHeaderSize + nameSize;
    uint32_t offset = 0;
    for (size_t i = 0; i < kFiles.size(); ++i) {
        TPreparedEntry entry;
        entry.Name = std::string(1, static_cast<char>('a' + i));
        // The record starts after this entry's header and name. A member stores blockRecord minus
        // this value, a forward distance from its own record to the block record.
        const int64_t record = out.Position() + kEntryHeaderSize + nameSize;
        if (i + 1 == kFiles.size()) {
            // The block-start record holds the marker at byte 0 and the props from byte 1. At 6 is
            // the size of the whole uncompressed block (74), at 10 the size of the compressed
            // stream, and at 14 this file's offset in the block. The stream follows.
            entry.Stored.assign(kSolidStartSize, 0);
            entry.Stored[0] = kSolidBlockStart;
            std::copy(block.Props.begin(), block.Props.end(), entry.Stored.begin() + 1);
            PutLE32(entry.Stored.data() + 6, static_cast<uint32_t>(all.size()));
            PutLE32(entry.Stored.data() + 10, static_cast<uint32_t>(block.Stream.size()));
            PutLE32(entry.Stored.data() + 14, offset);
            entry.Stored.insert(entry.Stored.end(), block.Stream.begin(), block.Stream.end());
        } else {
            // The member record holds the marker at byte 0, the distance to the block record at 1,
            // and this file's offset in the block at 5, both little-endian.
            entry.Stored.assign(kSolidMemberSize, 0);
            entry.Stored[0] = kSolidMember;
            PutLE32(entry.Stored.data() + 1, static_cast<uint32_t>(blockRecord - record));
            PutLE32(entry.Stored.data() + 5, offset);
        }
        entry.Header.NameLength = 1;
        // ExpandedSize and Checksum describe the file's own text. CompressedSize covers only the
        // record stored for this entry.
        entry.Header.ExpandedSize = static_cast<int32_t>(kFiles[i].size());
        entry.Header.CompressedSize = static_cast<int32_t>(entry.Stored.size());
        entry.Header.Method = kMethodCUS;
        entry.Header.Checksum =
            static_cast<int32_t>(ChecksumOf(reinterpret_cast<const uint8_t*>(kFiles[i].data()), kFiles[i].size()));
        writer.Add(entry);
        // Offsets add up the lengths before each file: 0, 16, then 63, so the last file ends at
        // 74, the block's size.
        offset += static_cast<uint32_t>(kFiles[i].size());
    }
    writer.Finish();
    return out.Bytes();
}

// Every entry of archive, tested; the failures' messages.
std::vector<std::string> Failures(const TBytes& archive)
{
    // A component needs AttachSolidLzma before it can read these records. TestArchive's per-entry
    // failures and an exception that stops the walk both become messages, so a test sees either
    // kind the same way.
    TZKInstCompress component;
    AttachSolidLzma(component);
    TMemoryStream stream(archive);
    std::vector<std::string> messages;
    try {
        for (const TEntryFailure& failure : TestArchive(component, stream))
            messages.push_back(failure.Name + ": " + failure.Message);
    } catch (const std::exception& error) {
        messages.push_back(error.what());
    }
    return messages;
}

// The offset of entry index's record in the archive.
size_t RecordOf(size_t index)
{
    // This counts every earlier entry as a member with a one-byte name. That holds for indices 0
    // to 2 of this archive, because only the last entry carries the block.
    return kArchiveHeaderSize + index * (kEntryHeaderSize + 1 + kSolidMemberSize) + kEntryHeaderSize + 1;
}

TEST(SolidLzma, EveryFileComesBackInOrderAndAlone)
{
    const TBytes archive = SolidArchive();
    EXPECT_TRUE(Failures(archive).empty());
    // The middle file alone, then the first: the decoder starts over.
    for (const size_t index : {size_t {1}, size_t {0}, size_t {2}}) {
        TZKInstCompress component;
        AttachSolidLzma(component);
        TMemoryStream stream(archive);
        TMemoryStream out;
        // The walk visits every entry but expands only the one whose one-letter name matches
        // index, so out holds exactly that file.
        component.WalkArchive(stream,
                              [&](const TEntryHeader& h, const std::string& name, TStream& s, const std::string& id) {
                                  if (name[0] == 'a' + static_cast<int>(index))
                                      ExpandAndVerify(component, out, h, s, id);
                              });
        EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().end()), kFiles[index]);
    }
}

TEST(SolidLzma, HostileBlocksAreClearErrors)
{
    const TBytes good = SolidArchive();
    const size_t blockRecord = RecordOf(2);
    // Each case overwrites Bytes at At in a copy of the good archive. RecordOf(0)+1 is member a's
    // distance field, and 0x70 as its top byte sends it far past the archive. RecordOf(1)+5 is
    // member b's offset, 240 against a 74-byte block. blockRecord+2 lands in the props, and
    // blockRecord+6 sets the block's size to 5.
    const struct {
        const char* What;
        size_t At;
        std::vector<uint8_t> Bytes;  // written at At
        std::string Message;
    } cases[] = {
        {"a member pointing nowhere", RecordOf(0) + 1, {0, 0, 0, 0}, "points at no block after it"},
        {"a member pointing past the end", RecordOf(0) + 1, {0, 0, 0, 0x70}, "lies outside the archive"},
        {"a member past its block", RecordOf(1) + 5, {0xF0, 0, 0, 0}, "lie past its solid block's end"},
        {"an unknown record", RecordOf(0), {7}, "record does not read"},
        {"a dictionary of 1 GiB", blockRecord + 2, {0, 0, 0, 0x40}, "more than 67108864"},
        {"a block shorter than its files", blockRecord + 6, {5, 0, 0, 0}, "lie past its solid block's end"},
        {"damaged stream", blockRecord + kSolidStartSize + 8, {0xFF, 0xFF, 0xFF}, ""},
    };
    // An empty Message matches any failure, because find of an empty string returns zero. The
    // damaged stream only has to be refused, whatever the words.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TBytes archive = good;
        std::copy(c.Bytes.begin(), c.Bytes.end(), archive.begin() + static_cast<ptrdiff_t>(c.At));
        const std::vector<std::string> failures = Failures(archive);
        ASSERT_FALSE(failures.empty()) << "accepted";
        bool named = false;
        for (const std::string& f : failures) named = named || f.find(c.Message) != std::string::npos;
        EXPECT_TRUE(named) << failures.front();
    }
}

}  // namespace
