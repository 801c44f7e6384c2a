// Threads, a lock and a condition, as the system gives them. The standard
// library's std::thread, std::mutex and std::condition_variable bring a
// thread library and the runtime's error classes (with the copy-on-write
// string behind them) into a Windows image, some 100 KiB; these are plain
// system calls, for the programs that travel in every package.
#pragma once

#include <functional>
#include <memory>

namespace zki {

class TCondition;

// Mutual exclusion; not recursive.
class TLock {
public:
    TLock();
    ~TLock();
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

    void Acquire();
    void Release();

private:
    friend class TCondition;
    struct TNative;
    std::unique_ptr<TNative> native_;
};

// Holds a TLock for its scope.
class TLockHolder {
public:
    explicit TLockHolder(TLock& lock) : lock_(lock) { lock_.Acquire(); }
    ~TLockHolder() { lock_.Release(); }
    TLockHolder(const TLockHolder&) = delete;
    TLockHolder& operator=(const TLockHolder&) = delete;

private:
    TLock& lock_;
};

// What threads wait for under a TLock. Wait may return without a wake (as
// the system's conditions do): wait in a loop that tests what it waits for.
class TCondition {
public:
    TCondition();
    ~TCondition();
    TCondition(const TCondition&) = delete;
    TCondition& operator=(const TCondition&) = delete;

    // Releases lock (held by the caller), waits for WakeAll and takes the
    // lock again.
    void Wait(TLock& lock);
    void WakeAll();

private:
    struct TNative;
    std::unique_ptr<TNative> native_;
};

// A thread that runs body. The destructor waits for it to end. body must
// not let an exception escape: one that does ends the process.
class TThread {
public:
    explicit TThread(std::function<void()> body);
    ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // False when the system could not start the thread (body never runs).
    bool Started() const;

    // Waits for the thread to end (at once when it has, or never started).
    void Join();

private:
    struct TNative;
    std::unique_ptr<TNative> native_;
};

}  // namespace zki
