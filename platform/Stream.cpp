/*
 * Builds the derived TStream operations only on the virtual Read, Write and Seek, and implements
 * TMemoryStream as a byte vector with its own position.
 */
#include "platform/Stream.h"

#include <algorithm>
#include <cstring>

#include "platform/Exception.h"

namespace zki {

int64_t TStream::Size()
{
    // Size works by seeking to the end and back, so it relies on Seek returning the new position.
    const int64_t here = Position();
    const int64_t end = Seek(0, TSeekOrigin::End);
    Seek(here, TSeekOrigin::Beginning);
    return end;
}

void TStream::ReadBuffer(void* buffer, int32_t count)
{
    if (count <= 0) return;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        const int32_t n = Read(out + done, count - done);
        // A Read of 0 before count is reached means the stream ended early.
        if (n <= 0) throw EReadError(Name());
        done += n;
    }
}

void TStream::WriteBuffer(const void* buffer, int32_t count)
{
    if (count <= 0) return;
    const auto* in = static_cast<const uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        const int32_t n = Write(in + done, count - done);
        if (n <= 0) throw EWriteError(Name());
        done += n;
    }
}

void TStream::CopyFrom(TStream& source, int64_t count)
{
    constexpr int32_t kChunk = 65536;
    // The buffer is sized to count capped at 64 KiB, and to zero for count <= 0, so small copies
    // allocate no more than needed.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(count, 0), kChunk)));
    while (count > 0) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, kChunk));
        // A single Read per chunk may come back short; only the bytes it returned are written, and
        // the loop asks for the rest.
        const int32_t got = source.Read(buffer.data(), n);
        if (got <= 0) throw EReadError(source.Name());
        WriteBuffer(buffer.data(), got);
        count -= got;
    }
}

int32_t TMemoryStream::Read(void* buffer, int32_t count)
{
    const int64_t size = Size();
    // A position at or past the end, as after a seek beyond it, reads nothing.
    if (count <= 0 || position_ >= size) return 0;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, size - position_));
    std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0) return 0;
    const size_t end = static_cast<size_t>(position_) + static_cast<size_t>(count);
    // Writing after a seek past the end fills the gap with zeros through resize. For example, with
    // size 4 and position 10, writing 2 bytes gives size 12 and bytes 4 to 9 zero.
    if (end > bytes_.size()) bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
    position_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    if (origin == TSeekOrigin::Current) base = position_;
    if (origin == TSeekOrigin::End) base = Size();
    // A negative result is clamped to 0; a position past the end is kept, and the size does not
    // change until a write.
    position_ = std::max<int64_t>(0, base + offset);
    return position_;
}

}  // namespace zki
