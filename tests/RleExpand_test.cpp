// Run-length expander through the codec engine.
#include <gtest/gtest.h>

#include "instcompress/CodecEngine.h"

using namespace zki;

namespace {

// Expand runs the bytes through RunCodec with the RLE method and a fresh component, then checks
// that the result's Sum equals ChecksumOf what reached the sink and that Written equals the sink's
// size, so every vector also checks those two figures.
std::vector<uint8_t> Expand(const std::vector<uint8_t>& stream)
{
    TZKInstCompress component;
    TMemoryStream source(stream);
    TMemoryStream sink;
    const TCodecResult result = RunCodec({.Codecs = kExpanders,
                                          .Settings = component,
                                          .Sink = sink,
                                          .Source = source,
                                          .SourceSize = static_cast<int32_t>(stream.size()),
                                          .Method = kMethodRLE});
    EXPECT_EQ(result.Sum, ChecksumOf(sink.Bytes().data(), sink.Bytes().size()));
    EXPECT_EQ(result.Written, static_cast<int32_t>(sink.Bytes().size()));
    return sink.Bytes();
}

struct TRleCase {
    const char* what;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> expanded;
};

// As these rows expect, 0x94 then a count n repeats the previous byte n minus one more times,
// count zero puts the escape itself, the previous byte starts as zero, and a trailing lone escape
// is kept: 0x41 0x94 0x03 gives three 0x41.
const TRleCase kRleCases[] = {
    {"run of three", {0x41, 0x94, 0x03}, {0x41, 0x41, 0x41}},
    {"escaped escape", {0x94, 0x00}, {0x94}},
    {"count one puts nothing", {0x41, 0x94, 0x01}, {0x41}},
    {"run at start repeats zero", {0x94, 0x02}, {0x00}},
    {"previous byte is the escape after a run", {0x41, 0x94, 0x02, 0x94, 0x02}, {0x41, 0x41, 0x94}},
    {"lone escape at the end", {0x41, 0x94}, {0x41, 0x94}},
    {"empty", {}, {}},
};

TEST(RleExpand, Vectors)
{
    for (const auto& c : kRleCases) {
        EXPECT_EQ(Expand(c.stream), c.expanded) << c.what;
    }
}

}  // namespace
