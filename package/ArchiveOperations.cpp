#include "package/ArchiveOperations.h"

#include <exception>

#include "platform/Strings.h"
#include "package/ArchiveStreams.h"

TArchiveScan ScanArchive(TZKInstCompress& component, TStream& archive)
{
    TArchiveScan scan;
    const int64_t archiveSize = archive.Size();
    int64_t listed = 0;
    scan.Header = component.WalkArchive(archive, [&](const TEntryHeader& header, const std::string& name,
                                                     TStream& stream, const std::string& compressID) {
        scan.CompressID = compressID;
        TEntryInfo info {header, name, stream.Position()};
        if (info.DataOffset + header.CompressedSize > archiveSize) {
            scan.Problems.push_back("the data of entry \"" + name + "\" is cut short: " +
                                    std::to_string(archiveSize - info.DataOffset) + " of " +
                                    std::to_string(header.CompressedSize) + " bytes present");
        }
        listed += header.ExpandedSize;
        scan.Entries.push_back(std::move(info));
    });
    if (scan.CompressID.empty()) scan.CompressID.assign(scan.Header.CompressID.data(), 3);
    if (listed < scan.Header.TotalSize) {
        scan.Problems.push_back("the archive ends before all its entries: they add up to " + std::to_string(listed) +
                                " of " + std::to_string(scan.Header.TotalSize) + " bytes");
    }
    return scan;
}

std::string CurrentExceptionMessage()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

std::vector<TEntryFailure> TestArchive(TZKInstCompress& component, TStream& archive, const TEntryStartEvent& onEntry)
{
    const int64_t start = archive.Position();
    std::vector<TEntryFailure> failures;
    const TArchiveScan scan = ScanArchive(component, archive);
    for (const std::string& problem : scan.Problems) failures.push_back({{}, problem});
    archive.SetPosition(start);
    size_t index = 0;
    component.WalkArchive(archive, [&](const TEntryHeader& header, const std::string& name, TStream& stream,
                                       const std::string& compressID) {
        const TEntryInfo& info = scan.Entries.at(index++);
        if (onEntry) onEntry(info);
        try {
            TChecksumSink sink;
            ExpandAndVerify(component, sink, header, stream, compressID);
        } catch (...) {
            failures.push_back({name, CurrentExceptionMessage()});
        }
    });
    return failures;
}

TExtractResult ExtractArchive(TZKInstCompress& component, TStream& archive, const TSafeExtractor& extractor,
                              const std::vector<std::string>& names, bool stopAtFirstFailure,
                              const TEntryStartEvent& onEntry)
{
    const int64_t start = archive.Position();
    TExtractResult result;
    const TArchiveScan scan = ScanArchive(component, archive);
    for (const std::string& problem : scan.Problems) result.Failures.push_back({{}, problem});

    auto selected = [&](const std::string& name) {
        if (names.empty()) return true;
        for (const std::string& wanted : names) {
            if (SameTextAscii(name, wanted)) return true;
        }
        return false;
    };
    for (const TEntryInfo& entry : scan.Entries) {
        if (!selected(entry.Name)) continue;
        try {
            extractor.Destination(entry.Name);
        } catch (...) {
            result.Failures.push_back({entry.Name, CurrentExceptionMessage()});
        }
    }
    // A file whose name is also a directory on the way to another file
    // would fail halfway through; refuse the pair before writing.
    std::vector<std::string> files;
    for (const TEntryInfo& entry : scan.Entries) {
        if (selected(entry.Name)) files.push_back(entry.Name);
    }
    for (const std::string& name : files) {
        for (size_t cut = name.find_first_of("\\/"); cut != std::string::npos;
             cut = name.find_first_of("\\/", cut + 1)) {
            const std::string directory = name.substr(0, cut);
            for (const std::string& other : files) {
                if (SameTextAscii(other, directory)) {
                    result.Failures.push_back({name, "the entry \"" + other +
                                                         "\" is a file but also a directory on the way to this one"});
                }
            }
        }
    }
    for (const std::string& wanted : names) {
        bool found = false;
        for (const TEntryInfo& entry : scan.Entries) found = found || SameTextAscii(entry.Name, wanted);
        if (!found) result.Failures.push_back({wanted, "no such entry in the archive"});
    }
    if (!result.Failures.empty()) return result;

    archive.SetPosition(start);
    size_t index = 0;
    bool stopped = false;
    component.WalkArchive(archive, [&](const TEntryHeader& header, const std::string& name, TStream& stream,
                                       const std::string& compressID) {
        const TEntryInfo& info = scan.Entries.at(index++);
        if (stopped || !selected(name)) return;
        if (onEntry) onEntry(info);
        try {
            extractor.Extract(component, header, name, stream, compressID);
            result.Extracted.push_back(name);
        } catch (...) {
            result.Failures.push_back({name, CurrentExceptionMessage()});
            stopped = stopAtFirstFailure;
        }
    });
    return result;
}
