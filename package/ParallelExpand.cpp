/*
 * Runs per-entry archive work either on the calling thread or across worker threads, giving each
 * worker its own stream and decompression component before RunOrderedWork hands out any entries.
 * TOwnedFileWindow pairs a file stream with a window over it, so one opener call yields a
 * self-contained stream; OpenFileWindow captures name and range by value, so each call opens a
 * fresh one. ExpandEntries passes the caller's Begin, Finish and JoinsNext through unchanged and
 * chooses only the Do step and the worker count.
 */
#include "package/ParallelExpand.h"

#include "instcompress/lzma/SolidLzma.h"

#include <algorithm>
#include <vector>

#include "package/ArchiveStreams.h"
#include "package/OrderedWork.h"
#include "platform/System.h"

namespace zki {

namespace {

// A window that owns the file stream under it.
class TOwnedFileWindow final : public TStream {
public:
    // file_ is declared before window_, so the file is opened before the window is built over it,
    // and it is destroyed after the window.
    TOwnedFileWindow(const std::string& fileName, int64_t offset, int64_t size)
            : file_(fileName, TFileMode::OpenReadShared), window_(file_, offset, size)
    {
    }

    int32_t Read(void* buffer, int32_t count) override { return window_.Read(buffer, count); }
    int32_t Write(const void* buffer, int32_t count) override { return window_.Write(buffer, count); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return window_.Seek(offset, origin); }
    int64_t Size() override { return window_.Size(); }
    std::string Name() const override { return window_.Name(); }

private:
    TFileStream file_;
    TStreamWindow window_;
};

}  // namespace

TArchiveOpener OpenFileWindow(const std::string& fileName, int64_t offset, int64_t size)
{
    return [=]() -> std::unique_ptr<TStream> { return std::make_unique<TOwnedFileWindow>(fileName, offset, size); };
}

int DefaultExpandJobs()
{
    constexpr int kMaxDefaultJobs = 4;
    // The clamp also turns a processor count below 1 into one job; 8 processors give 4.
    return std::clamp(ProcessorCount(), 1, kMaxDefaultJobs);
}

void ExpandEntries(TZKInstCompress& component, TStream& archive, const TExpandJobs& jobs, size_t count,
                   const TEntryWork& work)
{
    TOrderedWork ordered;
    ordered.Begin = work.Begin;
    ordered.Finish = work.Finish;
    ordered.JoinsNext = work.JoinsNext;
    if (jobs.Jobs <= 1 || !jobs.OpenArchive || count <= 1) {
        // One job: the caller's component (its handlers see the work) and stream.
        ordered.Do = [&](size_t index, size_t) { work.Expand(index, component, archive); };
        RunOrderedWork(1, count, ordered);
        return;
    }
    // Each worker's stream is opened here, before any entry is handed out.
    const size_t workers = std::min(static_cast<size_t>(jobs.Jobs), count);
    // Stream i and component i belong to worker i; with 8 jobs and 3 entries, the min above opens
    // 3 of each, and any opener failure raises here before any work.
    std::vector<std::unique_ptr<TStream>> streams;
    std::vector<TZKInstCompress> components;
    components.reserve(workers);
    for (size_t i = 0; i < workers; ++i) {
        streams.push_back(jobs.OpenArchive());
        components.push_back(SolidLzmaReader(component.Key()));
    }
    ordered.Do = [&](size_t index, size_t worker) { work.Expand(index, components[worker], *streams[worker]); };
    RunOrderedWork(workers, count, ordered);
}

}  // namespace zki
