// TFileStream on POSIX: a file descriptor. Exclusive modes take an advisory
// whole-file lock, the nearest stand-in for Windows' share modes.
// OpenReadDenyWrite is a plain read open: POSIX has no way to keep others
// from writing, renaming or deleting a file. A rename or a replacement of
// the name leaves the open file as it was, so what is read through the one
// descriptor stays one file's bytes; a write in place is not kept out.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exception.h"
#include "platform/Stream.h"

namespace zki {

class TFileStream::THandle {
public:
    explicit THandle(int descriptor) : fd(descriptor) {}
    ~THandle() { ::close(fd); }
    int fd;
};

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

}  // namespace

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : fileName_(fileName)
{
    const bool create = mode == TFileMode::CreateExclusive;
    const int flags = create ? (O_RDWR | O_CREAT | O_TRUNC) : O_RDONLY;
    const int fd = ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        if (create) throw EFCreateError(fileName, SystemReason(error));
        throw EFOpenError(fileName, SystemReason(error));
    }
    handle_ = std::make_unique<THandle>(fd);
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        if (create) throw EFCreateError(fileName, SystemReason(EISDIR));
        throw EFOpenError(fileName, SystemReason(EISDIR));
    }
    const bool locked = mode == TFileMode::OpenReadExclusive || mode == TFileMode::CreateExclusive;
    if (locked && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (create) throw EFCreateError(fileName, "the file is in use");
        throw EFOpenError(fileName, "the file is in use");
    }
}

TFileStream::~TFileStream() = default;

int32_t TFileStream::Read(void* buffer, int32_t count)
{
    if (count <= 0) return 0;
    ssize_t n;
    do {
        n = ::read(handle_->fd, buffer, static_cast<size_t>(count));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : static_cast<int32_t>(n);
}

int32_t TFileStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0) return 0;
    ssize_t n;
    do {
        n = ::write(handle_->fd, buffer, static_cast<size_t>(count));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : static_cast<int32_t>(n);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    const int whence = origin == TSeekOrigin::Beginning ? SEEK_SET
                       : origin == TSeekOrigin::Current ? SEEK_CUR
                                                        : SEEK_END;
    const off_t result = ::lseek(handle_->fd, static_cast<off_t>(offset), whence);
    return result < 0 ? -1 : static_cast<int64_t>(result);
}

}  // namespace zki
