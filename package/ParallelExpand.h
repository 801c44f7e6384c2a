// Expanding the entries of one archive, on one thread or several.
//
// Entries are independent (or come in runs that one worker takes in order,
// such as the files of a solid block), so each one can be expanded by a
// worker thread that owns a component and a stream onto the archive of its
// own: workers share nothing but the queue of entry numbers
// (OrderedWork.h). Outcomes come back in archive order, so whatever the
// caller reports reads the same for every job count; one job is the same
// pipeline on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "instcompress/InstCompress.h"
#include "platform/Stream.h"

namespace zki {

// Opens a stream of its own onto the archive, for one worker: the same
// bytes at the same positions as the archive stream of the operation.
using TArchiveOpener = std::function<std::unique_ptr<TStream>()>;

// How many entries expand at once.
struct TExpandJobs {
    int Jobs = 1;                // 1: one after the other on the calling thread
    TArchiveOpener OpenArchive;  // needed for Jobs above 1; without it the entries go one by one
};

// An opener of read-only windows onto size bytes of a file from offset,
// each over a file stream of its own (shared read).
TArchiveOpener OpenFileWindow(const std::string& fileName, int64_t offset, int64_t size);

// The most entries the programs let expand at once.
constexpr int kMaxExpandJobs = 256;

// The job count when none is asked for: the processor count, at most 4.
int DefaultExpandJobs();

// What is done for each entry, in three parts.
struct TEntryWork {
    // On the calling thread, in order, before entry index is handed out.
    // false: hand out no more entries.
    std::function<bool(size_t index)> Begin;
    // On a worker thread (the calling thread with one job): the entry's work
    // with the worker's component and its archive stream (positioned
    // anywhere). What it raises is the entry's failure.
    std::function<void(size_t index, TZKInstCompress& component, TStream& archive)> Expand;
    // On the calling thread, in order, for every entry handed out, after its
    // Expand: failure is empty when Expand returned. false: hand out no more
    // entries (those already handed out still come to Finish).
    std::function<bool(size_t index, std::exception_ptr failure)> Finish;
    // Optional: true when entry index and the next one go to one worker,
    // one after the other (the files of one solid block, which a worker
    // decodes once in order). Such runs are handed out whole.
    std::function<bool(size_t index)> JoinsNext;
};

// Runs the work for entries 0 to count - 1 (OrderedWork.h). With one job
// (or no opener, or one entry): on the calling thread, one by one, with
// component and archive, so component's handlers see the work. With more:
// on min(jobs.Jobs, count) worker threads, each with a fresh component (the
// Key of component's, solid LZMA attached) and a stream of its own, opened
// on the calling thread before any entry is handed out, so a failure to
// open raises before anything is done. Returns when every entry handed out
// has been finished. When Begin or Finish raise, entries not yet taken by a
// worker are dropped, those in a worker's hands complete without coming to
// Finish, and the exception goes on once the workers have ended.
void ExpandEntries(TZKInstCompress& component, TStream& archive, const TExpandJobs& jobs, size_t count,
                   const TEntryWork& work);

}  // namespace zki
