/*
 * Turns source bytes into archive entries and writes them into a destination stream. PrepareEntry,
 * AddFromStream and AddCompressed all compress through CompressEntry and build headers through
 * MakeEntryHeader, which is why the three give the same bytes. TArchiveWriter keeps the running
 * TotalSize and the first trailing empty entry's name across calls. Its constructor writes a
 * placeholder archive header, entries are appended, and Finish must come last to patch TotalSize
 * into that header.
 */
#include "instcompress/ArchiveWriter.h"

#include "instcompress/CodecCompress.h"

namespace zki {

namespace {

// Refuses methods no entry can be written with: 1 (no RLE compressor) and
// those past the compressors' table or without a compressor.
void RefuseUnwritableMethod(uint8_t method)
{
    // Method 1 is refused with its own reason before the general check below.
    if (method == kMethodRLE) Refuse<EUnrecognizedCompressionMethod>(EUnrecognizedCompressionMethod::TRleDisabled {});
    // Method 3 is named by its ID "CUS"; a number past the table, such as 7, is named by its
    // digits.
    if (method != kMethodNON && method != kMethodLZH && method != kMethodLH5)
        Refuse<EUnrecognizedCompressionMethod>(method < kMethodCount ? kMethodIDs[method] : std::to_string(method));
}

// The header of an entry: method 0 with sum when compressed did not shrink,
// else method with the compressed size, keyed when settings have a Key.
TEntryHeader MakeEntryHeader(const TZKInstCompress& settings, const std::string& name, int32_t size, uint8_t method,
                             uint32_t dosDateTime, uint16_t attributes, const TCompressedEntry& compressed)
{
    TEntryHeader h;
    h.NameLength = static_cast<int16_t>(name.size());
    h.DateTime = dosDateTime;
    h.Attributes = attributes;
    h.ExpandedSize = size;
    // An entry that did not shrink stores its raw bytes, so its header says method 0 whatever was
    // asked, is never keyed, and stores the plain sum.
    if (compressed.Shrunk) {
        const bool keyed = settings.Key() != 0;
        h.Method = method;
        h.CompressedSize = compressed.Size;
        h.KeyFlag = keyed ? kKeyFlagKeyed : 0;
        // The Key is added with 32-bit wrap; Sum 1000 with Key 5 stores Checksum 1005.
        h.Checksum = static_cast<int32_t>(compressed.Sum + (keyed ? static_cast<uint32_t>(settings.Key()) : 0u));
    } else {
        h.Method = kMethodNON;
        h.CompressedSize = size;
        h.KeyFlag = 0;
        h.Checksum = static_cast<int32_t>(compressed.Sum);
    }
    return h;
}

}  // namespace

TCompressedEntry CompressEntry(const TZKInstCompress& settings, const std::string& name, TStream& source, int32_t size,
                               uint8_t method, TStream& sink)
{
    // A negative size is refused before the method, so a bad size wins over a bad method.
    RefuseIf<EArchiveLimit>(size < 0, EArchiveLimit::EntryTooLarge, name);
    RefuseUnwritableMethod(method);
    TCompressedEntry result;
    // Method 0 returns Shrunk false with Sum 0; PrepareEntry and AddFromStream then compute the
    // sum from the raw bytes.
    if (method == kMethodNON) return result;
    const int64_t start = source.Position();
    try {
        const TCodecResult run = RunCodec({.Codecs = kCompressors,
                                           .Settings = settings,
                                           .Sink = sink,
                                           .Source = source,
                                           .SourceSize = size,
                                           .Method = method});
        result.Sum = run.Sum;
        result.Size = run.Written;
        // Not shrunk only when a nonempty source gave output at least as long: size 100 with 100
        // written is stored raw, while size 0 always counts as shrunk and keeps its method.
        result.Shrunk = !(run.Written >= size && size > 0);
        // The codec takes a source that ends early as ending there.
        if (source.Position() - start != size) throw EReadError(source.Name());
    } catch (const EUnableToCompress&) {
        // A codec that gives up counts as not shrinking; Sum stays 0 for the caller to fill, and
        // other exceptions pass through.
        result.Shrunk = false;
    }
    return result;
}

TPreparedEntry PrepareEntry(const TZKInstCompress& settings, const std::string& name, const uint8_t* data, int32_t size,
                            uint8_t method, uint32_t dosDateTime, uint16_t attributes)
{
    // NameLength is an int16_t, so a longer name could not be recorded.
    RefuseIf<EArchiveLimit>(name.size() > INT16_MAX, EArchiveLimit::NameTooLong, name);
    RefuseIf<EArchiveLimit>(size < 0, EArchiveLimit::EntryTooLarge, name);
    TPreparedEntry entry;
    entry.Name = name;
    TCompressedEntry compressed;
    if (method != kMethodNON) {
        TMemoryStream source(std::vector<uint8_t>(data, data + size));
        TMemoryStream sink;
        compressed = CompressEntry(settings, name, source, size, method, sink);
        // The sink's bytes are taken only when the compressed form is kept.
        if (compressed.Shrunk) entry.Stored = std::move(sink.Bytes());
    }
    if (!compressed.Shrunk) {
        // Both a method 0 request and an unshrunk entry end here with the raw bytes and their sum.
        compressed.Sum = ChecksumOf(data, static_cast<size_t>(size));
        entry.Stored.assign(data, data + size);
    }
    entry.Header = MakeEntryHeader(settings, name, size, method, dosDateTime, attributes, compressed);
    return entry;
}

// headerPosition_ records where the archive starts in dest, which need not be 0, so Finish patches
// the right bytes.
TArchiveWriter::TArchiveWriter(TStream& dest, const TZKInstCompress& settings, const std::string& compressID)
        : dest_(dest), header_(settings.MakeArchiveHeader(compressID, 0, kArchiveTypeMulti)),
          headerPosition_(dest.Position())
{
    const auto bytes = header_.Encode();
    dest_.WriteBuffer(bytes.data(), kArchiveHeaderSize);
}

int64_t TArchiveWriter::CheckEntry(const std::string& name, int32_t size) const
{
    RefuseIf<EArchiveLimit>(name.size() > INT16_MAX, EArchiveLimit::NameTooLong, name);
    RefuseIf<EArchiveLimit>(size < 0, EArchiveLimit::EntryTooLarge, name);
    // The total is formed in 64 bits so it cannot overflow before the test; totalSize_ INT32_MAX -
    // 10 plus size 20 is refused.
    const int64_t total = totalSize_ + size;
    RefuseIf<EArchiveLimit>(total > INT32_MAX, EArchiveLimit::ArchiveTooLarge, name);
    return total;
}

int64_t TArchiveWriter::WriteEntryStart(const TEntryHeader& header, const std::string& name)
{
    const int64_t position = dest_.Position();
    const auto bytes = header.Encode();
    dest_.WriteBuffer(bytes.data(), kEntryHeaderSize);
    // The name has no terminator; readers know its length only from NameLength.
    dest_.WriteBuffer(name.data(), static_cast<int32_t>(name.size()));
    return position;
}

void TArchiveWriter::PatchEntry(int64_t headerPosition, const TEntryHeader& header, int64_t end)
{
    const auto bytes = header.Encode();
    dest_.SetPosition(headerPosition);
    dest_.WriteBuffer(bytes.data(), kEntryHeaderSize);
    // Returning to end lets the next entry append after this one's data.
    dest_.SetPosition(end);
}

uint32_t TArchiveWriter::StoreFrom(TStream& source, int32_t size)
{
    uint8_t buffer[kCodecBufferSize];
    uint32_t sum = 0;
    // Copies in kCodecBufferSize chunks; a size of 0 writes nothing and returns sum 0.
    for (int32_t left = size; left > 0;) {
        const int32_t count = left < kCodecBufferSize ? left : kCodecBufferSize;
        source.ReadBuffer(buffer, count);
        sum += ChecksumOf(buffer, static_cast<size_t>(count));
        dest_.WriteBuffer(buffer, count);
        left -= count;
    }
    return sum;
}

void TArchiveWriter::Added(const std::string& name, int64_t size)
{
    // A nonempty entry clears the record, and an empty one is recorded only when none is pending:
    // after A(10), B(0), C(0) the name kept is "B", and a later D(5) clears it.
    if (size > 0) {
        emptyAtEnd_.clear();
    } else if (emptyAtEnd_.empty()) {
        emptyAtEnd_ = name;
    }
}

void TArchiveWriter::Add(const TPreparedEntry& entry)
{
    // The name checks were made by PrepareEntry; here only the archive total is checked again.
    const int64_t total = totalSize_ + entry.Header.ExpandedSize;
    RefuseIf<EArchiveLimit>(total > INT32_MAX, EArchiveLimit::ArchiveTooLarge, entry.Name);
    WriteEntryStart(entry.Header, entry.Name);
    dest_.WriteBuffer(entry.Stored.data(), static_cast<int32_t>(entry.Stored.size()));
    totalSize_ = total;
    Added(entry.Name, entry.Header.ExpandedSize);
}

TEntryHeader TArchiveWriter::AddFromStream(const TZKInstCompress& settings, const std::string& name, TStream& source,
                                           int32_t size, uint8_t method, uint32_t dosDateTime, uint16_t attributes)
{
    const int64_t total = CheckEntry(name, size);
    RefuseUnwritableMethod(method);
    // A stream that may grow past its source could not be stored over in place.
    RefuseIf<EArchiveLimit>(settings.CompressMargin() < 0, EArchiveLimit::EntryTooLarge, name);
    const int64_t sourceStart = source.Position();
    // An all-zero header reserves the 25 bytes that PatchEntry overwrites once the sizes and sum
    // are known.
    const int64_t headerPosition = WriteEntryStart(TEntryHeader {}, name);
    const int64_t dataStart = dest_.Position();
    TCompressedEntry compressed = CompressEntry(settings, name, source, size, method, dest_);
    if (!compressed.Shrunk) {
        // The codec wrote at most size bytes (its budget): the stored copy covers them.
        source.SetPosition(sourceStart);
        dest_.SetPosition(dataStart);
        compressed.Sum = StoreFrom(source, size);
    }
    const TEntryHeader header = MakeEntryHeader(settings, name, size, method, dosDateTime, attributes, compressed);
    // The header is patched and dest is left behind the entry's data.
    PatchEntry(headerPosition, header, dest_.Position());
    totalSize_ = total;
    Added(name, size);
    return header;
}

TEntryHeader TArchiveWriter::AddCompressed(const TZKInstCompress& settings, const std::string& name,
                                           const TCompressedEntry& compressed, TStream& stored, int32_t size,
                                           uint8_t method, uint32_t dosDateTime, uint16_t attributes)
{
    const int64_t total = CheckEntry(name, size);
    const TEntryHeader header = MakeEntryHeader(settings, name, size, method, dosDateTime, attributes, compressed);
    WriteEntryStart(header, name);
    // compressed.Size bytes are copied from stored's current position, so the caller must have
    // positioned stored at the compressed data.
    dest_.CopyFrom(stored, compressed.Size);
    totalSize_ = total;
    Added(name, size);
    return header;
}

void TArchiveWriter::Finish()
{
    RefuseIf<EArchiveLimit>(!emptyAtEnd_.empty(), EArchiveLimit::EmptyAtEnd, emptyAtEnd_);
    const int64_t end = dest_.Position();
    // Every add refuses totals above INT32_MAX, so the narrowing cast keeps the value.
    header_.TotalSize = static_cast<int32_t>(totalSize_);
    const auto bytes = header_.Encode();
    dest_.SetPosition(headerPosition_);
    dest_.WriteBuffer(bytes.data(), kArchiveHeaderSize);
    dest_.SetPosition(end);
}

}  // namespace zki
