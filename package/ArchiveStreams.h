// Streams the tools put around archives: a window onto a stretch of another
// stream (an archive inside a package file), and a sink that keeps nothing
// but the count and the checksum of what it is given (testing an entry).
#pragma once

#include <cstdint>

#include "platform/Stream.h"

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

// Accepts every write, keeps the byte count and the wrapping 32-bit sum of
// the bytes (the archive checksum rule), and stores nothing.
class TChecksumSink final : public TStream {
public:
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return count_; }

    uint32_t Sum() const { return sum_; }
    int64_t Count() const { return count_; }

private:
    uint32_t sum_ = 0;
    int64_t count_ = 0;
};

// A file stream that keeps a running checksum of everything written to it,
// so that an extracted file's sum is known without reading it back.
class TChecksumFileStream final : public TStream {
public:
    explicit TChecksumFileStream(TStream& file) : file_(file) {}

    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return file_.Seek(offset, origin); }
    std::string Name() const override { return file_.Name(); }

    uint32_t Sum() const { return sum_; }
    int64_t Count() const { return count_; }

private:
    TStream& file_;
    uint32_t sum_ = 0;
    int64_t count_ = 0;
};
