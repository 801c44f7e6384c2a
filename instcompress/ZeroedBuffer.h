// The codecs' buffer sets allocate each table zero-filled, so that no run
// ever reads memory whose content differs from run to run.
#pragma once

#include <cstddef>
#include <memory>

namespace zki {

// Replaces buffer with entries zeroed elements of T.
template <typename T>
void AllocateZeroed(std::unique_ptr<T[]>& buffer, int entries)
{
    buffer.reset(new T[static_cast<size_t>(entries)]());
}

} // namespace zki
