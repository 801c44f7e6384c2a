// An entry of a package's archive 1, expanded, for tests that check what
// zki package put there. Header-only: the tests that use it link the
// package library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "instcompress/InstCompress.h"
#include "package/ArchiveOperations.h"
#include "package/ArchiveStreams.h"
#include "package/PackageLayout.h"
#include "platform/Stream.h"

namespace zki {

// The bytes of the entry called name in archive 1 of the package file;
// empty when there is none.
inline std::vector<uint8_t> Archive1Entry(const std::string& packageFile, const std::string& name)
{
    TFileStream package(packageFile, TFileMode::OpenReadShared);
    const TPackageLayout layout = ReadPackageLayout(package);
    TStreamWindow archive1(package, layout.Archive1Offset, layout.Archive1Size);
    TZKInstCompress component;
    TMemoryStream bytes;
    component.WalkArchive(
        archive1, [&](const TEntryHeader& header, const std::string& entry, TStream& stream, const std::string& id) {
            if (entry == name) ExpandAndVerify(component, bytes, header, stream, id);
        });
    return bytes.Bytes();
}

}  // namespace zki
