// The progress bar's position: proportional, clamped, and right for totals
// that do not fit in 32 bits (an int range would wrap or stay at zero).
#include <gtest/gtest.h>

#include <limits>

#include "programs/installer/ProgressScale.h"

using namespace zki;

namespace {

constexpr int64_t kGiB = int64_t {1} << 30;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(ProgressScale, ScalesDoneOntoTheBar)
{
    struct TCase {
        int64_t Done;
        int64_t Total;
        int Position;
    };
    const TCase cases[] = {
        {0, 100, 0},
        {1, 100, 100},
        {50, 100, 5000},
        {99, 100, 9900},
        {100, 100, kProgressBarRange},
        {1, 3, 3333},
        {2, 3, 6666},
        {1, 20000, 0},                   // less than one position shows nothing yet
        {5 * kGiB / 2, 5 * kGiB, 5000},  // half of 5 GiB
        {3 * kGiB, 5 * kGiB, 6000},      // past 2^31 done
        {(int64_t {1} << 31) + 1, int64_t {1} << 32, 5000},
        {5 * kGiB - 1, 5 * kGiB, 9999},  // one byte short is not full
        {kMax / 2, kMax, 5000},          // beyond the exact range
        {kMax - 1, kMax, 9999},
        {kMax, kMax, kProgressBarRange},
        {0, 0, 0},  // an empty install
        {5, 0, 0},
        {-1, 100, 0},  // out of range: the nearer end
        {101, 100, kProgressBarRange},
        {10, -1, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Done << " of " << c.Total);
        EXPECT_EQ(ProgressBarPosition(c.Done, c.Total), c.Position);
    }
}

TEST(ProgressScale, NeverMovesBackwardsAsDoneGrows)
{
    for (const int64_t total : {int64_t {7}, 3 * kGiB + 17, kMax / 3, kMax}) {
        SCOPED_TRACE(total);
        int previous = 0;
        for (int i = 0; i <= 1000; ++i) {
            const int64_t done = total / 1000 * i + (i == 1000 ? total % 1000 : 0);
            const int position = ProgressBarPosition(done, total);
            EXPECT_GE(position, previous) << "done " << done;
            EXPECT_LE(position, kProgressBarRange);
            previous = position;
        }
        EXPECT_EQ(previous, kProgressBarRange);
    }
}

}  // namespace
