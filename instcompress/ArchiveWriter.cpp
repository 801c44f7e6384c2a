#include "instcompress/ArchiveWriter.h"

#include "instcompress/CodecCompress.h"

TPreparedEntry PrepareEntry(const TZKInstCompress& settings, const std::string& name, const uint8_t* data,
                            int32_t size, uint8_t method, uint32_t dosDateTime, uint16_t attributes)
{
    RefuseIf<EArchiveLimit>(name.size() > INT16_MAX, EArchiveLimit::NameTooLong, name);
    RefuseIf<EArchiveLimit>(size < 0, EArchiveLimit::EntryTooLarge, name);
    TPreparedEntry entry;
    entry.Name = name;
    TEntryHeader& h = entry.Header;
    h.NameLength = static_cast<int16_t>(name.size());
    h.DateTime = dosDateTime;
    h.Attributes = attributes;
    h.ExpandedSize = size;
    const uint32_t sum = ChecksumOf(data, static_cast<size_t>(size));

    if (method == kMethodLZH || method == kMethodLH5) {
        TMemoryStream source(std::vector<uint8_t>(data, data + size));
        TMemoryStream sink;
        try {
            RunCodec({.Codecs = kCompressors, .Settings = settings, .Sink = sink, .Source = source,
                      .SourceSize = size, .Method = method});
        } catch (const EUnableToCompress&) {
            sink.Clear();
            method = kMethodNON;
        }
        if (method != kMethodNON && sink.Size() >= size && size > 0) method = kMethodNON;
        if (method != kMethodNON) {
            entry.Stored = std::move(sink.Bytes());
            const bool keyed = settings.Key() != 0;
            h.KeyFlag = keyed ? kKeyFlagKeyed : 0;
            h.Checksum = static_cast<int32_t>(sum + (keyed ? static_cast<uint32_t>(settings.Key()) : 0u));
        }
    } else if (method == kMethodRLE) {
        Refuse<EUnrecognizedCompressionMethod>(EUnrecognizedCompressionMethod::TRleDisabled {});
    } else if (method != kMethodNON) {
        Refuse<EUnrecognizedCompressionMethod>(method < kMethodCount ? kMethodIDs[method] : std::to_string(method));
    }
    if (method == kMethodNON) {
        entry.Stored.assign(data, data + size);
        h.KeyFlag = 0;
        h.Checksum = static_cast<int32_t>(sum);
    }
    h.Method = method;
    h.CompressedSize = static_cast<int32_t>(entry.Stored.size());
    return entry;
}

TArchiveWriter::TArchiveWriter(TStream& dest, const TZKInstCompress& settings, const std::string& compressID)
    : dest_(dest), header_(settings.MakeArchiveHeader(compressID, 0, kArchiveTypeMulti)), headerPosition_(dest.Position())
{
    const auto bytes = header_.Encode();
    dest_.WriteBuffer(bytes.data(), kArchiveHeaderSize);
}

void TArchiveWriter::Add(const TPreparedEntry& entry)
{
    const int64_t total = totalSize_ + entry.Header.ExpandedSize;
    RefuseIf<EArchiveLimit>(total > INT32_MAX, EArchiveLimit::ArchiveTooLarge, entry.Name);
    const auto bytes = entry.Header.Encode();
    dest_.WriteBuffer(bytes.data(), kEntryHeaderSize);
    dest_.WriteBuffer(entry.Name.data(), static_cast<int32_t>(entry.Name.size()));
    dest_.WriteBuffer(entry.Stored.data(), static_cast<int32_t>(entry.Stored.size()));
    totalSize_ = total;
}

void TArchiveWriter::Finish()
{
    const int64_t end = dest_.Position();
    header_.TotalSize = static_cast<int32_t>(totalSize_);
    const auto bytes = header_.Encode();
    dest_.SetPosition(headerPosition_);
    dest_.WriteBuffer(bytes.data(), kArchiveHeaderSize);
    dest_.SetPosition(end);
}
