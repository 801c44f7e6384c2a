/*
 * Keeps a record folder per install target under a store root, named by an FNV-1a hash of the
 * target's path as this system compares it. A location file inside holds the target, the protected
 * flag and the path-created flag as key=value lines, which ReadLocation parses back. For a machine
 * store, PrepareRecordFolder makes the root's parent, then PrepareMachineStore makes the root with
 * protected access, first renaming aside a root that others can write. Files go into a record only
 * after PrepareRecordFolder has made its folder.
 */
#include "programs/installer/InstallStore.h"

#include <cstdio>

#include "package/InstallTransaction.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Stream.h"
#include "platform/Strings.h"
#include "programs/installer/Elevation.h"
#include "programs/installer/InstallFiles.h"
#include "programs/installer/InstallerRun.h"

namespace zki {

namespace {

constexpr const char* kRecordFolderPrefix = "install-";
constexpr const char* kUntrustedSuffix = ".untrusted-";
constexpr const char* kTargetKey = "target=";
constexpr const char* kProtectedKey = "protected=";
constexpr const char* kPathCreatedKey = "path-created=";
constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr int kCreateAttempts = 8;  // a store made and taken by others in between, again and again

std::string Hex64(uint64_t value)
{
    char text[17];
    // Sixteen hex digits plus the terminator; the zero padding makes 255 come out as
    // "00000000000000ff".
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// A name for the folder that stands for target: FNV-1a of its path as this
// system compares paths. Only the installer writes the store, so the name
// need not resist a chosen collision; the location file says whose it is.
std::string RecordFolderName(const std::string& target)
{
    uint64_t hash = kFnvOffsetBasis;
    // Hashing the compared form means that on Windows "C:\App" and "c:\app" share one record
    // folder.
    for (const char c : FilePathKey(target)) {
        hash ^= static_cast<uint8_t>(c);
        hash *= kFnvPrime;
    }
    return kRecordFolderPrefix + Hex64(hash);
}

// The machine's store, made new with the protected access list; one that
// others can change is put aside first.
void PrepareMachineStore(TInstallerCalls& calls, const std::string& root)
{
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        if (PathKindOf(root) != TPathKind::Missing) {
            // An existing root that others cannot change is used as it is.
            if (!calls.IsWritableByOthers(root)) return;
            // The random suffix moves the old root out of the way, so the next step can make a new
            // root.
            RenameReplacing(root, root + kUntrustedSuffix + Hex64(SystemRandom()));
        }
        std::string reason;
        // If creation fails and the root now exists, it was made in between, and the next attempt
        // checks it again.
        if (calls.CreateNewFolder(root, TFolderAccess::Protected, reason)) return;
        if (PathKindOf(root) == TPathKind::Missing) throw EFileSystemError("cannot create the directory", root, reason);
    }
    // Reached only when all eight attempts found the root remade by others.
    throw EFileSystemError("cannot create the directory", root, "others keep making it");
}

}  // namespace

std::string TInstallRecord::List() const { return JoinPath(Folder, kInstalledListName); }
std::string TInstallRecord::Package() const { return JoinPath(Folder, kPackageRecordName); }
std::string TInstallRecord::Journal() const { return JoinPath(Folder, kTransactionJournalName); }
std::string TInstallRecord::Location() const { return JoinPath(Folder, kLocationRecordName); }
std::string TInstallRecord::Registry() const { return JoinPath(Folder, kRegistryRecordName); }

TInstallRecord RecordFor(const std::string& root, const std::string& target)
{
    return TInstallRecord {JoinPath(root, RecordFolderName(target))};
}

std::string FormatLocation(const TRecordedLocation& location)
{
    return std::string(kTargetKey) + location.Target + "\n" + kProtectedKey + (location.Protected ? "yes" : "no") +
           "\n" + kPathCreatedKey + (location.PathCreated ? "yes" : "no") + "\n";
}

std::optional<TRecordedLocation> ReadLocation(const TInstallRecord& record)
{
    if (PathKindOf(record.Location()) != TPathKind::File) return std::nullopt;
    TRecordedLocation location;
    try {
        for (const std::string& line : TextLines(ReadTextFile(record.Location()))) {
            // rfind at position 0 tests for the prefix; a repeated key keeps its last value.
            if (line.rfind(kTargetKey, 0) == 0) location.Target = line.substr(std::string(kTargetKey).size());
            // Any value but exactly "yes" reads as no.
            if (line.rfind(kProtectedKey, 0) == 0) location.Protected = line == std::string(kProtectedKey) + "yes";
            if (line.rfind(kPathCreatedKey, 0) == 0)
                location.PathCreated = line == std::string(kPathCreatedKey) + "yes";
        }
    } catch (const std::exception&) {
        // An unreadable file counts as no record.
        return std::nullopt;
    }
    if (location.Target.empty()) return std::nullopt;
    return location;
}

bool IsTrustedStore(TInstallerCalls& calls, const std::string& root, bool machine)
{
    // A per-user store always passes; a missing machine root passes because it will be made new.
    return !machine || PathKindOf(root) == TPathKind::Missing || !calls.IsWritableByOthers(root);
}

void PrepareRecordFolder(TInstallerCalls& calls, const std::string& root, const TInstallRecord& record, bool machine)
{
    if (machine) {
        CreateDirectories(ParentPath(root));
        PrepareMachineStore(calls, root);
    } else {
        CreateDirectories(root);
    }
    CreateDirectories(record.Folder);
}

}  // namespace zki
