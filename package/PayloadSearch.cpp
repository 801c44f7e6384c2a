/*
 * Scans a stream for the payload marker text in overlapping chunks and decodes the 32-bit value
 * behind the first occurrence that settles the result. ReadAt sets the position before every read,
 * so reading the value between chunks leaves the scan intact.
 */
#include "package/PayloadSearch.h"

#include <algorithm>
#include <string>
#include <vector>

#include "package/PayloadMarker.h"
#include "platform/ByteOrder.h"

namespace zki {

namespace {

// Reads up to count bytes at offset; fewer only at the end of the stream.
int32_t ReadAt(TStream& stream, int64_t offset, uint8_t* buffer, int32_t count)
{
    stream.SetPosition(offset);
    int32_t done = 0;
    while (done < count) {
        const int32_t n = stream.Read(buffer + done, count - done);
        // A read of 0 or less ends the loop, so a short count marks the stream's end instead of
        // raising.
        if (n <= 0) break;
        done += n;
    }
    return done;
}

}  // namespace

TPayloadSearch SearchPayload(TStream& stream)
{
    const std::string text = PayloadMarkerText();
    const int64_t streamSize = stream.Size();
    std::vector<uint8_t> chunk(static_cast<size_t>(kSearchChunkSize));
    int64_t base = 0;
    int32_t n = ReadAt(stream, base, chunk.data(), kSearchChunkSize);
    while (n > kMarkerTextSize) {
        const auto end = chunk.begin() + n;
        const auto found = std::search(chunk.begin(), end, text.begin(), text.end());
        if (found != end) {
            TPayloadSearch result;
            result.MarkerOffset = base + (found - chunk.begin());
            uint8_t value[kMarkerValueSize];
            if (ReadAt(stream, result.MarkerOffset + kMarkerTextSize, value, kMarkerValueSize) < kMarkerValueSize)
                return result;
            if (value[0] == kMarkerNoPayload) return result;
            // The four bytes are read little-endian and taken as signed, so a set top bit gives a
            // negative P, which passes the size check below and is returned.
            const auto offset = static_cast<int32_t>(GetLE32(value));
            if (offset >= streamSize) return result;
            if (offset != 0) {
                result.Offset = offset;
                return result;
            }
            // A value of 0: the search goes on in the next chunk.
        }
        // Stepping back 8 bytes lets a marker that straddles two chunks be found whole; with full
        // chunks base goes 0, 16376, 32752.
        base += n - kMarkerTextSize;
        n = ReadAt(stream, base, chunk.data(), kSearchChunkSize);
    }
    return {};
}

}  // namespace zki
