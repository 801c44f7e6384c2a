// The file system calls on Win32: the "W" calls on UTF-16 names, long ones
// with the "\\?\" prefix (SystemFileName); rand_s for SystemRandom.
//
// Links are reparse points: a junction or mount point, a symbolic link, or
// any other point whose tag marks it a name surrogate (one that stands for
// another name). The attributes of a name are those of the link itself, so
// PathKindOf and RemovePath never follow one; IsDirectoryPath, FileSizeOf and
// ResolvedPath open what it names when they must follow it. A reparse point
// whose tag cannot be read counts as a link, so that a check never passes
// for want of knowing: Wine shows its Unix symbolic links to directories as
// reparse points without a tag.
#define _CRT_RAND_S
#include <windows.h>

#include <restartmanager.h>
#include <stdlib.h>

#include "platform/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/win32/Handles.h"
#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"

namespace zki {

namespace {

constexpr int64_t kUnixEpochInFileTime = 116444736000000000LL;  // 1970-01-01 in 100 ns units since 1601
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;

// Bit 29 of a reparse tag: the point stands for another name (a link), as
// opposed to one that keeps the file's data elsewhere (cloud files, dedup).
constexpr DWORD kReparseTagNameSurrogate = 0x20000000;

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

// The tag of the reparse point at path (its attributes have
// FILE_ATTRIBUTE_REPARSE_POINT), from its directory entry (dwReserved0), so
// that nothing is opened; 0 when it cannot be read or there is none.
DWORD ReparseTagOf(const std::string& path)
{
    WIN32_FIND_DATAW found;
    std::wstring name;
    try {
        name = SystemFileName(path);
    } catch (const EInvalidText&) {
        return 0;
    }
    const TFindHandle search(FindFirstFileW(name.c_str(), &found));
    if (!search || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return 0;
    return found.dwReserved0;
}

// True when a reparse point with tag stands for another name; a tag that
// could not be read counts as one.
bool IsLinkTag(DWORD tag) { return tag == 0 || (tag & kReparseTagNameSurrogate) != 0; }

// Opens what path names, following links, to read its attributes or size;
// an invalid handle when there is nothing (a link that leads nowhere).
HANDLE OpenFollowing(const std::string& path)
{
    try {
        return CreateFileW(SystemFileName(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    } catch (const EInvalidText&) {
        return INVALID_HANDLE_VALUE;
    }
}

// The attributes of what path names, following links.
DWORD AttributesFollowing(const std::string& path)
{
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return attributes;
    const TKernelHandle file(OpenFollowing(path));
    BY_HANDLE_FILE_INFORMATION information;
    if (!file || !GetFileInformationByHandle(file.Get(), &information)) return INVALID_FILE_ATTRIBUTES;
    return information.dwFileAttributes;
}

// The name the system gives the file or directory at path once every link
// on the way is followed, without the "\\?\" prefix; empty when nothing is
// there.
std::string FinalPathOf(const std::string& path)
{
    const TKernelHandle file(OpenFollowing(path));
    if (!file) return {};
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(file.Get(), name.data(), static_cast<DWORD>(name.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(length);  // the size it needs, with the terminating zero
    }
    const std::wstring unc = L"\\\\?\\UNC\\", local = L"\\\\?\\";
    if (name.compare(0, unc.size(), unc) == 0)
        name = L"\\\\" + name.substr(unc.size());
    else if (name.compare(0, local.size(), local) == 0)
        name = name.substr(local.size());
    return TextFromWide(name);
}

}  // namespace

TPathKind PathKindOf(const std::string& path)
{
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return TPathKind::Missing;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsLinkTag(ReparseTagOf(path)))
        return TPathKind::SymbolicLink;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TPathKind::Directory : TPathKind::File;
}

bool IsDirectoryPath(const std::string& path)
{
    const DWORD attributes = AttributesFollowing(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsEmptyDirectory(const std::string& path)
{
    if (!IsDirectoryPath(path)) return false;
    WIN32_FIND_DATAW found;
    const TFindHandle search(FindFirstFileW(SystemFileName(JoinPath(path, "*")).c_str(), &found));
    if (!search) return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool empty = true;
    do {
        const wchar_t* name = found.cFileName;
        const bool self = name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
        if (!self) empty = false;
    } while (empty && FindNextFileW(search.Get(), &found));
    return empty;
}

std::vector<std::string> DirectoryNames(const std::string& path, size_t limit)
{
    std::vector<std::string> names;
    if (!IsDirectoryPath(path)) return names;
    WIN32_FIND_DATAW found;
    TFindHandle search(INVALID_HANDLE_VALUE);
    try {
        search.Reset(FindFirstFileW(SystemFileName(path + (path.back() == '\\' ? "*" : "\\*")).c_str(), &found));
    } catch (const EInvalidText&) {
        return names;
    }
    if (!search) return names;
    do {
        const wchar_t* name = found.cFileName;
        const bool self = name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
        if (self) continue;
        try {
            names.push_back(TextFromWide(name, wcslen(name)));
        } catch (const std::exception&) {
            names.push_back("?");  // a name that is no text still counts
        }
    } while (names.size() < limit && FindNextFileW(search.Get(), &found));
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
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // The size of a link is its own; the file it names has the one asked for.
        const TKernelHandle file(OpenFollowing(path));
        BY_HANDLE_FILE_INFORMATION information;
        if (!file || !GetFileInformationByHandle(file.Get(), &information)) return -1;
        data.dwFileAttributes = information.dwFileAttributes;
        data.nFileSizeHigh = information.nFileSizeHigh;
        data.nFileSizeLow = information.nFileSizeLow;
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
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && ReparseTagOf(path) == 0) {
        // A link of no known kind (Wine's Unix symbolic links): the calls
        // below would remove what it names rather than the link, so it stays.
        if (reason != nullptr) *reason = "a link whose kind cannot be read is not removed";
        return false;
    }
    std::wstring name;
    try {
        name = SystemFileName(path);
    } catch (const EInvalidText& error) {
        if (reason != nullptr) *reason = error.what();
        return false;
    }
    // A junction or a symbolic link to a directory carries the directory
    // attribute and goes with RemoveDirectoryW, a link to a file with
    // DeleteFileW: either removes the link itself and never looks inside
    // what it names.
    const BOOL removed =
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(name.c_str()) : DeleteFileW(name.c_str());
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
    TKernelHandle file(INVALID_HANDLE_VALUE);
    try {
        file.Reset(CreateFileW(SystemFileName(path).c_str(), DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    } catch (const EInvalidText&) {
        return false;
    }
    if (file) return false;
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
    const TModule library(LoadLibraryExW(L"rstrtmgr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!library) return programs;
    using TStart = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
    using TRegister = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
    using TGetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);
    using TEnd = DWORD(WINAPI*)(DWORD);
    const auto start = ProcAddress<TStart>(library.Get(), "RmStartSession");
    const auto add = ProcAddress<TRegister>(library.Get(), "RmRegisterResources");
    const auto list = ProcAddress<TGetList>(library.Get(), "RmGetList");
    const auto end = ProcAddress<TEnd>(library.Get(), "RmEndSession");
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (start && add && list && end && start(&session, 0, key) == ERROR_SUCCESS) {
        // The session ends whichever way this block is left.
        struct TSessionEnd {
            TEnd End;
            DWORD Session;
            ~TSessionEnd() { End(Session); }
        } const sessionEnd {end, session};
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
        if (add(session, static_cast<UINT>(pointers.size()), pointers.data(), 0, nullptr, 0, nullptr) ==
            ERROR_SUCCESS) {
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
    }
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
    TKernelHandle file(INVALID_HANDLE_VALUE);
    try {
        file.Reset(CreateFileW(SystemFileName(path).c_str(), FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    } catch (const EInvalidText&) {
        return false;
    }
    if (!file) return false;
    const uint64_t units = static_cast<uint64_t>(unixSeconds * kFileTimeUnitsPerSecond + kUnixEpochInFileTime);
    FILETIME when;
    when.dwLowDateTime = static_cast<DWORD>(units);
    when.dwHighDateTime = static_cast<DWORD>(units >> 32);
    return SetFileTime(file.Get(), nullptr, nullptr, &when) != FALSE;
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

std::string ResolvedPath(const std::string& path)
{
    // The longest part that exists, by the name the system gives it once
    // its links are followed; the rest as it is written.
    std::string existing = NormalPath(AbsolutePath(path));
    std::string rest;
    for (;;) {
        const std::string resolved = FinalPathOf(existing);
        if (!resolved.empty()) return NormalPath(rest.empty() ? resolved : JoinPath(resolved, rest));
        const std::string parent = ParentPath(existing);
        if (parent == existing || parent.empty()) return NormalPath(rest.empty() ? existing : JoinPath(existing, rest));
        rest = rest.empty() ? FileNameOf(existing) : JoinPath(FileNameOf(existing), rest);
        existing = parent;
    }
}

uint64_t SystemRandom()
{
    unsigned int high = 0, low = 0;
    if (rand_s(&high) != 0 || rand_s(&low) != 0)
        throw EFileSystemError("cannot read", "the system's random source", {});
    return static_cast<uint64_t>(high) << 32 | low;
}

}  // namespace zki
