// The LH5 match finder against its reference: over text-like, binary-like,
// random and skewed data, runs, periods, repeats at the window's distance
// and sizes around the window's fills and slides, the compressor must find
// the same match at every position and write the same stream with either
// finder (fuzz/harness/Lh5MatchFinderHarness.h, also the fuzz target
// lh5_match_finders).
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fuzz/harness/Lh5MatchFinderHarness.h"
#include "support/TestData.h"

using namespace zki;

namespace {

using TBytes = std::vector<uint8_t>;

constexpr TBinaryLikeShape kBinaryShape {
    .copiesAfter = 300, .maxDistance = 8200, .copyLengthSpan = 300, .zeroRunSpan = 300};

struct TCase {
    std::string name;
    TBytes data;
};

std::vector<TCase> Cases()
{
    std::vector<TCase> cases = {
        {"one byte", {0x41}},
        {"three bytes", {1, 2, 3}},
        {"text", ArchiveText(200000, 1)},
        {"binary-like", BinaryLike(200000, 2, kBinaryShape)},
        {"random", RandomBytes(60000, 3)},
        {"skewed, 2 symbols", Skewed(100000, 4, 2)},
        {"skewed, 16 symbols", Skewed(100000, 5, 16)},
        {"all zero", TBytes(70000, 0)},
        {"all 0x20 (the window's unfilled byte)", TBytes(30000, 0x20)},
        {"period 2", Periodic(50000, {'a', 'b'})},
        {"period 3", Periodic(50000, {'a', 'b', 'c'})},
        {"period 255", Periodic(40000, RandomBytes(255, 6))},
        {"period 257", Periodic(40000, RandomBytes(257, 7))},
        {"runs up to 600", Runs(120000, 8, 600)},
        {"runs up to 4", Runs(60000, 9, 4)},
        {"repeats at 8191", RepeatedAt(8191, 5, 10)},
        {"repeats at 8192", RepeatedAt(8192, 5, 11)},
        {"repeats at 8193", RepeatedAt(8193, 5, 12)},
    };
    // Sizes around the first fill (8192 + 256 bytes), a slide and the
    // next refill.
    for (const size_t size : {255u, 256u, 257u, 8191u, 8192u, 8193u, 8447u, 8448u, 8449u, 16383u, 16384u, 16385u,
                              16639u, 16640u, 16641u, 24832u}) {
        cases.push_back({"text of " + std::to_string(size), ArchiveText(size, 13 + static_cast<uint32_t>(size))});
        cases.push_back({"zeros of " + std::to_string(size), TBytes(size, 0)});
    }
    return cases;
}

TEST(Lh5MatchFinder, FindsTheReferenceMatchAtEveryPosition)
{
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        try {
            EXPECT_EQ(Lh5CompareFinders(c.data), "");
        } catch (const TFuzzViolation& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// The trace sees one match per position entered: every source byte, and the
// position after the last one.
TEST(Lh5MatchFinder, TheTraceSeesEveryPosition)
{
    for (const size_t size : {1u, 300u, 20000u}) {
        SCOPED_TRACE(size);
        TLh5MatchLog fast;
        TLh5MatchLog reference;
        Lh5CompressLogged(ArchiveText(size, 21), false, fast);
        Lh5CompressLogged(ArchiveText(size, 21), true, reference);
        EXPECT_EQ(fast.Matches.size(), size + 1);
        EXPECT_EQ(reference.Matches.size(), size + 1);
    }
}

// Long matches are found at all: a zero run reports the longest length.
TEST(Lh5MatchFinder, AZeroRunReachesTheLongestMatch)
{
    for (const bool reference : {false, true}) {
        TLh5MatchLog log;
        Lh5CompressLogged(TBytes(5000, 0), reference, log);
        ASSERT_GT(log.Matches.size(), 1000u);
        EXPECT_EQ(log.Matches[1000].MatchLength, kLh5MaxMatch) << (reference ? "reference" : "fast");
    }
}

}  // namespace
