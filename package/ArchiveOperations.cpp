#include "package/ArchiveOperations.h"

#include <exception>

#include "platform/FileSystem.h"
#include "platform/Strings.h"
#include "package/ArchiveStreams.h"

namespace zki {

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
            scan.Problems.push_back("the data of entry \"" + DisplayEntryName(name) + "\" is cut short: " +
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
            TDiscardSink sink;
            ExpandAndVerify(component, sink, header, stream, compressID);
        } catch (...) {
            failures.push_back({name, CurrentExceptionMessage()});
        }
    });
    return failures;
}

namespace {

bool Selected(const std::vector<std::string>& names, const std::string& name)
{
    if (names.empty()) return true;
    for (const std::string& wanted : names) {
        if (SameTextAscii(name, wanted)) return true;
    }
    return false;
}

// Everything that can be known wrong before a byte is written: the
// archive's structure, every selected name, files that are also directories
// on the way to others, names asked for that the archive lacks.
std::vector<TEntryFailure> CheckBeforeWriting(const TArchiveScan& scan, const TSafeExtractor& extractor,
                                              const std::vector<std::string>& names)
{
    std::vector<TEntryFailure> failures;
    for (const std::string& problem : scan.Problems) failures.push_back({{}, problem});
    for (const TEntryInfo& entry : scan.Entries) {
        if (!Selected(names, entry.Name)) continue;
        try {
            extractor.Destination(entry.Name);
        } catch (...) {
            failures.push_back({entry.Name, CurrentExceptionMessage()});
        }
    }
    // A file whose name is also a directory on the way to another file
    // would fail halfway through; refuse the pair before writing.
    std::vector<std::string> files;
    for (const TEntryInfo& entry : scan.Entries) {
        if (Selected(names, entry.Name)) files.push_back(entry.Name);
    }
    for (const std::string& name : files) {
        for (size_t cut = name.find_first_of("\\/"); cut != std::string::npos;
             cut = name.find_first_of("\\/", cut + 1)) {
            const std::string directory = name.substr(0, cut);
            for (const std::string& other : files) {
                if (SameTextAscii(other, directory)) {
                    failures.push_back({name, "the entry \"" + DisplayEntryName(other) +
                                                  "\" is a file but also a directory on the way to this one"});
                }
            }
        }
    }
    for (const std::string& wanted : names) {
        bool found = false;
        for (const TEntryInfo& entry : scan.Entries) found = found || SameTextAscii(entry.Name, wanted);
        if (!found) failures.push_back({wanted, "no such entry in the archive"});
    }
    return failures;
}

} // namespace

TExtractResult ExtractArchive(TZKInstCompress& component, TStream& archive, const TSafeExtractor& extractor,
                              const std::vector<std::string>& names, bool stopAtFirstFailure,
                              const TEntryStartEvent& onEntry)
{
    const int64_t start = archive.Position();
    TExtractResult result;
    const TArchiveScan scan = ScanArchive(component, archive);
    result.Failures = CheckBeforeWriting(scan, extractor, names);
    if (!result.Failures.empty()) return result;

    archive.SetPosition(start);
    size_t index = 0;
    bool stopped = false;
    component.WalkArchive(archive, [&](const TEntryHeader& header, const std::string& name, TStream& stream,
                                       const std::string& compressID) {
        const TEntryInfo& info = scan.Entries.at(index++);
        if (stopped || !Selected(names, name)) return;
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

TStageResult StageArchive(TZKInstCompress& component, TStream& archive, const TSafeExtractor& extractor,
                          const TEntryStartEvent& onEntry, const std::function<bool()>& cancelRequested)
{
    const int64_t start = archive.Position();
    TStageResult result;
    const TArchiveScan scan = ScanArchive(component, archive);
    result.Failures = CheckBeforeWriting(scan, extractor, {});
    if (!result.Failures.empty()) return result;

    archive.SetPosition(start);
    size_t index = 0;
    bool stopped = false;
    component.WalkArchive(archive, [&](const TEntryHeader& header, const std::string& name, TStream& stream,
                                       const std::string& compressID) {
        const TEntryInfo& info = scan.Entries.at(index++);
        if (stopped) return;
        if (cancelRequested && cancelRequested()) {
            result.Cancelled = true;
            stopped = true;
            return;
        }
        if (onEntry) onEntry(info);
        try {
            result.Staged.push_back(extractor.Stage(component, header, name, stream, compressID,
                                                    result.CreatedDirectories));
            result.Names.push_back(name);
        } catch (...) {
            result.Failures.push_back({name, CurrentExceptionMessage()});
            stopped = true;
        }
    });
    if (!stopped && cancelRequested && cancelRequested()) result.Cancelled = true;
    return result;
}

void DiscardStaged(const TStageResult& staged)
{
    for (const TSafeExtractor::TStagedFile& file : staged.Staged) TSafeExtractor::Discard(file);
    // Innermost first; a directory that holds anything else stays.
    for (auto it = staged.CreatedDirectories.rbegin(); it != staged.CreatedDirectories.rend(); ++it)
        zki::RemovePath(*it);
}

} // namespace zki
