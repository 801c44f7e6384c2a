// Fuzz harnesses of the codecs, run through the codec engine as the archive
// component runs them.
//
// FuzzExpand: an input is a 4-byte signed count (little-endian; see
// FuzzCount) followed by the stream. The expander of method runs over the
// stream with that count. Checked: the sum and the count RunCodec reports
// are those of the bytes written; the LZH and LH5 expanders write nothing for a count of
// 0 or below and otherwise at least count and at most count plus their
// overshoot, also when the stream is cut short or damaged.
//
// FuzzRoundTrip: an input is a selector byte, a 4-byte Key and the data.
// Selector bit 0 picks LH5 (else LZH); bit 1 compresses with the normal
// budget (the source size), under which EUnableToCompress is the only
// allowed failure and a finished stream is never longer than its source;
// without it the budget is wide enough for any data. Bit 2 uses the Key
// (a Key of 0 stays unkeyed). Bit 3 also writes the data as an archive
// entry with the archive writer and reads it back. Checked: each stream
// expands back to exactly the data, and every sum is the data's checksum.
#pragma once

#include "fuzz/harness/FuzzSupport.h"
#include "instcompress/ArchiveWriter.h"
#include "instcompress/CodecCompress.h"

namespace zki {

// Expands one stream; returns "" or "ELZHBadDecodeTable" (LH5 only).
inline std::string FuzzExpand(uint8_t method, const uint8_t* data, size_t size)
{
    TFuzzInput in(data, size);
    const int32_t count = FuzzCount(in.TakeLE32());
    TMemoryStream source(in.Rest());
    const auto sourceSize = static_cast<int32_t>(source.Size());
    TZKInstCompress component;
    TFuzzSink sink;
    std::string outcome;
    try {
        const TCodecResult result = RunCodec({.Codecs = kExpanders,
                                              .Settings = component,
                                              .Sink = sink,
                                              .Source = source,
                                              .SourceSize = sourceSize,
                                              .ExpandedSize = count,
                                              .Method = method});
        FuzzCheck(result.Sum == sink.Sum(), "the reported sum is not the sum of the bytes written");
        FuzzCheck(result.Written == sink.Written(), "the reported count is not the count of the bytes written");
    } catch (const Exception& e) {
        outcome = FuzzAllowed(e, method == kMethodLH5 ? std::initializer_list<const char*> {"ELZHBadDecodeTable"}
                                                      : std::initializer_list<const char*> {});
    }
    FuzzCheck(source.Position() <= sourceSize, "the expander read past its source size");
    if (method == kMethodLZH || method == kMethodLH5) {
        const int64_t overshoot = method == kMethodLZH ? kLzhOvershoot : kLh5Overshoot;
        const int64_t written = sink.Written();
        if (count <= 0) {
            FuzzCheck(written == 0, "bytes written for a count of 0 or below");
        } else {
            FuzzCheck(written <= count + overshoot, "wrote " + std::to_string(written) + " bytes for a count of " +
                                                        std::to_string(count) + ", more than the overshoot allows");
            // The expander produces the whole count unless it rejected a
            // table; then only whole 8192-byte blocks reach the sink.
            if (outcome.empty()) {
                FuzzCheck(written >= count,
                          "wrote " + std::to_string(written) + " bytes for a count of " + std::to_string(count));
            }
        }
    }
    return outcome;
}

// One compression of data; returns the stream, or throws what RunCodec threw.
inline std::vector<uint8_t> FuzzCompress(const TZKInstCompress& settings, uint8_t method,
                                         const std::vector<uint8_t>& data, TFuzzSink& stream)
{
    TMemoryStream source(data);
    const TCodecResult result = RunCodec({.Codecs = kCompressors,
                                          .Settings = settings,
                                          .Sink = stream,
                                          .Source = source,
                                          .SourceSize = static_cast<int32_t>(data.size()),
                                          .Method = method});
    FuzzCheck(result.Sum == ChecksumOf(data.data(), data.size()), "the compressor's sum is not the data's checksum");
    return stream.Bytes();
}

inline void FuzzCheckExpandsTo(const TZKInstCompress& settings, uint8_t method, const std::vector<uint8_t>& stream,
                               const std::vector<uint8_t>& data)
{
    TMemoryStream source(stream);
    TFuzzSink out;
    const TCodecResult result = RunCodec({.Codecs = kExpanders,
                                          .Settings = settings,
                                          .Sink = out,
                                          .Source = source,
                                          .SourceSize = static_cast<int32_t>(stream.size()),
                                          .ExpandedSize = static_cast<int32_t>(data.size()),
                                          .Method = method,
                                          .KeyedInput = true});
    FuzzCheck(out.Bytes() == data, std::string(kMethodIDs[method]) + " stream of " + std::to_string(data.size()) +
                                       " bytes expands to " + std::to_string(out.Written()) + " other bytes");
    FuzzCheck(result.Sum == ChecksumOf(data.data(), data.size()), "the expanded sum differs");
}

// Returns "" or "EUnableToCompress" (budget mode only).
inline std::string FuzzRoundTrip(const uint8_t* data, size_t size)
{
    TFuzzInput in(data, size);
    const uint8_t selector = in.TakeByte();
    const auto key = static_cast<int32_t>(in.TakeLE32());
    const std::vector<uint8_t> plain = in.Rest();
    const uint8_t method = (selector & 1) ? kMethodLH5 : kMethodLZH;
    const bool budget = (selector & 2) != 0;
    const auto n = static_cast<int32_t>(plain.size());

    TZKInstCompress settings;
    if (selector & 4) settings.SetKey(key);
    // The budget is the source size minus the margin: a negative margin
    // widens it beyond anything a stream of n bytes needs.
    if (!budget) settings.SetCompressMargin(-(n + 65536));

    std::string outcome;
    TFuzzSink compressed;
    try {
        const std::vector<uint8_t> stream = FuzzCompress(settings, method, plain, compressed);
        if (budget) FuzzCheck(stream.size() <= plain.size(), "a stream longer than its source passed the budget");
        FuzzCheckExpandsTo(settings, method, stream, plain);
    } catch (const EUnableToCompress& e) {
        outcome = FuzzAllowed(e, budget ? std::initializer_list<const char*> {"EUnableToCompress"}
                                        : std::initializer_list<const char*> {});
        FuzzCheck(compressed.Written() <= n, "the sink wrote past its budget");
    }

    if (selector & 8) {
        // Through the archive writer and back through the entry walk.
        const TPreparedEntry entry = PrepareEntry(settings, "Fuzz\\Entry.bin", plain.data(), n, method, 0);
        TMemoryStream archive;
        TArchiveWriter writer(archive, settings);
        writer.Add(entry);
        if (n == 0) {
            // An archive whose only entry is empty has no data to stand
            // behind: readers would never see it, so the writer refuses it.
            bool refused = false;
            try {
                writer.Finish();
            } catch (const EArchiveLimit&) {
                refused = true;
            }
            FuzzCheck(refused, "an archive of one empty entry was written");
            return outcome;
        }
        writer.Finish();
        archive.SetPosition(0);
        TZKInstCompress reader;
        reader.SetKey(settings.Key());
        TFuzzSink out;
        int entries = 0;
        reader.WalkArchive(archive, [&](const TEntryHeader& h, const std::string& name, TStream& stream,
                                        const std::string& compressID) {
            ++entries;
            FuzzCheck(name == "Fuzz\\Entry.bin", "the entry name changed");
            reader.ExpandEntry({out, stream, h, compressID});
        });
        FuzzCheck(entries == 1, "the written archive holds " + std::to_string(entries) + " entries");
        FuzzCheck(out.Bytes() == plain, "the archive entry expands to other bytes");
    }
    return outcome;
}

}  // namespace zki
