#include "instcompress/lzma/SolidLzma.h"
#include "package/ParallelExpand.h"

#include <algorithm>
#include <deque>
#include <tuple>
#include <vector>

#include "package/ArchiveStreams.h"
#include "platform/System.h"
#include "platform/Threads.h"

namespace zki {

namespace {

// A window that owns the file stream under it.
class TOwnedFileWindow final : public TStream {
public:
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

// The queue between the calling thread and the workers, and the outcomes.
class TWorkQueue {
public:
    explicit TWorkQueue(size_t count) : done_(count, false), failures_(count) {}

    // Hands out the entries first to last, for one worker in that order.
    void Push(size_t first, size_t last)
    {
        const TLockHolder hold(lock_);
        pending_.emplace_back(first, last);
        handedOut_.WakeAll();
    }

    // The next run of entries for a worker; false once the queue is closed and empty.
    bool Pop(size_t& first, size_t& last)
    {
        const TLockHolder hold(lock_);
        while (!closed_ && pending_.empty()) handedOut_.Wait(lock_);
        if (pending_.empty()) return false;
        std::tie(first, last) = pending_.front();
        pending_.pop_front();
        return true;
    }

    void Complete(size_t index, std::exception_ptr failure)
    {
        const TLockHolder hold(lock_);
        failures_[index] = std::move(failure);
        done_[index] = true;
        completed_.WakeAll();
    }

    // Waits for entry index and returns its failure.
    std::exception_ptr WaitFor(size_t index)
    {
        const TLockHolder hold(lock_);
        while (!done_[index]) completed_.Wait(lock_);
        return std::move(failures_[index]);
    }

    // No more entries: workers end once they have finished what they hold.
    // With drop, entries not yet taken by a worker are dropped.
    void Close(bool drop)
    {
        const TLockHolder hold(lock_);
        closed_ = true;
        if (drop) pending_.clear();
        handedOut_.WakeAll();
    }

private:
    TLock lock_;
    TCondition handedOut_;
    TCondition completed_;
    std::deque<std::pair<size_t, size_t>> pending_;
    std::vector<bool> done_;
    std::vector<std::exception_ptr> failures_;
    bool closed_ = false;
};

// Expands entry index with component and archive; what it raises is kept.
std::exception_ptr ExpandOne(const TEntryWork& work, size_t index, TZKInstCompress& component, TStream& archive)
{
    try {
        work.Expand(index, component, archive);
        return {};
    } catch (...) {
        return std::current_exception();
    }
}

// The worker threads, each with a component and a stream of its own; on
// every path out the queue is closed and every thread waited for.
class TWorkers {
public:
    explicit TWorkers(TWorkQueue& queue) : queue_(queue) {}
    ~TWorkers()
    {
        queue_.Close(true);
        threads_.clear();  // each waits for its thread
    }
    TWorkers(const TWorkers&) = delete;
    TWorkers& operator=(const TWorkers&) = delete;

    // Starts a worker on archive; false when the system could not start a
    // thread.
    bool Start(TStream& archive, int32_t key, const TEntryWork& work)
    {
        auto thread = std::make_unique<TThread>([this, &archive, key, &work] {
            TZKInstCompress component;
            AttachSolidLzma(component);
            component.SetKey(key);
            size_t first = 0, last = 0;
            while (queue_.Pop(first, last)) {
                for (size_t index = first; index <= last; ++index)
                    queue_.Complete(index, ExpandOne(work, index, component, archive));
            }
        });
        if (!thread->Started()) return false;
        threads_.push_back(std::move(thread));
        return true;
    }

    size_t Count() const { return threads_.size(); }

private:
    TWorkQueue& queue_;
    std::vector<std::unique_ptr<TThread>> threads_;
};

} // namespace

TArchiveOpener OpenFileWindow(const std::string& fileName, int64_t offset, int64_t size)
{
    return [=]() -> std::unique_ptr<TStream> { return std::make_unique<TOwnedFileWindow>(fileName, offset, size); };
}

int DefaultExpandJobs()
{
    constexpr int kMaxDefaultJobs = 4;
    return std::clamp(ProcessorCount(), 1, kMaxDefaultJobs);
}

bool ExpandsInParallel(const TExpandJobs& jobs, size_t count)
{
    return jobs.Jobs > 1 && jobs.OpenArchive && count > 1;
}

void ExpandInParallel(const TZKInstCompress& settings, const TExpandJobs& jobs, size_t count, const TEntryWork& work)
{
    const size_t workerCount = std::min(static_cast<size_t>(jobs.Jobs), count);
    std::vector<std::unique_ptr<TStream>> streams;
    for (size_t i = 0; i < workerCount; ++i) streams.push_back(jobs.OpenArchive());

    TWorkQueue queue(count);
    TWorkers workers(queue);
    for (const std::unique_ptr<TStream>& stream : streams) {
        if (!workers.Start(*stream, settings.Key(), work)) break;
    }
    if (workers.Count() == 0) {
        // No thread could be started: the entries go one by one here.
        TZKInstCompress component;
        AttachSolidLzma(component);
        component.SetKey(settings.Key());
        for (size_t index = 0; index < count; ++index) {
            if (work.Begin && !work.Begin(index)) return;
            if (!work.Finish(index, ExpandOne(work, index, component, *streams.front()))) return;
        }
        return;
    }

    const size_t window = 2 * workers.Count();
    size_t handedOut = 0;
    size_t finished = 0;
    bool stopped = false;
    const auto handOut = [&] {
        while (!stopped && handedOut < count && handedOut - finished < window) {
            // A run of joined entries goes out whole, to one worker.
            const size_t first = handedOut;
            while (!stopped && handedOut < count) {
                if (work.Begin && !work.Begin(handedOut)) {
                    stopped = true;
                    break;
                }
                const bool joins = work.JoinsNext && handedOut + 1 < count && work.JoinsNext(handedOut);
                ++handedOut;
                if (!joins) break;
            }
            if (handedOut > first) queue.Push(first, handedOut - 1);
        }
    };
    handOut();
    while (finished < handedOut) {
        std::exception_ptr failure = queue.WaitFor(finished);
        if (!work.Finish(finished, std::move(failure))) stopped = true;
        ++finished;
        handOut();
    }
    queue.Close(false);
}

} // namespace zki
