// The progress bar's position for done of total bytes. A bar's range is an
// int and installs pass 2^31 bytes, so the bar runs from 0 to
// kProgressBarRange and the bytes are scaled onto it, in integers: exact
// while done * kProgressBarRange fits in 64 bits (totals up to about
// 900 TB), within one position of it beyond.
#pragma once

#include <cstdint>
#include <limits>

namespace zki {

constexpr int kProgressBarRange = 10000;

// 0 for nothing done or an empty total, kProgressBarRange once done reaches
// total; done outside 0..total is taken as the nearer end.
constexpr int ProgressBarPosition(int64_t done, int64_t total)
{
    if (total <= 0 || done <= 0) return 0;
    if (done >= total) return kProgressBarRange;
    if (total <= std::numeric_limits<int64_t>::max() / kProgressBarRange)
        return static_cast<int>(done * kProgressBarRange / total);
    const int64_t perPosition = total / kProgressBarRange;  // bytes, at least 922337203685
    const int64_t position = done / perPosition;
    return position < kProgressBarRange ? static_cast<int>(position) : kProgressBarRange - 1;
}

}  // namespace zki
