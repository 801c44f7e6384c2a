// Streams the tools put around archives: a window onto a stretch of another
// stream (an archive inside a package file), and a sink that keeps nothing
// (testing an entry: the component counts and checks what it expands).
#pragma once

#include <cstdint>

#include "platform/Stream.h"

namespace zki {

// A read-only view of size bytes of base, starting at offset. Positions are
// relative to the window; reads stop at its end. The base stream must
// outlive the window, and nobody else may move it while the window is used.
class TStreamWindow final : public TStream {
public:
    TStreamWindow(TStream& base, int64_t offset, int64_t size);

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;  // refused: returns 0
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return size_; }
    std::string Name() const override { return base_.Name(); }

private:
    TStream& base_;
    int64_t offset_;
    int64_t size_;
    int64_t position_ = 0;
};

// Accepts every write and keeps nothing.
class TDiscardSink final : public TStream {
public:
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void*, int32_t count) override;
    int64_t Seek(int64_t, TSeekOrigin) override { return written_; }
    int64_t Size() override { return written_; }

private:
    int64_t written_ = 0;
};

}  // namespace zki
