// Folder security on Windows: access lists and the process token (see
// platform/FolderSecurity.h).
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "platform/FileSystem.h"
#include "platform/FolderSecurity.h"
#include "platform/win32/Handles.h"
#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"

namespace zki {

namespace {

// The access list Program Files has, protected from what the parent passes
// on: SYSTEM and the administrators have full control, users read, list
// and run; everything made inside inherits it. The owner is whoever makes
// the folder: an elevated administrator's token makes the administrators
// the owner.
constexpr const wchar_t* kProtectedAccess = L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// The rights that let someone change what a folder holds, or who may: add
// files or folders, delete them, change the access list or take ownership
// (and the generic rights that include those).
constexpr DWORD kChangeRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Well-known identities that may change a protected folder, as SDDL.
constexpr const wchar_t* kTrustedSids[] = {
    L"S-1-5-18",                                                        // SYSTEM
    L"S-1-5-32-544",                                                    // the administrators
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // TrustedInstaller
    L"S-1-3-0",  // CREATOR OWNER: stands for whoever makes an item inside, who must be allowed to already
    L"S-1-3-4",  // OWNER RIGHTS: the owner, checked on its own
};

std::vector<BYTE> SidFromText(const wchar_t* text)
{
    TLocalMemory sid;
    if (!ConvertStringSidToSidW(text, reinterpret_cast<PSID*>(sid.Out()))) return {};
    const auto* bytes = static_cast<const BYTE*>(sid.Get());
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid.Get()));
}

// The user this process runs as.
std::vector<BYTE> OwnUserSid()
{
    TKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Out())) return {};
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    if (size == 0 || !GetTokenInformation(token.Get(), TokenUser, info.data(), size, &size)) return {};
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(info.data())->User.Sid;
    const auto* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

// Whether sid is one of those that may change a protected folder.
class TTrustedSids {
public:
    TTrustedSids()
    {
        for (const wchar_t* text : kTrustedSids) sids_.push_back(SidFromText(text));
        sids_.push_back(OwnUserSid());
    }
    bool Holds(PSID sid) const
    {
        for (const std::vector<BYTE>& trusted : sids_) {
            if (!trusted.empty() && EqualSid(const_cast<BYTE*>(trusted.data()), sid)) return true;
        }
        return false;
    }

private:
    std::vector<std::vector<BYTE>> sids_;
};

// Whether the allowing entries of dacl let someone untrusted change the
// folder. Entries that only reach what is made inside count too: a file
// someone else may rewrite is as bad as one they may add. Deny entries are
// not weighed against them; where the answer is in doubt, it is yes.
bool DaclLetsOthersChange(PACL dacl, const TTrustedSids& trusted)
{
    if (!dacl) return true;  // no list at all: everyone may do everything
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(dacl, index, &entry)) return true;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
            const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
            if ((allowed->Mask & kChangeRights) == 0) continue;
            if (!trusted.Holds(const_cast<DWORD*>(&allowed->SidStart))) return true;
            break;
        }
        case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
            // Object entries (directory services) are not expected on files;
            // one that grants change rights is taken as granting them to others.
            if ((static_cast<const ACCESS_ALLOWED_OBJECT_ACE*>(entry)->Mask & kChangeRights) != 0) return true;
            break;
        default: break;
        }
    }
    return false;
}

}  // namespace

bool CreateNewDirectory(const std::string& path, TFolderAccess access, std::string* reason)
{
    std::wstring name;
    try {
        name = SystemFileName(path);
    } catch (const std::exception& error) {
        if (reason) *reason = error.what();
        return false;
    }
    TLocalMemory descriptor;
    SECURITY_ATTRIBUTES attributes {};
    attributes.nLength = sizeof(attributes);
    if (access == TFolderAccess::Protected) {
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
                kProtectedAccess, SDDL_REVISION_1, reinterpret_cast<PSECURITY_DESCRIPTOR*>(descriptor.Out()),
                nullptr)) {
            if (reason) *reason = SystemReason(GetLastError());
            return false;
        }
        attributes.lpSecurityDescriptor = descriptor.Get();
    }
    if (!CreateDirectoryW(name.c_str(), access == TFolderAccess::Protected ? &attributes : nullptr)) {
        if (reason) *reason = SystemReason(GetLastError());
        return false;
    }
    return true;
}

void ProtectDirectory(const std::string& path)
{
    if (PathKindOf(path) != TPathKind::Directory)
        throw EFileSystemError("cannot protect the directory", path, "not a directory");
    TLocalMemory descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            kProtectedAccess, SDDL_REVISION_1, reinterpret_cast<PSECURITY_DESCRIPTOR*>(descriptor.Out()), nullptr))
        throw EFileSystemError("cannot protect the directory", path, SystemReason(GetLastError()));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor.Get(), &present, &dacl, &defaulted);
    std::vector<BYTE> administrators = SidFromText(L"S-1-5-32-544");
    std::wstring name = SystemFileName(path);
    // The owner first: an owner who is not an administrator could give
    // themselves the rights back.
    const DWORD error = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                  PROTECTED_DACL_SECURITY_INFORMATION,
                                              administrators.data(), nullptr, dacl, nullptr);
    if (error != ERROR_SUCCESS) throw EFileSystemError("cannot protect the directory", path, SystemReason(error));
}

bool IsWritableByOthers(const std::string& path)
{
    std::wstring name;
    try {
        name = SystemFileName(path);
    } catch (const std::exception&) {
        return true;
    }
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return true;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    TLocalMemory descriptor;
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr,
                              reinterpret_cast<PSECURITY_DESCRIPTOR*>(descriptor.Out())) != ERROR_SUCCESS)
        return true;
    const TTrustedSids trusted;
    if (!owner || !trusted.Holds(owner)) return true;
    return DaclLetsOthersChange(dacl, trusted);
}

bool IsProcessElevated()
{
    TKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Out())) return true;
    TOKEN_ELEVATION elevation {};
    DWORD size = 0;
    const BOOL known = GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof(elevation), &size);
    // Systems before elevation existed answer nothing: their users have the
    // rights they have.
    return !known || elevation.TokenIsElevated != 0;
}

}  // namespace zki
