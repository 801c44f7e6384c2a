// TFileStream on Win32: CreateFileW with the share mode of each open mode;
// names are UTF-8, long ones passed with the "\\?\" prefix.
#include <windows.h>

#include "platform/Exception.h"
#include "platform/Stream.h"
#include "platform/win32/Handles.h"
#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"

namespace zki {

// The stream's open file.
class TFileStream::THandle : public TKernelHandle {
public:
    using TKernelHandle::TKernelHandle;
};

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : fileName_(fileName)
{
    // By default the file is read-only, no other handle may share it, and it must already exist;
    // each mode below widens only what it needs.
    DWORD access = GENERIC_READ;
    DWORD share = 0;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
    // Other handles may read and write while this one is open, but not delete or rename the file.
    case TFileMode::OpenReadShared: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    case TFileMode::OpenReadExclusive: break;
    // No FILE_SHARE_DELETE either: the file cannot be renamed, replaced or
    // deleted while this handle is open.
    case TFileMode::OpenReadDenyWrite: share = FILE_SHARE_READ; break;
    // CREATE_ALWAYS empties an existing file or makes a new one, and share stays 0 while it is
    // written.
    case TFileMode::CreateExclusive:
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
        break;
    }
    std::wstring systemName;
    try {
        systemName = SystemFileName(fileName);
    } catch (const EInvalidText& error) {
        if (mode == TFileMode::CreateExclusive) throw EFCreateError(fileName, error.what());
        throw EFOpenError(fileName, error.what());
    }
    const HANDLE h =
        CreateFileW(systemName.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // The error is read at once, before any other call can overwrite it.
        const DWORD error = GetLastError();
        if (mode == TFileMode::CreateExclusive) throw EFCreateError(fileName, SystemReason(error));
        throw EFOpenError(fileName, SystemReason(error));
    }
    // handle_ is set only after CreateFileW succeeded.
    handle_ = std::make_unique<THandle>(h);
}

TFileStream::~TFileStream() = default;

int32_t TFileStream::Read(void* buffer, int32_t count)
{
    // A count of zero or less returns 0 without a call, so the DWORD cast never sees a negative
    // value. A failed read also returns 0, the same result as end of file.
    if (count <= 0) return 0;
    DWORD n = 0;
    if (!ReadFile(handle_->Get(), buffer, static_cast<DWORD>(count), &n, nullptr)) return 0;
    return static_cast<int32_t>(n);
}

int32_t TFileStream::Write(const void* buffer, int32_t count)
{
    // As in Read, a failed write returns 0, the same as writing nothing.
    if (count <= 0) return 0;
    DWORD n = 0;
    if (!WriteFile(handle_->Get(), buffer, static_cast<DWORD>(count), &n, nullptr)) return 0;
    return static_cast<int32_t>(n);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    // Any origin other than Beginning or Current is taken as FILE_END.
    const DWORD method = origin == TSeekOrigin::Beginning ? FILE_BEGIN
                         : origin == TSeekOrigin::Current ? FILE_CURRENT
                                                          : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER result;
    // Returns the new position from the file's start, or -1 when the move fails, such as a target
    // before the start.
    if (!SetFilePointerEx(handle_->Get(), distance, &result, method)) return -1;
    return result.QuadPart;
}

}  // namespace zki
