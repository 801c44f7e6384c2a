// Threads.h on Win32: a slim reader/writer lock taken exclusively, a
// condition variable, CreateThread.
#include <windows.h>

#include <exception>

#include "platform/Threads.h"
#include "platform/win32/Handles.h"

namespace zki {

// The SRW lock is only taken exclusively here, so TLock works as a plain mutex; SRW locks are not
// recursive, so a second Acquire on the same thread before Release blocks.
struct TLock::TNative {
    SRWLOCK Lock = SRWLOCK_INIT;
};

TLock::TLock() : native_(std::make_unique<TNative>()) {}
TLock::~TLock() = default;
void TLock::Acquire() { AcquireSRWLockExclusive(&native_->Lock); }
void TLock::Release() { ReleaseSRWLockExclusive(&native_->Lock); }

struct TCondition::TNative {
    CONDITION_VARIABLE Condition = CONDITION_VARIABLE_INIT;
};

TCondition::TCondition() : native_(std::make_unique<TNative>()) {}
TCondition::~TCondition() = default;

// Releases lock while sleeping and holds it again on return, so the caller must hold it; a wait
// may end without WakeAll, so callers recheck their condition in a loop.
void TCondition::Wait(TLock& lock) { SleepConditionVariableSRW(&native_->Condition, &lock.native_->Lock, INFINITE, 0); }

void TCondition::WakeAll() { WakeAllConditionVariable(&native_->Condition); }

struct TThread::TNative {
    std::function<void()> Body;
    TKernelHandle Handle;

    // An exception leaving Body would cross the system's thread start routine, so it ends the
    // process through std::terminate instead.
    static DWORD WINAPI Run(void* parameter)
    {
        try {
            static_cast<TNative*>(parameter)->Body();
        } catch (...) {
            std::terminate();
        }
        return 0;
    }
};

TThread::TThread(std::function<void()> body) : native_(std::make_unique<TNative>())
{
    native_->Body = std::move(body);
    // native_ lives on the heap, so the pointer the new thread gets stays valid until the
    // destructor's Join; a failed CreateThread leaves Handle empty, which Started reports and Join
    // skips.
    native_->Handle.Reset(CreateThread(nullptr, 0, TNative::Run, native_.get(), 0, nullptr));
}

TThread::~TThread() { Join(); }

bool TThread::Started() const { return static_cast<bool>(native_->Handle); }

void TThread::Join()
{
    if (!native_->Handle) return;
    WaitForSingleObject(native_->Handle.Get(), INFINITE);
    native_->Handle.Reset();
}

}  // namespace zki
