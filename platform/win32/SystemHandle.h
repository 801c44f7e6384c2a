// The two owners of the Win32 back end's handles (Handles.h gives each kind
// of handle its traits): a handle or a COM reference has exactly one owner,
// which releases it on every way out. Owners are move-only. A call that
// hands a handle out through a pointer gets Out(), which releases what was
// held first; a call that takes one gets Get(). No OS header is included,
// so the owning is tested on every platform with made-up traits.
#pragma once

#include <utility>

namespace zki {

// Owns one handle of the kind TTraits describes:
//   TTraits::THandle           the handle's type
//   TTraits::Empty()           the value that holds nothing
//   TTraits::IsHeld(handle)    whether handle is one to release
//   TTraits::Release(handle)   releases it
template <typename TTraits>
class TSystemHandle {
public:
    using THandle = typename TTraits::THandle;

    TSystemHandle() = default;
    // Takes over handle (an empty value is fine).
    explicit TSystemHandle(THandle handle) : handle_(handle) {}
    TSystemHandle(TSystemHandle&& other) noexcept : handle_(other.Detach()) {}
    TSystemHandle& operator=(TSystemHandle&& other) noexcept
    {
        if (this != &other) Reset(other.Detach());
        return *this;
    }
    TSystemHandle(const TSystemHandle&) = delete;
    TSystemHandle& operator=(const TSystemHandle&) = delete;
    ~TSystemHandle() { Reset(); }

    // The handle, still owned by this object.
    THandle Get() const { return handle_; }
    // Whether a handle is held.
    explicit operator bool() const { return TTraits::IsHeld(handle_); }
    // Where a call that hands out a handle puts it; what was held before is
    // released first.
    THandle* Out()
    {
        Reset();
        return &handle_;
    }
    // Gives the handle up: the caller owns it from now on.
    THandle Detach() { return std::exchange(handle_, TTraits::Empty()); }
    // Releases what is held and takes over handle.
    void Reset(THandle handle = TTraits::Empty())
    {
        const THandle previous = std::exchange(handle_, handle);
        if (TTraits::IsHeld(previous)) TTraits::Release(previous);
    }

private:
    THandle handle_ = TTraits::Empty();
};

// Owns one reference to a COM interface and releases it.
template <typename TInterface>
class TComPointer {
public:
    TComPointer() = default;
    TComPointer(TComPointer&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    TComPointer& operator=(TComPointer&& other) noexcept
    {
        if (this != &other) {
            Reset();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }
    TComPointer(const TComPointer&) = delete;
    TComPointer& operator=(const TComPointer&) = delete;
    ~TComPointer() { Reset(); }

    TInterface* operator->() const { return pointer_; }
    // The interface, still owned by this object; nullptr when none is held.
    TInterface* Get() const { return pointer_; }
    // Where a call that hands out a reference puts it: typed, or untyped for
    // the calls that take an interface id. What was held before is
    // released first.
    TInterface** Out()
    {
        Reset();
        return &pointer_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    // Releases the reference held, if any.
    void Reset()
    {
        if (TInterface* previous = std::exchange(pointer_, nullptr)) previous->Release();
    }

private:
    TInterface* pointer_ = nullptr;
};

}  // namespace zki
