/*
 * Reads and writes the archive side of TZKInstCompress: archive headers, entry headers, the walk
 * over entries, and the expansion of one entry with its key and checksum tests. WalkArchive reads
 * the archive header, then hands each entry header and name to a visitor and moves past the stored
 * data. ExtractFile uses it with TExpandNamedEntry. ExpandEntryWithin dispatches by method (a
 * plain copy, the codec engine, or the OnExpand handler) and then checks the sum.
 */
#include "instcompress/InstCompress.h"

#include <cstring>

#include "instcompress/CodecEngine.h"
#include "platform/Strings.h"
#include "platform/System.h"

namespace zki {

TArchiveHeader TZKInstCompress::MakeArchiveHeader(const std::string& compressID, int32_t totalSize,
                                                  uint8_t archiveType) const
{
    TArchiveHeader h;
    h.Magic = {'S', 'P', 'I', 'S', 0x1A};
    // The ID is cut, or padded with zero bytes, to exactly three.
    for (size_t i = 0; i < 3; ++i) h.CompressID[i] = i < compressID.size() ? compressID[i] : '\0';
    h.TotalSize = totalSize;
    h.ArchiveType = archiveType;
    h.Reserved = 0;
    // Only a positive key marks the archive keyed; a negative key leaves the flag 0.
    h.KeyFlag = key_ > 0 ? kKeyFlagKeyed : 0;
    return h;
}

uint8_t TZKInstCompress::RecognizeMethod(const std::string& compressID) const
{
    // The built-in IDs are tried first. The OnRecognize handler is asked only about other IDs, and
    // any ID it accepts becomes method 3.
    for (int i = 0; i < kMethodCount; ++i) {
        if (compressID == kMethodIDs[i]) return static_cast<uint8_t>(i);
    }
    if (onRecognize_) {
        bool recognized = false;
        onRecognize_(compressID, recognized);
        if (recognized) return kMethodCUS;
    }
    Refuse<EUnrecognizedCompressionMethod>(compressID);
}

void TZKInstCompress::ReadArchiveHeader(TStream& archive, TArchiveHeader& header, std::string& compressID) const
{
    compressID.resize(3);
    // When fewer bytes remain than a header holds, nothing is read. The header is made with
    // TotalSize 0, so WalkArchive visits no entry.
    if (archive.Size() - archive.Position() < kArchiveHeaderSize) {
        // Too short to hold a header: an archive without entries.
        header = MakeArchiveHeader(compressID, 0, kArchiveTypeMulti);
        return;
    }
    uint8_t bytes[kArchiveHeaderSize];
    archive.ReadBuffer(bytes, kArchiveHeaderSize);
    header = TArchiveHeader::Decode(bytes);
    RefuseIf<EInvalidHeader>(!header.HasMagic());
    RefuseIf<EInvalidHeaderArchiveType>(header.ArchiveType != kArchiveTypeMulti);
    compressID.assign(header.CompressID.data(), 3);
    // Called only for its refusal: an unknown ID raises EUnrecognizedCompressionMethod before any
    // entry is read.
    RecognizeMethod(compressID);
}

bool TZKInstCompress::ReadEntryHeader(TStream& archive, TEntryHeader& header, std::string& name) const
{
    uint8_t bytes[kEntryHeaderSize];
    if (archive.Read(bytes, kEntryHeaderSize) != kEntryHeaderSize) return false;
    header = TEntryHeader::Decode(bytes);
    // A negative name length ends the walk as if the archive had ended.
    if (header.NameLength < 0) return false;
    name.assign(static_cast<size_t>(header.NameLength), '\0');
    int32_t got = 0;
    while (got < header.NameLength) {
        const int32_t n = archive.Read(name.data() + got, header.NameLength - got);
        // Read may return fewer bytes than asked, hence the loop. A read of zero or less ends the
        // walk.
        if (n <= 0) return false;
        got += n;
    }
    return true;
}

TArchiveHeader TZKInstCompress::WalkArchive(TStream& archive, const TEntryVisitor& visit)
{
    TArchiveHeader archiveHeader;
    std::string compressID;
    ReadArchiveHeader(archive, archiveHeader, compressID);
    // Signed 32-bit in the format; summed in 64 bits so that hostile sizes
    // cannot overflow, which gives the same comparisons for honest archives.
    int64_t done = 0;
    TEntryHeader header;
    std::string name;
    while (ReadEntryHeader(archive, header, name)) {
        // The test follows the header read, so the header behind the total is read but not
        // visited. The total counts expanded sizes: with TotalSize 100, entries of 60 and 40 are
        // visited and a third is not.
        if (done >= archiveHeader.TotalSize) break;
        RefuseIf<EInvalidHeader>(header.CompressedSize < 0);
        const int64_t dataStart = archive.Position();
        visit(header, name, archive, compressID);
        // The next header follows the stored data, whatever the visitor read.
        archive.SetPosition(dataStart + header.CompressedSize);
        done += header.ExpandedSize;
    }
    return archiveHeader;
}

// ExtractFile's visitor: expands the entry of the wanted name into Dest.
// A named type rather than a lambda, because std::function keeps the
// target's type name in the image, and a lambda's is several lines long.
struct TExpandNamedEntry {
    TZKInstCompress& Component;
    TStream& Dest;
    const std::string& EntryName;

    void operator()(const TEntryHeader& h, const std::string& name, TStream& stream,
                    const std::string& compressID) const
    {
        // Names match ignoring ASCII case, and every matching entry is expanded, not only the
        // first.
        if (!SameTextAscii(name, EntryName)) return;
        Component.ExpandEntry({Dest, stream, h, compressID});
    }
};

void TZKInstCompress::ExtractFile(const std::string& archiveFileName, TStream& dest, const std::string& entryName)
{
    TFileStream archive(archiveFileName, TFileMode::OpenReadExclusive);
    WalkArchive(archive, TExpandNamedEntry {*this, dest, entryName});
}

void TZKInstCompress::ExpandEntry(const TEntryRequest& entry) { ExpandEntryWithin(entry, INT32_MAX); }

TEntryResult TZKInstCompress::ExpandEntryWithin(const TEntryRequest& entry, int32_t outputLimit)
{
    const TEntryHeader& h = entry.Header;
    // A keyed entry that needs decoding is refused before anything is read when no key is set.
    // Method 0 entries are copied either way.
    RefuseIf<EInvalidKey>(h.Method != kMethodNON && h.KeyFlag > 0 && key_ == 0);
    TEntryResult result;
    const uint32_t started = TickCount();
    // Holds the start tick while the entry runs, and the elapsed ticks afterwards.
    elapsedTime_ = static_cast<int32_t>(started);
    switch (h.Method) {
    case kMethodNON:
        // Method 0 copies the stored bytes unchanged, and its Sum stays 0.
        if (h.CompressedSize > 0) {
            entry.Dest.CopyFrom(entry.Archive, h.CompressedSize);
            result.Written = h.CompressedSize;
        }
        break;
    case kMethodRLE:
    case kMethodLZH:
    case kMethodLH5:
        try {
            const TCodecResult run = RunCodec({.Codecs = kExpanders,
                                               .Settings = *this,
                                               .Sink = entry.Dest,
                                               .Source = entry.Archive,
                                               .SourceSize = h.CompressedSize,
                                               .ExpandedSize = h.ExpandedSize,
                                               .Method = h.Method,
                                               .KeyedInput = h.KeyFlag == kKeyFlagKeyed,
                                               .OutputLimit = outputLimit});
            result.Sum = run.Sum;
            result.Written = run.Written;
        } catch (const ELZHBadDecodeTable&) {
            // For a keyed entry, an undecodable table is reported as a wrong key. Otherwise the
            // exception propagates unchanged.
            RefuseIf<EInvalidKey>(h.KeyFlag > 0);
            throw;
        }
        break;
    case kMethodCUS:
        if (onExpand_) {
            int32_t sum = 0;
            onExpand_(entry.Dest, entry.Archive, h.CompressedSize, h.ExpandedSize, entry.CompressID, sum);
            result.Sum = static_cast<uint32_t>(sum);
        }
        break;
    default: break;
    }
    elapsedTime_ = static_cast<int32_t>(TickCount() - started);
    // The checksum test, for every method but 0 (whose checksum is not used).
    const uint32_t checksum = static_cast<uint32_t>(h.Checksum);
    if (h.Method != kMethodNON && result.Sum != checksum) {
        // A mismatch in an unkeyed entry is bad data. A keyed entry passes when its sum plus the
        // key equals the stored checksum: a sum of 1000 with key 5 passes against 1005, and
        // anything else raises EInvalidKey.
        RefuseIf<EBadChecksum>(h.KeyFlag <= 0);
        RefuseIf<EInvalidKey>(result.Sum + static_cast<uint32_t>(key_) != checksum);
    }
    return result;
}

void TZKInstCompress::SetCompressLevel(int32_t level)
{
    RefuseIf<EInvalidCompressLevel>(level < kMinCompressLevel || level > kMaxCompressLevel);
    compressLevel_ = level;
}

void TZKInstCompress::SetTargetPath(const std::string& path)
{
    targetPath_ = path;
    // A backslash is added unless the path already ends in one. An empty path stays empty.
    if (!path.empty() && path.back() != '\\') targetPath_ += '\\';
}

}  // namespace zki
