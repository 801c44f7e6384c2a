// Threads.h on POSIX hosts: pthread mutex, condition and thread.
#include <pthread.h>

#include <exception>

#include "platform/Threads.h"

namespace zki {

// The mutex is set up by its static initializer with default attributes, so no init call is needed
// before the first Acquire.
struct TLock::TNative {
    pthread_mutex_t Mutex = PTHREAD_MUTEX_INITIALIZER;
};

TLock::TLock() : native_(std::make_unique<TNative>()) {}
TLock::~TLock() { pthread_mutex_destroy(&native_->Mutex); }
void TLock::Acquire() { pthread_mutex_lock(&native_->Mutex); }
void TLock::Release() { pthread_mutex_unlock(&native_->Mutex); }

struct TCondition::TNative {
    pthread_cond_t Condition = PTHREAD_COND_INITIALIZER;
};

TCondition::TCondition() : native_(std::make_unique<TNative>()) {}
TCondition::~TCondition() { pthread_cond_destroy(&native_->Condition); }
// The caller must hold lock; the wait releases it while blocked and holds it again on return.
// Wakeups may come without a WakeAll, so callers recheck their condition in a loop.
void TCondition::Wait(TLock& lock) { pthread_cond_wait(&native_->Condition, &lock.native_->Mutex); }
void TCondition::WakeAll() { pthread_cond_broadcast(&native_->Condition); }

struct TThread::TNative {
    std::function<void()> Body;
    pthread_t Thread {};
    bool Running = false;

    static void* Run(void* parameter)
    {
        try {
            // parameter is the TNative passed at creation, which stays alive until the thread is
            // joined.
            static_cast<TNative*>(parameter)->Body();
        } catch (...) {
            // An exception may not leave the thread's start routine, so any exception from Body
            // ends the process here.
            std::terminate();
        }
        return nullptr;
    }
};

TThread::TThread(std::function<void()> body) : native_(std::make_unique<TNative>())
{
    native_->Body = std::move(body);
    // Running is true only when pthread_create returns 0; if it fails, Body never runs and Started
    // reports false.
    native_->Running = pthread_create(&native_->Thread, nullptr, TNative::Run, native_.get()) == 0;
}

// Destruction waits for Body to finish, so the TNative that Run uses outlives the thread.
TThread::~TThread() { Join(); }

bool TThread::Started() const { return native_->Running; }

void TThread::Join()
{
    // Clearing Running below lets a second Join, or the destructor after an explicit Join, return
    // here instead of joining the same thread twice.
    if (!native_->Running) return;
    pthread_join(native_->Thread, nullptr);
    native_->Running = false;
}

}  // namespace zki
