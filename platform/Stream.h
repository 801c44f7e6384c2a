// Streams: the abstract TStream, file streams with the open modes the archive
// code and the launcher use, and an in-memory stream.
//
// Counts of one transfer are signed 32-bit; positions and sizes are 64-bit so
// that a stream larger than 2 GiB is reported rather than wrapped. The exact
// transfers (ReadBuffer, WriteBuffer, CopyFrom) raise EReadError or
// EWriteError on a short transfer, naming the stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zki {

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Reads up to count bytes; returns the number read (0 at the end).
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // Writes up to count bytes; returns the number written.
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    // Moves the position; returns the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    // A name for messages: the file name of a file stream, else empty.
    virtual std::string Name() const { return {}; }

    int64_t Position() { return Seek(0, TSeekOrigin::Current); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::Beginning); }
    virtual int64_t Size();

    // Exactly count bytes, or EReadError / EWriteError.
    void ReadBuffer(void* buffer, int32_t count);
    void WriteBuffer(const void* buffer, int32_t count);
    // Copies exactly count bytes from source at its position; count <= 0
    // copies nothing. Raises EReadError when source runs short.
    void CopyFrom(TStream& source, int64_t count);
};

enum class TFileMode {
    OpenReadShared,     // read; others may read and write meanwhile
    OpenReadExclusive,  // read; nobody else may read or write meanwhile
    OpenReadDenyWrite,  // read; others may read, nobody may write, rename or delete it meanwhile
    CreateExclusive,    // create or replace; read-write, nobody else may open it
};

// A file on disk. The constructor raises EFOpenError (open modes) or
// EFCreateError (create mode) naming the file; the destructor closes it.
class TFileStream final : public TStream {
public:
    TFileStream(const std::string& fileName, TFileMode mode);
    ~TFileStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    std::string Name() const override { return fileName_; }

    class THandle;  // the back end's file handle

private:
    std::string fileName_;
    std::unique_ptr<THandle> handle_;
};

// A growable block of memory. Bytes written past the end extend it; a seek
// past the end leaves a gap of zeros once written behind it.
class TMemoryStream final : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::vector<uint8_t>& Bytes() { return bytes_; }
    void Clear()
    {
        bytes_.clear();
        position_ = 0;
    }

private:
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
};

}  // namespace zki
