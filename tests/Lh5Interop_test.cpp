// LH5 expander against a peer: files compressed by jlha with its -lh5-
// method expand byte for byte through the codec engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "instcompress/CodecEngine.h"
#include "support/LhaLevel0.h"

namespace {

bool JlhaAvailable() { return std::system("command -v jlha >/dev/null 2>&1") == 0; }

// Compresses data with `jlha co5` in a scratch directory and returns the
// archive's only member.
TLhaMember CompressWithJlha(const std::vector<uint8_t>& data)
{
    const std::string dir = MakeScratchDirectory("lh5interop");
    WriteWholeFile(dir + "/data.bin", data);
    const std::string command = "cd '" + dir + "' && jlha co5 data.lzh data.bin >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("jlha failed: " + command);
    TLhaMember member = ReadFirstLhaMember(ReadWholeFile(dir + "/data.lzh"));
    std::system(("rm -rf '" + dir + "'").c_str());
    return member;
}

std::vector<uint8_t> ExpandLh5(const std::vector<uint8_t>& stream, int32_t count, int32_t& sum)
{
    TZKInstCompress component;
    TMemoryStream source(stream);
    TMemoryStream sink;
    RunCodec(component, sink, source, static_cast<int32_t>(stream.size()), count, kMethodLH5, sum,
             TCodecDirection::Expand, false);
    return sink.Bytes();
}

std::vector<uint8_t> TextLike(size_t size, uint32_t seed)
{
    static const char* const kWords[] = {"the ", "archive ", "entry ", "window ", "of ", "and ", "code ",
                                         "length ", "block ", "installer ", "package ", "\n", ", ", ". "};
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    while (out.size() < size) {
        const std::string w = kWords[rng() % (sizeof kWords / sizeof kWords[0])];
        out.insert(out.end(), w.begin(), w.end());
    }
    out.resize(size);
    return out;
}

// Records of small integers with noise: many short matches at all distances.
std::vector<uint8_t> BinaryLike(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    uint32_t counter = 0;
    while (out.size() < size) {
        switch (rng() % 4) {
        case 0: for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(counter >> (8 * i))); ++counter; break;
        case 1: out.push_back(static_cast<uint8_t>(rng())); break;
        case 2: out.insert(out.end(), {0x8B, 0x45, 0xFC, 0x89, 0x04, 0x24}); break;
        default:
            if (out.size() > 9000) {
                const size_t from = out.size() - 1 - rng() % 8192;
                const size_t n = 3 + rng() % 40;
                for (size_t i = 0; i < n; ++i) out.push_back(out[from + i]);
            }
            break;
        }
    }
    out.resize(size);
    return out;
}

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
    ASSERT_TRUE(JlhaAvailable()) << "jlha (Debian package jlha-utils) is required for this test; "
                                    "scripts/test installs it";
    const TInteropCase cases[] = {
        {"short text", TextLike(1000, 1)},
        {"text over 64 KiB", TextLike(70000, 2)},
        {"text over 1 MiB", TextLike(1536 * 1024, 3)},
        {"binary-like", BinaryLike(300000, 4)},
        {"binary-like over 1 MiB", BinaryLike(1200 * 1024, 5)},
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
        int32_t sum = 0;
        const std::vector<uint8_t> expanded = ExpandLh5(member.stream, static_cast<int32_t>(c.data.size()), sum);
        ASSERT_EQ(expanded.size(), c.data.size());
        EXPECT_TRUE(expanded == c.data) << "first difference at "
                                        << (std::mismatch(expanded.begin(), expanded.end(), c.data.begin()).first -
                                            expanded.begin());
        EXPECT_EQ(static_cast<uint32_t>(sum), ChecksumOf(c.data.data(), c.data.size()));
    }
}

} // namespace
