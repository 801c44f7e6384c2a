// LH5 expander against a peer: files compressed by jlha with its -lh5-
// method expand byte for byte through the codec engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "instcompress/CodecEngine.h"
#include "support/CodecRun.h"
#include "support/LhaLevel0.h"
#include "support/ScratchDirectory.h"
#include "support/TestData.h"
#include "support/Tools.h"

using namespace zki;

namespace {

// Compresses data with `jlha co5` in a scratch directory and returns the
// archive's only member.
TLhaMember CompressWithJlha(const std::vector<uint8_t>& data)
{
    const TScratchDirectory scratch("lh5interop");
    const std::string dir = scratch.Root().string();
    WriteWholeFile(dir + "/data.bin", data);
    const std::string command = "cd '" + dir + "' && jlha co5 data.lzh data.bin >/dev/null 2>&1";
    if (Shell(command) != 0) throw std::runtime_error("jlha failed: " + command);
    TLhaMember member = ReadFirstLhaMember(ReadFileBytes(dir + "/data.lzh"));
    return member;
}

// Words of the text-like inputs.
const char* const kWords[] = {"the ",    "archive ", "entry ",     "window ",  "of ", "and ", "code ",
                              "length ", "block ",   "installer ", "package ", "\n",  ", ",   ". "};

// Records of small integers with noise: many short matches at all distances.
constexpr TBinaryLikeShape kBinaryShape {
    .copiesAfter = 9000, .maxDistance = 8192, .copyLengthSpan = 40, .zeroRunSpan = 0};

// Random bytes over 64 values: hardly any matches, so jlha still codes it
// as -lh5- (mostly literals, with long codes) rather than storing it.
std::vector<uint8_t> RandomSmallAlphabet(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(size);
    for (auto& b : out) b = static_cast<uint8_t>(rng() % 64 * 3);
    return out;
}

// Skewed random bytes over the whole range: codes of up to 16 bits.
std::vector<uint8_t> RandomSkewed(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::geometric_distribution<int> geometric(0.08);
    std::vector<uint8_t> out(size);
    for (auto& b : out) b = static_cast<uint8_t>(std::min(geometric(rng), 255));
    return out;
}

struct TInteropCase {
    const char* what;
    std::vector<uint8_t> data;
};

// jlha stores empty, very short and incompressible files with -lh0-, so
// those shapes (count 0, a lone literal, uniform random bytes) are covered by
// hand-made streams in the expander's own tests.
TEST(Lh5Interop, JlhaStreamsExpandExactly)
{
    ASSERT_TRUE(ToolAvailable("jlha")) << ToolMissingMessage("jlha", "jlha-utils");
    const TInteropCase cases[] = {
        {"short text", TextLike(1000, 1, kWords)},
        {"text over 64 KiB", TextLike(70000, 2, kWords)},
        {"text over 1 MiB", TextLike(1536 * 1024, 3, kWords)},
        {"binary-like", BinaryLike(300000, 4, kBinaryShape)},
        {"binary-like over 1 MiB", BinaryLike(1200 * 1024, 5, kBinaryShape)},
        {"random over 64 values", RandomSmallAlphabet(100000, 6)},
        {"skewed random, long codes", RandomSkewed(200000, 7)},
        {"all zero", std::vector<uint8_t>(300000, 0)},
        {"all zero over 1 MiB", std::vector<uint8_t>(1100 * 1024, 0)},
        {"spaces", std::vector<uint8_t>(5000, 0x20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TLhaMember member = CompressWithJlha(c.data);
        ASSERT_EQ(member.method, "-lh5-") << "jlha stored this input with another method";
        ASSERT_EQ(member.originalSize, c.data.size());
        const TCodecOutput run =
            RunCodecOnBytes(kMethodLH5, TCodecDirection::Expand, member.stream, static_cast<int32_t>(c.data.size()));
        const std::vector<uint8_t>& expanded = run.bytes;
        ASSERT_EQ(expanded.size(), c.data.size());
        EXPECT_TRUE(expanded == c.data) << "first difference at "
                                        << (std::mismatch(expanded.begin(), expanded.end(), c.data.begin()).first -
                                            expanded.begin());
        EXPECT_EQ(run.sum, ChecksumOf(c.data.data(), c.data.size()));
    }
}

}  // namespace
