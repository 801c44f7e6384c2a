// The archive operations zki and the installer share (ArchiveOperations.h):
// scanning, testing, staging and extracting the entries of an archive.
#include "package/ArchiveOperations.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "instcompress/lzma/SolidLzma.h"
#include "package/ArchiveStreams.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Strings.h"

namespace zki {

// Walks every entry through the component and records its header, name and data offset, which is
// the stream position when the callback runs. Damage is collected in Problems instead of thrown.
// For example, with an archive of 1000 bytes, an entry whose data starts at 900 with a compressed
// size of 200 is reported as "100 of 200 bytes present".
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
            scan.Problems.push_back("the data of entry \"" + DisplayEntryName(name) +
                                    "\" is cut short: " + std::to_string(archiveSize - info.DataOffset) + " of " +
                                    std::to_string(header.CompressedSize) + " bytes present");
        }
        // The sum of expanded sizes is checked against the header's TotalSize. For example,
        // entries of 300 and 400 bytes against a total of 1000 report "700 of 1000".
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

// Must be called inside a catch handler, because it rethrows the exception being handled. With
// none active, the bare throw ends the program through std::terminate. Exceptions not derived from
// std::exception give "unknown error".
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

namespace {

// Rethrows the stored exception so that CurrentExceptionMessage can read it inside a handler.
// failure must hold an exception.
std::string MessageOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        return CurrentExceptionMessage();
    }
}

// Removes the directories that are empty, the deepest first (the most
// separators: every path here is the target joined with parts of names).
void RemoveEmptyDirectories(std::vector<std::string> directories)
{
    // Sorting by separator count, descending, puts "a/b/c" (2) before "a/b" (1). Removing the
    // child first can leave the parent empty. The sort is stable, so paths of equal depth keep
    // their given order.
    const auto depth = [](const std::string& path) { return std::count_if(path.begin(), path.end(), IsPathSeparator); };
    std::stable_sort(directories.begin(), directories.end(),
                     [&](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
    for (const std::string& directory : directories) {
        if (IsEmptyDirectory(directory)) RemovePath(directory);
    }
}

// One entry staged by a worker: the file, or nothing when it failed, and
// the directories made for it either way.
struct TStagedSlot {
    std::optional<TSafeExtractor::TStagedFile> File;
    std::vector<std::string> CreatedDirectories;
};

// Stages entry on a worker (for ExtractArchive and StageArchive).
void StageOnWorker(const TSafeExtractor& extractor, TZKInstCompress& component, TStream& archive,
                   const TEntryInfo& entry, const std::string& compressID, TStagedSlot& slot)
{
    // Each worker seeks its own stream to the entry's data before staging, because entries are not
    // read in one pass.
    archive.SetPosition(entry.DataOffset);
    slot.File = extractor.Stage(component, entry.Header, entry.Name, archive, compressID, slot.CreatedDirectories);
}

}  // namespace

std::vector<TEntryFailure> TestArchive(TZKInstCompress& component, TStream& archive, const TEntryStartEvent& onEntry,
                                       const TExpandJobs& jobs)
{
    std::vector<TEntryFailure> failures;
    const TArchiveScan scan = ScanArchive(component, archive);
    // Structural problems become failures with an empty name, ahead of the per-entry failures.
    for (const std::string& problem : scan.Problems) failures.push_back({{}, problem});
    TEntryWork work;
    work.Begin = [&](size_t index) {
        if (onEntry) onEntry(scan.Entries[index]);
        return true;
    };
    // Every entry is tested, so adjacency is given, and only the solid stream decides whether
    // entries join.
    work.JoinsNext = [&](size_t index) { return SolidContinues(scan.Entries[index].Header, scan.CompressID); };
    work.Expand = [&](size_t index, TZKInstCompress& worker, TStream& stream) {
        const TEntryInfo& entry = scan.Entries[index];
        stream.SetPosition(entry.DataOffset);
        TDiscardSink sink;
        // The expanded bytes go to a sink that keeps nothing, so testing writes no files and only
        // the verification can fail.
        ExpandAndVerify(worker, sink, entry.Header, stream, scan.CompressID);
    };
    work.Finish = [&](size_t index, std::exception_ptr failure) {
        if (failure) failures.push_back({scan.Entries[index].Name, MessageOf(failure)});
        // Finish always returns true, so testing continues past a failed entry and collects every
        // failure.
        return true;
    };
    ExpandEntries(component, archive, jobs, scan.Entries.size(), work);
    return failures;
}

namespace {

bool Selected(const std::vector<std::string>& names, const std::string& name)
{
    // An empty list selects every entry. Names match without regard to ASCII case.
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
            // Destination is called only for its exception, which refuses a name before anything
            // is written.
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
        // Each separator, "\\" or "/", ends a directory prefix. For example, with files "a" and
        // "a/b", the cut at 1 gives "a", which equals the file "a". The failure is recorded
        // against "a/b".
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
    // Each requested name is checked against all entries, not only the selected ones. A name
    // matched by nothing is reported here.
    for (const std::string& wanted : names) {
        bool found = false;
        for (const TEntryInfo& entry : scan.Entries) found = found || SameTextAscii(entry.Name, wanted);
        if (!found) failures.push_back({wanted, "no such entry in the archive"});
    }
    return failures;
}

}  // namespace

TExtractResult ExtractArchive(TZKInstCompress& component, TStream& archive, const TSafeExtractor& extractor,
                              const std::vector<std::string>& names, bool stopAtFirstFailure,
                              const TEntryStartEvent& onEntry, const TExpandJobs& jobs)
{
    TExtractResult result;
    const TArchiveScan scan = ScanArchive(component, archive);
    result.Failures = CheckBeforeWriting(scan, extractor, names);
    // Any failure found so far returns before an entry is expanded.
    if (!result.Failures.empty()) return result;

    std::vector<const TEntryInfo*> selected;
    for (const TEntryInfo& entry : scan.Entries) {
        if (Selected(names, entry.Name)) selected.push_back(&entry);
    }
    // Workers stage; the calling thread renames in archive order.
    std::vector<TStagedSlot> slots(selected.size());
    std::vector<std::string> leftDirectories;  // made for entries past a stop
    bool stopped = false;
    TEntryWork work;
    work.Begin = [&](size_t index) {
        if (onEntry) onEntry(*selected[index]);
        return true;
    };
    work.JoinsNext = [&](size_t index) {
        // Entries join only when they are neighbours in the archive (pointers one apart in
        // scan.Entries) and the solid stream continues. Selected entries 2 and 4, for example,
        // never join, because entry 3 is skipped.
        return selected[index] + 1 == selected[index + 1] && SolidContinues(selected[index]->Header, scan.CompressID);
    };
    work.Expand = [&](size_t index, TZKInstCompress& worker, TStream& stream) {
        StageOnWorker(extractor, worker, stream, *selected[index], scan.CompressID, slots[index]);
    };
    work.Finish = [&](size_t index, std::exception_ptr failure) {
        TStagedSlot& slot = slots[index];
        const std::string& name = selected[index]->Name;
        // Once stopped, each later staged file is discarded, and the directories made for it are
        // kept for removal at the end. Returning false refuses more work.
        if (stopped) {
            if (slot.File) TSafeExtractor::Discard(*slot.File);
            leftDirectories.insert(leftDirectories.end(), slot.CreatedDirectories.begin(),
                                   slot.CreatedDirectories.end());
            return false;
        }
        if (!failure) {
            // Commit runs on the calling thread in archive order. If it throws, the staged file is
            // discarded and the commit error is reported like a staging failure.
            try {
                TSafeExtractor::Commit(*slot.File);
                result.Extracted.push_back(name);
                return true;
            } catch (...) {
                TSafeExtractor::Discard(*slot.File);
                failure = std::current_exception();
            }
        }
        result.Failures.push_back({name, MessageOf(failure)});
        // The run stops only with stopAtFirstFailure; otherwise Finish returns true and later
        // entries still go through.
        stopped = stopAtFirstFailure;
        return !stopped;
    };
    ExpandEntries(component, archive, jobs, selected.size(), work);
    // Only directories made for entries past a stop are removed, and only those left empty.
    RemoveEmptyDirectories(std::move(leftDirectories));
    return result;
}

TStageResult StageArchive(TZKInstCompress& component, TStream& archive, const TSafeExtractor& extractor,
                          const TEntryStartEvent& onEntry, const std::function<bool()>& cancelRequested,
                          const TExpandJobs& jobs, const TEntrySelection& select)
{
    TStageResult result;
    const TArchiveScan scan = ScanArchive(component, archive);
    // Names are checked for every entry, whatever select later leaves out, so an unstaged entry
    // can still fail the check.
    result.Failures = CheckBeforeWriting(scan, extractor, {});
    if (!result.Failures.empty()) return result;

    // Entries left out are skipped as ExtractArchive skips unnamed ones.
    std::vector<const TEntryInfo*> selected;
    for (const TEntryInfo& entry : scan.Entries) {
        if (!select || select(entry.Name)) selected.push_back(&entry);
    }
    std::vector<TStagedSlot> slots(selected.size());
    bool failed = false;
    TEntryWork work;
    work.JoinsNext = [&](size_t index) {
        return selected[index] + 1 == selected[index + 1] && SolidContinues(selected[index]->Header, scan.CompressID);
    };
    work.Begin = [&](size_t index) {
        // Entries handed out before a cancel are still staged.
        if (cancelRequested && cancelRequested()) {
            result.Cancelled = true;
            return false;
        }
        if (onEntry) onEntry(*selected[index]);
        return true;
    };
    work.Expand = [&](size_t index, TZKInstCompress& worker, TStream& stream) {
        StageOnWorker(extractor, worker, stream, *selected[index], scan.CompressID, slots[index]);
    };
    work.Finish = [&](size_t index, std::exception_ptr failure) {
        TStagedSlot& slot = slots[index];
        // Directories are collected for every finished entry, failed or discarded ones included,
        // so DiscardStaged can remove them later.
        result.CreatedDirectories.insert(result.CreatedDirectories.end(), slot.CreatedDirectories.begin(),
                                         slot.CreatedDirectories.end());
        // After the first failure every later staged file is discarded and refused.
        if (failed) {
            if (slot.File) TSafeExtractor::Discard(*slot.File);
            return false;
        }
        if (failure) {
            result.Failures.push_back({selected[index]->Name, MessageOf(failure)});
            failed = true;
            // A cancel seen while handing out later entries would not
            // have been asked for one job: staging stops here.
            result.Cancelled = false;
            return false;
        }
        // Staged and Names grow together, one element each per successful entry, so their indexes
        // correspond.
        result.Staged.push_back(*slot.File);
        result.Names.push_back(selected[index]->Name);
        return true;
    };
    ExpandEntries(component, archive, jobs, selected.size(), work);
    // A cancel requested after the last entry was handed out is still reported, unless a failure
    // ended staging.
    if (!failed && !result.Cancelled && cancelRequested && cancelRequested()) result.Cancelled = true;
    return result;
}

void DiscardStaged(const TStageResult& staged)
{
    // Every staged file is discarded first, so the directories that held them can be empty when
    // removal is tried.
    for (const TSafeExtractor::TStagedFile& file : staged.Staged) TSafeExtractor::Discard(file);
    // A directory that holds anything else stays.
    RemoveEmptyDirectories(staged.CreatedDirectories);
}

}  // namespace zki
