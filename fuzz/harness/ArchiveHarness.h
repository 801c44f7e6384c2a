// Fuzz harness of the archive walk: arbitrary bytes read as an archive, the
// way ExtractFile reads one, but from memory.
//
// An input is a flags byte, a 4-byte Key (little-endian) and the archive.
// Flags bit 0 installs an OnRecognize handler that accepts every method ID;
// bit 1 installs an OnShowProgress handler that cancels the input at its
// second call. The archive is walked twice, with Key 0 and with the input's
// Key (1 when that is 0), and every entry is expanded, whatever its name;
// entries of method 3 go to an OnExpand handler that copies what the entry
// holds. The outcome is the two passes' outcomes joined by "/".
//
// Checked for every entry that expands without an exception: the bytes
// written add up to the entry's checksum (or, keyed, to the checksum minus
// the Key); the LZH and LH5 expanders wrote their count and at most their
// overshoot more.
#pragma once

#include "fuzz/harness/FuzzSupport.h"
#include "instcompress/CodecEngine.h"
#include "platform/Strings.h"

namespace zki {

// Bytes one pass may write in all: a walk whose entries claim more is
// stopped ("capped"), which keeps a pass short even for the slowest codec.
constexpr int64_t kFuzzArchiveSinkCap = 256 << 10;

// Reads what a method 3 entry holds (its Sourcesize, as far as the stream
// has it, never more than the harness's cap) and copies it to dest.
inline void FuzzCopyCustomEntry(TStream& dest, TStream& source, int32_t sourceSize, int32_t& checksum)
{
    uint8_t chunk[4096];
    int64_t left = std::min<int64_t>(sourceSize, kFuzzArchiveSinkCap);
    uint32_t sum = 0;
    while (left > 0) {
        const int32_t n = source.Read(chunk, static_cast<int32_t>(std::min<int64_t>(left, sizeof chunk)));
        if (n <= 0) break;
        for (int32_t i = 0; i < n; ++i) sum += chunk[i];
        dest.WriteBuffer(chunk, n);
        left -= n;
    }
    checksum = static_cast<int32_t>(sum);
}

// One pass over the archive with one Key; returns its outcome.
inline std::string FuzzWalkOnce(const std::vector<uint8_t>& archiveBytes, uint8_t flags, int32_t key)
{
    TZKInstCompress component;
    component.SetKey(key);
    if (flags & 1) component.SetOnRecognize([](const std::string&, bool& recognized) { recognized = true; });
    int progressCalls = 0;
    if (flags & 2) {
        component.SetOnShowProgress([&progressCalls](int32_t& percent) {
            FuzzCheck(percent >= 0 && percent <= 100, "progress of " + std::to_string(percent) + "%");
            if (++progressCalls == 2) percent = -1;
        });
    }
    component.SetOnExpand([](TStream& dest, TStream& source, int32_t sourceSize, int32_t, const std::string&,
                             int32_t& checksum) { FuzzCopyCustomEntry(dest, source, sourceSize, checksum); });

    TMemoryStream archive(archiveBytes);
    TFuzzSink dest(kFuzzArchiveSinkCap);
    try {
        component.WalkArchive(archive, [&](const TEntryHeader& h, const std::string& name, TStream& stream,
                                           const std::string& compressID) {
            // The launcher's name test, for its own sake: it must not fault.
            (void)SameTextAscii(name, "Installer\\VXInstall.exe");
            const int64_t before = dest.Written();
            const uint32_t sumBefore = dest.Sum();
            component.ExpandEntry({dest, stream, h, compressID});
            const int64_t written = dest.Written() - before;
            const uint32_t sum = dest.Sum() - sumBefore;
            if (h.Method != kMethodNON) {
                const auto checksum = static_cast<uint32_t>(h.Checksum);
                FuzzCheck(sum == checksum || (h.KeyFlag > 0 && sum + static_cast<uint32_t>(key) == checksum),
                          "an entry whose bytes do not add up to its checksum was accepted");
            } else {
                FuzzCheck(written == std::max<int32_t>(h.CompressedSize, 0), "a stored entry copied the wrong count");
            }
            if (h.Method == kMethodLZH || h.Method == kMethodLH5) {
                const int64_t count = std::max<int32_t>(h.ExpandedSize, 0);
                const int64_t overshoot = h.Method == kMethodLZH ? kLzhOvershoot : kLh5Overshoot;
                FuzzCheck(written >= count && written <= count + overshoot,
                          "entry of " + std::to_string(h.ExpandedSize) + " bytes wrote " + std::to_string(written));
            }
        });
    } catch (const TFuzzSinkFull&) {
        return kFuzzCapped;
    } catch (const Exception& e) {
        return FuzzAllowed(e, {"ELZHBadDecodeTable", "EUnrecognizedCompressionMethod", "EInvalidHeaderArchiveType",
                               "EInvalidHeader", "EBadChecksum", "EInvalidKey", "EReadError"});
    }
    return "";
}

inline std::string FuzzArchiveWalk(const uint8_t* data, size_t size)
{
    TFuzzInput in(data, size);
    const uint8_t flags = in.TakeByte();
    auto key = static_cast<int32_t>(in.TakeLE32());
    if (key == 0) key = 1;
    const std::vector<uint8_t> archive = in.Rest();
    return FuzzWalkOnce(archive, flags, 0) + "/" + FuzzWalkOnce(archive, flags, key);
}

}  // namespace zki
