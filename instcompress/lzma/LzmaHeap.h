// The allocator the LZMA coders take: the C runtime's heap. It keeps no
// state, so one instance serves every coder on every thread.
#pragma once

#include <cstdlib>

extern "C" {
#include "Types.h"
}

namespace zki {

inline ISzAlloc* LzmaHeap()
{
    static ISzAlloc heap = {[](void*, size_t size) { return std::malloc(size); },
                            [](void*, void* address) { std::free(address); }};
    return &heap;
}

}  // namespace zki
