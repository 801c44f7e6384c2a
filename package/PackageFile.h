// Opening a file that is either an archive or a package, and giving access
// to the archives inside it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "package/PackageLayout.h"
#include "platform/Stream.h"

namespace zki {

// One archive inside an opened file: where it stands and what to call it.
struct TArchivePart {
    std::string Label;  // "archive" for a plain file, else "archive 1" / "archive 2"
    int64_t Offset = 0;
    int64_t Size = 0;
};

struct TArchiveSet {
    std::unique_ptr<TFileStream> File;
    std::optional<TPackageLayout> Package;  // set for a package
    std::vector<TArchivePart> Parts;        // one for an archive, two for a package

    // The archive for payload work: the only one, or archive 2 of a package.
    const TArchivePart& Payload() const { return Parts.back(); }
};

// Opens path for reading (others may read and write it). A file that starts
// with the archive magic, or is too short to hold an archive header, is an
// archive; a file with the payload marker is a package, read with
// ReadPackageLayout (which raises EPackageError for a damaged one); anything
// else raises EInvalidHeader. Raises EFOpenError when it cannot be opened.
TArchiveSet OpenArchiveSet(const std::string& path);

}  // namespace zki
