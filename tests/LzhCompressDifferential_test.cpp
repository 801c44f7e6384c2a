// The LZH compressor against its reference (LzhReferenceCompress.h): over
// text-like, binary-like, random and skewed data, runs, periods, repeats
// at the window's distance and sizes around the look-ahead and the window,
// both must write the same bytes and end the same way, with an output
// budget that never runs out and with one that runs out inside the stream
// (fuzz/harness/LzhCompressDifferentialHarness.h, also the fuzz target
// lzh_compress_differential).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fuzz/harness/LzhCompressDifferentialHarness.h"
#include "support/TestData.h"

using namespace zki;

namespace {

using TBytes = std::vector<uint8_t>;

constexpr TBinaryLikeShape kBinaryShape {.copiesAfter = 100, .maxDistance = 4200, .copyLengthSpan = 80, .zeroRunSpan = 200};

struct TCase {
    std::string name;
    TBytes data;
};

std::vector<TCase> Cases()
{
    std::vector<TCase> cases = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"three bytes", {1, 2, 3}},
        {"text", ArchiveText(200000, 1)},
        {"binary-like", BinaryLike(200000, 2, kBinaryShape)},
        {"random", RandomBytes(60000, 3)},
        {"skewed, 2 symbols", Skewed(100000, 4, 2)},
        {"skewed, 16 symbols", Skewed(100000, 5, 16)},
        {"all zero", TBytes(70000, 0)},
        {"all spaces (the window's first fill)", TBytes(30000, kLzhSpace)},
        {"period 2", Periodic(50000, {'a', 'b'})},
        {"period 3", Periodic(50000, {'a', 'b', 'c'})},
        {"period 59", Periodic(40000, RandomBytes(59, 6))},
        {"period 61", Periodic(40000, RandomBytes(61, 7))},
        {"runs up to 200", Runs(120000, 8, 200)},
        {"runs up to 4", Runs(60000, 9, 4)},
        {"repeats at 4095", RepeatedAt(4095, 6, 10)},
        {"repeats at 4096", RepeatedAt(4096, 6, 11)},
        {"repeats at 4097", RepeatedAt(4097, 6, 12)},
    };
    // Sizes around the look-ahead (60 bytes) and the window (4096 cells).
    for (const size_t size : {2u, 59u, 60u, 61u, 4035u, 4036u, 4095u, 4096u, 4097u, 8192u, 8253u}) {
        cases.push_back({"text of " + std::to_string(size), ArchiveText(size, 13 + static_cast<uint32_t>(size))});
        cases.push_back({"zeros of " + std::to_string(size), TBytes(size, 0)});
    }
    return cases;
}

TEST(LzhCompressDifferential, WritesTheReferenceStream)
{
    for (const bool tight : {false, true}) {
        for (const TCase& c : Cases()) {
            SCOPED_TRACE(c.name + (tight ? ", tight budget" : ""));
            try {
                const std::string ending = LzhCompareCompressors(c.data, tight);
                // With room to spare every run completes; random data
                // does not shrink to a quarter of its size.
                if (!tight) {
                    EXPECT_EQ(ending, "");
                } else if (c.name == "random") {
                    EXPECT_EQ(ending, "EUnableToCompress");
                }
            } catch (const TFuzzViolation& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }
}

} // namespace
