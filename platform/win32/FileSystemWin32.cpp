// The file system calls on Win32: the "W" calls on UTF-16 names, long ones
// with the "\\?\" prefix (SystemFileName); rand_s for SystemRandom.
#define _CRT_RAND_S
#include <stdlib.h>
#include <windows.h>
#include <restartmanager.h>

#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"

namespace zki {

namespace {

constexpr int64_t kUnixEpochInFileTime = 116444736000000000LL;  // 1970-01-01 in 100 ns units since 1601
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;

DWORD AttributesOf(const std::string& path)
{
    try {
        return GetFileAttributesW(SystemFileName(path).c_str());
    } catch (const EInvalidText&) {
        return INVALID_FILE_ATTRIBUTES;
    }
}

std::wstring NameFor(const std::string& what, const std::string& path)
{
    try {
        return SystemFileName(path);
    } catch (const EInvalidText& error) {
        throw EFileSystemError(what, path, error.what());
    }
}

} // namespace

TPathKind PathKindOf(const std::string& path)
{
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return TPathKind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TPathKind::Directory : TPathKind::File;
}

bool IsDirectoryPath(const std::string& path)
{
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsEmptyDirectory(const std::string& path)
{
    if (!IsDirectoryPath(path)) return false;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(SystemFileName(JoinPath(path, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool empty = true;
    do {
        const wchar_t* name = found.cFileName;
        const bool self = name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
        if (!self) empty = false;
    } while (empty && FindNextFileW(search, &found));
    FindClose(search);
    return empty;
}

std::vector<std::string> DirectoryNames(const std::string& path, size_t limit)
{
    std::vector<std::string> names;
    if (!IsDirectoryPath(path)) return names;
    WIN32_FIND_DATAW found;
    HANDLE search;
    try {
        search = FindFirstFileW(SystemFileName(path + (path.back() == '\\' ? "*" : "\\*")).c_str(), &found);
    } catch (const EInvalidText&) {
        return names;
    }
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const wchar_t* name = found.cFileName;
        const bool self = name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
        if (self) continue;
        try {
            names.push_back(TextFromWide(name, wcslen(name)));
        } catch (const std::exception&) {
            names.push_back("?");  // a name that is no text still counts
        }
    } while (names.size() < limit && FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

int64_t FileSizeOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    try {
        if (!GetFileAttributesExW(SystemFileName(path).c_str(), GetFileExInfoStandard, &data)) return -1;
    } catch (const EInvalidText&) {
        return -1;
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return -1;
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

void CreateDirectories(const std::string& path)
{
    if (path.empty() || IsDirectoryPath(path)) return;
    if (path.size() <= PathRootLength(path)) return;  // a root that is not there: the next call says so
    const std::string parent = ParentPath(path);
    if (!parent.empty() && parent != path) CreateDirectories(parent);
    if (!CreateDirectoryW(NameFor("cannot create the directory", path).c_str(), nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS && IsDirectoryPath(path)) return;
        throw EFileSystemError("cannot create the directory", path, SystemReason(error));
    }
}

void RenameReplacing(const std::string& from, const std::string& to)
{
    const std::string what = "cannot rename \"" + from + "\" to";
    if (!MoveFileExW(NameFor(what, from).c_str(), NameFor(what, to).c_str(), MOVEFILE_REPLACE_EXISTING))
        throw EFileSystemError(what, to, SystemReason(GetLastError()));
}

void CopyFileNew(const std::string& from, const std::string& to)
{
    const std::string what = "cannot copy \"" + from + "\" to";
    if (!CopyFileW(NameFor(what, from).c_str(), NameFor(what, to).c_str(), TRUE))
        throw EFileSystemError(what, to, SystemReason(GetLastError()));
}

bool RemovePath(const std::string& path, std::string* reason)
{
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    const std::wstring name = SystemFileName(path);
    const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(name.c_str())
                                                                      : DeleteFileW(name.c_str());
    if (removed) return true;
    if (reason != nullptr) *reason = SystemReason(GetLastError());
    return false;
}

bool RemovePathAtRestart(const std::string& path)
{
    try {
        return MoveFileExW(SystemFileName(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
    } catch (const EInvalidText&) {
        return false;
    }
}

bool RenamePathAtRestart(const std::string& from, const std::string& to)
{
    try {
        return MoveFileExW(SystemFileName(from).c_str(), SystemFileName(to).c_str(),
                           MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING) != 0;
    } catch (const EInvalidText&) {
        return false;
    }
}

bool IsFileInUse(const std::string& path, std::string* reason)
{
    HANDLE file;
    try {
        file = CreateFileW(SystemFileName(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    } catch (const EInvalidText&) {
        return false;
    }
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) return false;
    if (reason != nullptr) *reason = SystemReason(error);
    return true;
}

std::vector<std::string> ProgramsHolding(const std::vector<std::string>& files)
{
    // Taken from the system directory at run time: a program that links
    // nothing of it starts on every system, and an installer asks rarely.
    std::vector<std::string> programs;
    const HMODULE library = LoadLibraryExW(L"rstrtmgr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) return programs;
    using TStart = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
    using TRegister = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
    using TGetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);
    using TEnd = DWORD(WINAPI*)(DWORD);
    const auto start = reinterpret_cast<TStart>(reinterpret_cast<void*>(GetProcAddress(library, "RmStartSession")));
    const auto add = reinterpret_cast<TRegister>(reinterpret_cast<void*>(GetProcAddress(library, "RmRegisterResources")));
    const auto list = reinterpret_cast<TGetList>(reinterpret_cast<void*>(GetProcAddress(library, "RmGetList")));
    const auto end = reinterpret_cast<TEnd>(reinterpret_cast<void*>(GetProcAddress(library, "RmEndSession")));
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (start && add && list && end && start(&session, 0, key) == ERROR_SUCCESS) {
        std::vector<std::wstring> names;
        for (const std::string& file : files) {
            try {
                names.push_back(SystemFileName(file));
            } catch (const EInvalidText&) {
                // a name that is no text cannot be held by name
            }
        }
        std::vector<LPCWSTR> pointers;
        for (const std::wstring& name : names) pointers.push_back(name.c_str());
        UINT needed = 0, count = 0;
        DWORD reasons = 0;
        std::vector<RM_PROCESS_INFO> found;
        if (add(session, static_cast<UINT>(pointers.size()), pointers.data(), 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
            for (int attempt = 0; attempt < 3; ++attempt) {
                found.resize(needed);
                count = needed;
                const DWORD status = list(session, &needed, &count, found.data(), &reasons);
                if (status == ERROR_SUCCESS) {
                    found.resize(count);
                    break;
                }
                found.clear();
                if (status != ERROR_MORE_DATA) break;
            }
        }
        for (const RM_PROCESS_INFO& process : found) {
            try {
                programs.push_back(TextFromWide(process.strAppName, wcslen(process.strAppName)) + " (process " +
                                   std::to_string(process.Process.dwProcessId) + ")");
            } catch (const std::exception&) {
                programs.push_back("process " + std::to_string(process.Process.dwProcessId));
            }
        }
        end(session);
    }
    FreeLibrary(library);
    return programs;
}

int64_t FreeSpaceOf(const std::string& path)
{
    std::string directory = path;
    while (!directory.empty() && AttributesOf(directory) == INVALID_FILE_ATTRIBUTES) {
        const std::string up = ParentPath(directory);
        if (up == directory) break;
        directory = up;
    }
    ULARGE_INTEGER available;
    try {
        if (!GetDiskFreeSpaceExW(SystemFileName(directory).c_str(), &available, nullptr, nullptr)) return -1;
    } catch (const EInvalidText&) {
        return -1;
    }
    return available.QuadPart > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(available.QuadPart);
}

bool SetModificationTime(const std::string& path, int64_t unixSeconds)
{
    HANDLE file;
    try {
        file = CreateFileW(SystemFileName(path).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    } catch (const EInvalidText&) {
        return false;
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    const uint64_t units = static_cast<uint64_t>(unixSeconds * kFileTimeUnitsPerSecond + kUnixEpochInFileTime);
    FILETIME when;
    when.dwLowDateTime = static_cast<DWORD>(units);
    when.dwHighDateTime = static_cast<DWORD>(units >> 32);
    const BOOL set = SetFileTime(file, nullptr, nullptr, &when);
    CloseHandle(file);
    return set != FALSE;
}

std::string TemporaryDirectory()
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH)
        throw EFileSystemError("cannot find", "the temporary directory", SystemReason(GetLastError()));
    std::string directory = TextFromWide(buffer, length);
    while (directory.size() > PathRootLength(directory) && IsPathSeparator(directory.back())) directory.pop_back();
    return directory;
}

std::string AbsolutePath(const std::string& path)
{
    if (IsAbsolutePath(path)) return path;
    const std::wstring name = NameFor("cannot make absolute", path.empty() ? "." : path);
    const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD length = size == 0 ? 0 : GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        throw EFileSystemError("cannot make absolute", path, SystemReason(GetLastError()));
    full.resize(length);
    return TextFromWide(full);
}

// Windows builds do not follow links in PathKindOf, so the checks never ask
// to resolve one: the normal absolute path is the answer.
std::string ResolvedPath(const std::string& path) { return NormalPath(AbsolutePath(path)); }

uint64_t SystemRandom()
{
    unsigned int high = 0, low = 0;
    if (rand_s(&high) != 0 || rand_s(&low) != 0)
        throw EFileSystemError("cannot read", "the system's random source", {});
    return static_cast<uint64_t>(high) << 32 | low;
}

} // namespace zki
