// The system's threads, lock and condition (POSIX back end): the lock keeps
// counts whole, a waiter wakes to what was changed under the lock, and a
// thread's destructor waits for it to end.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Threads.h"

using namespace zki;

namespace {

TEST(Threads, TheLockKeepsCountsWhole)
{
    constexpr int kThreads = 4;
    constexpr int kIncrements = 100000;
    TLock lock;
    long count = 0;
    {
        std::vector<std::unique_ptr<TThread>> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.push_back(std::make_unique<TThread>([&] {
                for (int k = 0; k < kIncrements; ++k) {
                    const TLockHolder holder(lock);
                    ++count;
                }
            }));
            ASSERT_TRUE(threads.back()->Started());
        }
    }  // every destructor waits
    EXPECT_EQ(count, long {kThreads} * kIncrements);
}

TEST(Threads, AWaiterSeesWhatWasChangedUnderTheLock)
{
    TLock lock;
    TCondition changed;
    int phase = 0;
    TThread worker([&] {
        const TLockHolder holder(lock);
        while (phase != 1) changed.Wait(lock);
        phase = 2;
        changed.WakeAll();
    });
    {
        const TLockHolder holder(lock);
        phase = 1;
        changed.WakeAll();
        while (phase != 2) changed.Wait(lock);
    }
    worker.Join();
    worker.Join();  // a second join returns at once
    EXPECT_EQ(phase, 2);
}

}  // namespace
