#include "package/OrderedWork.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/Threads.h"

namespace zki {

namespace {

// The queue between the calling thread and the workers, and the outcomes.
class TWorkQueue {
public:
    explicit TWorkQueue(size_t count) : done_(count, false), failures_(count) {}

    // Hands out the items first to last, for one worker in that order.
    void Push(size_t first, size_t last)
    {
        const TLockHolder hold(lock_);
        pending_.emplace_back(first, last);
        handedOut_.WakeAll();
    }

    // The next run of items for a worker; false once the queue is closed and empty.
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

    // Waits for item index and returns its failure.
    std::exception_ptr WaitFor(size_t index)
    {
        const TLockHolder hold(lock_);
        while (!done_[index]) completed_.Wait(lock_);
        return std::move(failures_[index]);
    }

    // No more items: workers end once they have finished what they hold.
    // With drop, items not yet taken by a worker are dropped.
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

// Does item index as worker; what it raises is kept.
std::exception_ptr DoOne(const TOrderedWork& work, size_t index, size_t worker)
{
    try {
        work.Do(index, worker);
        return {};
    } catch (...) {
        return std::current_exception();
    }
}

// The worker threads; on every path out the queue is closed and every
// thread waited for.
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

    // Starts worker number Count(); false when the system could not start a thread.
    bool Start(const TOrderedWork& work)
    {
        const size_t worker = threads_.size();
        auto thread = std::make_unique<TThread>([this, worker, &work] {
            size_t first = 0, last = 0;
            while (queue_.Pop(first, last)) {
                for (size_t index = first; index <= last; ++index) queue_.Complete(index, DoOne(work, index, worker));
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

void RunOnCallingThread(size_t count, const TOrderedWork& work)
{
    for (size_t index = 0; index < count; ++index) {
        if (work.Begin && !work.Begin(index)) return;
        if (!work.Finish(index, DoOne(work, index, 0))) return;
    }
}

}  // namespace

void RunOrderedWork(size_t workers, size_t count, const TOrderedWork& work)
{
    workers = std::min(workers, count);
    if (workers <= 1) return RunOnCallingThread(count, work);

    TWorkQueue queue(count);
    TWorkers threads(queue);
    for (size_t i = 0; i < workers; ++i) {
        if (!threads.Start(work)) break;
    }
    if (threads.Count() == 0) return RunOnCallingThread(count, work);

    const size_t window = work.Window != 0 ? work.Window : 2 * threads.Count();
    size_t handedOut = 0;
    size_t finished = 0;
    bool stopped = false;
    const auto handOut = [&] {
        while (!stopped && handedOut < count && handedOut - finished < window) {
            // A run of joined items goes out whole, to one worker.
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

}  // namespace zki
