#include "package/ParallelExpand.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "package/ArchiveStreams.h"

namespace zki {

namespace {

constexpr int kMaxDefaultJobs = 4;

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

    void Push(size_t index)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            pending_.push_back(index);
        }
        handedOut_.notify_one();
    }

    // The next entry for a worker; false once the queue is closed and empty.
    bool Pop(size_t& index)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        handedOut_.wait(lock, [&] { return closed_ || !pending_.empty(); });
        if (pending_.empty()) return false;
        index = pending_.front();
        pending_.pop_front();
        return true;
    }

    void Complete(size_t index, std::exception_ptr failure)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            failures_[index] = std::move(failure);
            done_[index] = true;
        }
        completed_.notify_all();
    }

    // Waits for entry index and returns its failure.
    std::exception_ptr WaitFor(size_t index)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        completed_.wait(lock, [&] { return done_[index]; });
        return std::move(failures_[index]);
    }

    // No more entries: workers end once they have finished what they hold.
    // With drop, entries not yet taken by a worker are dropped.
    void Close(bool drop)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
            if (drop) pending_.clear();
        }
        handedOut_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable handedOut_;
    std::condition_variable completed_;
    std::deque<size_t> pending_;
    std::vector<bool> done_;
    std::vector<std::exception_ptr> failures_;
    bool closed_ = false;
};

// The worker threads; joins them on every path out.
class TWorkers {
public:
    explicit TWorkers(TWorkQueue& queue) : queue_(queue) {}
    ~TWorkers()
    {
        queue_.Close(true);
        for (std::thread& thread : threads_) thread.join();
    }
    TWorkers(const TWorkers&) = delete;
    TWorkers& operator=(const TWorkers&) = delete;

    void Start(std::unique_ptr<TStream> archive, int32_t key, const TEntryWork& work)
    {
        threads_.emplace_back([this, stream = std::move(archive), key, &work] {
            TZKInstCompress component;
            component.SetKey(key);
            size_t index = 0;
            while (queue_.Pop(index)) {
                std::exception_ptr failure;
                try {
                    work.Expand(index, component, *stream);
                } catch (...) {
                    failure = std::current_exception();
                }
                queue_.Complete(index, std::move(failure));
            }
        });
    }

private:
    TWorkQueue& queue_;
    std::vector<std::thread> threads_;
};

} // namespace

int DefaultExpandJobs()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(processors), 1, kMaxDefaultJobs);
}

TArchiveOpener OpenFileWindow(const std::string& fileName, int64_t offset, int64_t size)
{
    return [=]() -> std::unique_ptr<TStream> { return std::make_unique<TOwnedFileWindow>(fileName, offset, size); };
}

bool ExpandsInParallel(const TExpandJobs& jobs, size_t count)
{
    return jobs.Jobs > 1 && jobs.OpenArchive && count > 1;
}

void ExpandInParallel(const TZKInstCompress& settings, const TExpandJobs& jobs, size_t count,
                      const TEntryWork& work)
{
    const size_t workerCount = std::min(static_cast<size_t>(jobs.Jobs), count);
    std::vector<std::unique_ptr<TStream>> streams;
    for (size_t i = 0; i < workerCount; ++i) streams.push_back(jobs.OpenArchive());

    TWorkQueue queue(count);
    TWorkers workers(queue);
    for (std::unique_ptr<TStream>& stream : streams) workers.Start(std::move(stream), settings.Key(), work);

    const size_t window = 2 * workerCount;
    size_t handedOut = 0;
    size_t finished = 0;
    bool stopped = false;
    const auto handOut = [&] {
        while (!stopped && handedOut < count && handedOut - finished < window) {
            if (work.Begin && !work.Begin(handedOut)) {
                stopped = true;
                break;
            }
            queue.Push(handedOut++);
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
