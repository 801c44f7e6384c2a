/*
 * Implements the window and the sink: the window keeps its own position and turns it into an
 * offset of the base stream on every read; the sink only counts what is written to it.
 */
#include "package/ArchiveStreams.h"

#include <algorithm>

namespace zki {

TStreamWindow::TStreamWindow(TStream& base, int64_t offset, int64_t size)
        : base_(base), offset_(offset), size_(std::max<int64_t>(size, 0))
{
}

int32_t TStreamWindow::Read(void* buffer, int32_t count)
{
    if (count <= 0 || position_ >= size_) return 0;
    const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(count, size_ - position_));
    // The base is sought before each read, because the window's position is its own; a seek that
    // lands elsewhere ends the read with 0.
    if (base_.Seek(offset_ + position_, TSeekOrigin::Beginning) != offset_ + position_) return 0;
    const int32_t n = base_.Read(buffer, wanted);
    if (n > 0) position_ += n;
    return std::max(n, 0);
}

int32_t TStreamWindow::Write(const void*, int32_t) { return 0; }

int64_t TStreamWindow::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    if (origin == TSeekOrigin::Current) base = position_;
    if (origin == TSeekOrigin::End) base = size_;
    // Positions clamp at 0 but may pass size_; Read then returns 0.
    position_ = std::max<int64_t>(0, base + offset);
    return position_;
}

int32_t TDiscardSink::Write(const void*, int32_t count)
{
    if (count <= 0) return 0;
    written_ += count;
    return count;
}

}  // namespace zki
