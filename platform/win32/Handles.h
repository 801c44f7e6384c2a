// Owners of the system's handles on Win32: each handle the back end opens
// is held by one of these from the call that hands it out, so that every
// way out of a function (a return, an exception) releases it and no
// function closes anything by hand.
//
// The owning itself is TSystemHandle's and TComPointer's (SystemHandle.h,
// free of OS headers so that it is tested on every platform); here is a
// small traits record per kind of handle, saying what its empty value is
// and which call releases it. ProcAddress is the one place a looked-up
// function is cast to its type.
#pragma once

#include <windows.h>

#include <type_traits>

#include "platform/win32/SystemHandle.h"

namespace zki {

// A kernel object (a file, a process, a thread, a token), closed with
// CloseHandle. The calls that open one report failure with either nullptr
// or INVALID_HANDLE_VALUE, so both count as empty (the pseudo handle of the
// current process, which equals the latter, is never to be closed either).
struct TKernelHandleTraits {
    using THandle = HANDLE;
    static THandle Empty() { return nullptr; }
    static bool IsHeld(THandle handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void Release(THandle handle) { CloseHandle(handle); }
};
using TKernelHandle = TSystemHandle<TKernelHandleTraits>;

// A search of FindFirstFileW, ended with FindClose; INVALID_HANDLE_VALUE is
// what a failed search returns.
struct TFindHandleTraits {
    using THandle = HANDLE;
    static THandle Empty() { return INVALID_HANDLE_VALUE; }
    static bool IsHeld(THandle handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void Release(THandle handle) { FindClose(handle); }
};
using TFindHandle = TSystemHandle<TFindHandleTraits>;

// An open registry key, closed with RegCloseKey. The predefined root keys
// (HKEY_LOCAL_MACHINE, ...) are never put in one.
struct TRegistryKeyTraits {
    using THandle = HKEY;
    static THandle Empty() { return nullptr; }
    static bool IsHeld(THandle handle) { return handle != nullptr; }
    static void Release(THandle handle) { RegCloseKey(handle); }
};
using TRegistryKey = TSystemHandle<TRegistryKeyTraits>;

// A library this program loaded with LoadLibrary, freed with FreeLibrary.
// A module of GetModuleHandle is not loaded by the caller and is never put
// in one.
struct TModuleTraits {
    using THandle = HMODULE;
    static THandle Empty() { return nullptr; }
    static bool IsHeld(THandle handle) { return handle != nullptr; }
    static void Release(THandle handle) { FreeLibrary(handle); }
};
using TModule = TSystemHandle<TModuleTraits>;

// Memory the system allocated with LocalAlloc for the caller (a security
// descriptor, a SID), freed with LocalFree. Out() is cast by the caller to
// the pointer type the call fills (PSID*, PSECURITY_DESCRIPTOR*).
struct TLocalMemoryTraits {
    using THandle = HLOCAL;
    static THandle Empty() { return nullptr; }
    static bool IsHeld(THandle handle) { return handle != nullptr; }
    static void Release(THandle handle) { LocalFree(handle); }
};
using TLocalMemory = TSystemHandle<TLocalMemoryTraits>;

// A font this program created, deleted with DeleteObject. It must not be
// selected into a device context or used by a window when it goes.
struct TFontTraits {
    using THandle = HFONT;
    static THandle Empty() { return nullptr; }
    static bool IsHeld(THandle handle) { return handle != nullptr; }
    static void Release(THandle handle) { DeleteObject(handle); }
};
using TFont = TSystemHandle<TFontTraits>;

// The function name in module, as the function pointer type TFunction
// (for example BOOL(WINAPI*)(DWORD)); nullptr when module does not have it.
// The type is the caller's promise: nothing checks it.
// REQUIRES: module is a loaded module (not nullptr).
template <typename TFunction>
TFunction ProcAddress(HMODULE module, const char* name)
{
    static_assert(std::is_pointer_v<TFunction> && std::is_function_v<std::remove_pointer_t<TFunction>>,
                  "ProcAddress gives a pointer to a function");
    // Through void*: the system hands every function out as one type.
    return reinterpret_cast<TFunction>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace zki
