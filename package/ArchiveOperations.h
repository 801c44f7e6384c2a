// Operations on a whole archive that the tools share: scanning its entries,
// testing them, extracting them safely. Each runs on the component's one
// walk over the entries, TZKInstCompress::WalkArchive, and takes the archive
// as a stream positioned at its header (a file, or a window onto a package).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "instcompress/InstCompress.h"
#include "package/ParallelExpand.h"
#include "package/SafeExtract.h"

namespace zki {

// One entry as the walk found it.
struct TEntryInfo {
    TEntryHeader Header;
    std::string Name;
    int64_t DataOffset = 0;  // in the archive stream
};

// What a scan found: the archive header and the entries, plus what is wrong
// with the archive's structure (entries cut short, entries missing before
// TotalSize is reached). Data inside entries is not looked at.
struct TArchiveScan {
    TArchiveHeader Header;
    std::string CompressID;
    std::vector<TEntryInfo> Entries;
    std::vector<std::string> Problems;
};

// A failure that concerns one entry (Name) or, with Name empty, the archive.
struct TEntryFailure {
    std::string Name;
    std::string Message;
};

// Called before each entry is expanded.
using TEntryStartEvent = std::function<void(const TEntryInfo& entry)>;

// Reads the archive header and every entry header. Raises the component's
// header exceptions.
TArchiveScan ScanArchive(TZKInstCompress& component, TStream& archive);

// Every operation below that expands entries takes jobs: with more than
// one job (and an opener of the archive) up to that many entries are
// expanded at once, each on a worker thread with a component of its own
// (component's Key, no handlers) and its own stream onto the archive
// (ParallelExpand.h). onEntry, cancelRequested and the results still come
// in archive order on the calling thread, and every result is the one of a
// single job; component's OnShowProgress is then not called (onEntry marks
// the progress, an entry at a time).

// Expands every entry into nothing and checks it (ExpandAndVerify). Returns
// every failure, each entry's and the archive's; none means all is well.
std::vector<TEntryFailure> TestArchive(TZKInstCompress& component, TStream& archive,
                                       const TEntryStartEvent& onEntry = {}, const TExpandJobs& jobs = {});

struct TExtractResult {
    std::vector<std::string> Extracted;  // entry names written, in archive order
    std::vector<TEntryFailure> Failures;
};

// Extracts the entries named in names (all when empty; names compared
// folding a to z only) into the extractor's target. First checks every
// selected name, that every given name is present, and the archive's
// structure; if anything is wrong nothing is written. Then extracts the
// entries in archive order; a failing entry is reported and the next one is
// tried unless stopAtFirstFailure. With several jobs, files are renamed into
// place in archive order, and entries expanded past a stop are removed
// again, with the directories made only for them.
TExtractResult ExtractArchive(TZKInstCompress& component, TStream& archive, const TSafeExtractor& extractor,
                              const std::vector<std::string>& names, bool stopAtFirstFailure,
                              const TEntryStartEvent& onEntry = {}, const TExpandJobs& jobs = {});

// What staging a whole archive left: files verified under temporary names,
// not yet in place (see TSafeExtractor::Stage), and the directories made
// for them.
struct TStageResult {
    std::vector<TSafeExtractor::TStagedFile> Staged;
    std::vector<std::string> Names;               // entry names of Staged, in archive order
    std::vector<std::string> CreatedDirectories;  // outermost first
    std::vector<TEntryFailure> Failures;
    bool Cancelled = false;  // cancelRequested said so before every entry was staged
};

// Which entries of an archive an operation takes, by name; empty: all.
using TEntrySelection = std::function<bool(const std::string& name)>;

// The first half of installing an archive: the checks of ExtractArchive,
// then every entry (or every one select takes) expanded and verified beside its destination, nothing
// renamed. cancelRequested is asked before each entry; staging stops at the
// first failure or a cancel. Commit the result with TSafeExtractor::Commit
// for every file, or undo it with DiscardStaged: files that existed before
// are untouched either way until the commit. A result with failures is
// for DiscardStaged only: with several jobs, entries past the failure may
// have been staged too; their files are removed again before the return,
// and the directories made for them are in CreatedDirectories.
TStageResult StageArchive(TZKInstCompress& component, TStream& archive, const TSafeExtractor& extractor,
                          const TEntryStartEvent& onEntry, const std::function<bool()>& cancelRequested,
                          const TExpandJobs& jobs = {}, const TEntrySelection& select = {});

// Removes every staged file and every directory staging made (those still
// empty), the deepest first.
void DiscardStaged(const TStageResult& staged);

// The message of the exception in flight (for catch (...) blocks).
std::string CurrentExceptionMessage();

}  // namespace zki
