/*
 * Opens the file and sorts it into a plain archive, which is one part spanning the whole file, or
 * a package, whose layout gives two archive parts. The returned set owns the stream.
 */
#include "package/PackageFile.h"

#include <cstring>

#include "instcompress/ArchiveFormat.h"
#include "instcompress/Errors.h"
#include "package/PayloadSearch.h"

namespace zki {

TArchiveSet OpenArchiveSet(const std::string& path)
{
    TArchiveSet set;
    set.File = std::make_unique<TFileStream>(path, TFileMode::OpenReadShared);
    TStream& file = *set.File;
    const int64_t size = file.Size();
    uint8_t head[kArchiveHeaderSize] = {};
    const int32_t got = file.Read(head, kArchiveHeaderSize);
    // Rewinds the file so that the payload search and the layout reading both start from its
    // front.
    file.SetPosition(0);
    if (size < kArchiveHeaderSize || (got >= 5 && TArchiveHeader::Decode(head).HasMagic())) {
        set.Parts.push_back({"archive", 0, size});
        return set;
    }
    if (SearchPayload(file).MarkerOffset < 0) throw EInvalidHeader();
    const TPackageLayout layout = ReadPackageLayout(file);
    set.Package = layout;
    set.Parts.push_back({"archive 1", layout.Archive1Offset, layout.Archive1Size});
    set.Parts.push_back({"archive 2", layout.Archive2Offset, layout.Archive2Size});
    return set;
}

}  // namespace zki
