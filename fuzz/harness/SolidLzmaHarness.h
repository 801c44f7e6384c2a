// Fuzz harness of solid LZMA archives (instcompress/lzma/SolidLzma.h):
// arbitrary bytes read as such an archive by a component with the solid
// LZMA handlers, every entry expanded in archive order, then the last one
// again alone (which decodes its block from the start).
//
// Checked for every entry that expands without an exception: it wrote
// exactly its ExpandedSize bytes, and they add up to its checksum. Every
// failure is one of the exceptions a damaged archive may raise.
#pragma once

#include "fuzz/harness/FuzzSupport.h"
#include "instcompress/lzma/SolidLzma.h"

namespace zki {

inline std::string FuzzSolidLzma(const uint8_t* data, size_t size)
{
    TZKInstCompress component;
    AttachSolidLzma(component);
    TMemoryStream archive(std::vector<uint8_t>(data, data + size));
    TFuzzSink dest;
    std::vector<int64_t> starts;
    const auto expand = [&](const TEntryHeader& h, TStream& stream, const std::string& compressID) {
        const int64_t before = dest.Written();
        const uint32_t sumBefore = dest.Sum();
        component.ExpandAndVerifyEntry({dest, stream, h, compressID});
        FuzzCheck(dest.Written() - before == std::max<int32_t>(h.ExpandedSize, 0),
                  "an entry that wrote other than its size was accepted");
        FuzzCheck(h.Method == kMethodNON || dest.Sum() - sumBefore == static_cast<uint32_t>(h.Checksum),
                  "an entry whose bytes do not add up to its checksum was accepted");
    };
    try {
        component.WalkArchive(
            archive, [&](const TEntryHeader& h, const std::string&, TStream& stream, const std::string& compressID) {
                starts.push_back(stream.Position());
                expand(h, stream, compressID);
            });
        if (!starts.empty()) {
            // The last entry again, alone, with a fresh decoder.
            TZKInstCompress alone;
            AttachSolidLzma(alone);
            archive.SetPosition(starts.back() - kEntryHeaderSize);
            uint8_t bytes[kEntryHeaderSize];
            archive.ReadBuffer(bytes, kEntryHeaderSize);
            const TEntryHeader h = TEntryHeader::Decode(bytes);
            archive.SetPosition(starts.back());
            const int64_t before = dest.Written();
            alone.ExpandAndVerifyEntry({dest, archive, h, kSolidLzmaId});
            FuzzCheck(dest.Written() - before == std::max<int32_t>(h.ExpandedSize, 0), "the entry alone differs");
        }
    } catch (const TFuzzSinkFull&) {
        return kFuzzCapped;
    } catch (const Exception& e) {
        return FuzzAllowed(e, {"ESolidBlockError", "EUnrecognizedCompressionMethod", "EInvalidHeaderArchiveType",
                               "EInvalidHeader", "EBadChecksum", "EInvalidKey", "EReadError", "EEntryNotExpandable",
                               "ELZHBadDecodeTable", "EUnableToCompress"});
    }
    return "";
}

}  // namespace zki
