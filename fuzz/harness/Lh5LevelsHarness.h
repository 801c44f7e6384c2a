// Harness of the LH5 compression levels: data compressed at a level chosen
// by the input must expand back to exactly the data.
//
// FuzzLh5Levels: an input is a level byte, a shape byte and the data. The
// level is 1 + (level byte % 9). Shape bits 0 to 3, when not 0, fold every
// byte into a small alphabet (byte % (1 + the bits)), so that matches of
// every length and skewed literal counts occur; bits 4 and 5 repeat the data
// 1, 3, 9 or 27 times (runs and periods past the window and past a chunk of
// the hash chains); bit 6 puts 300 zero bytes in front. Checked: the stream
// expands to the data with our expander, the sums agree, and the same data
// at the same level gives the same stream again.
#pragma once

#include <string>
#include <vector>

#include "fuzz/harness/FuzzSupport.h"
#include "instcompress/CodecCompress.h"

namespace zki {

inline std::string FuzzLh5Levels(const uint8_t* data, size_t size)
{
    TFuzzInput in(data, size);
    const int32_t level = 1 + in.TakeByte() % 9;
    const uint8_t shape = in.TakeByte();
    std::vector<uint8_t> unit = in.Rest();
    if ((shape & 0x0F) != 0) {
        for (uint8_t& b : unit) b = static_cast<uint8_t>(b % (1 + (shape & 0x0F)));
    }
    std::vector<uint8_t> plain;
    if (shape & 0x40) plain.assign(300, 0);
    int copies = 1;
    for (int k = 0; k < ((shape >> 4) & 3); ++k) copies *= 3;
    for (int k = 0; k < copies; ++k) plain.insert(plain.end(), unit.begin(), unit.end());

    TZKInstCompress settings;
    settings.SetCompressLevel(level);
    settings.SetCompressMargin(-(static_cast<int32_t>(plain.size()) + 65536));
    const auto compress = [&] {
        TMemoryStream source(plain);
        TFuzzSink stream;
        const TCodecResult result = RunCodec({.Codecs = kCompressors,
                                              .Settings = settings,
                                              .Sink = stream,
                                              .Source = source,
                                              .SourceSize = static_cast<int32_t>(plain.size()),
                                              .Method = kMethodLH5});
        FuzzCheck(result.Sum == ChecksumOf(plain.data(), plain.size()), "the compressor's sum is not the data's");
        return stream.Bytes();
    };
    const std::vector<uint8_t> stream = compress();
    FuzzCheck(plain.empty() == stream.empty(), "an empty stream for data, or a stream for no data");

    TMemoryStream source(stream);
    TFuzzSink out;
    const TCodecResult result = RunCodec({.Codecs = kExpanders,
                                          .Settings = settings,
                                          .Sink = out,
                                          .Source = source,
                                          .SourceSize = static_cast<int32_t>(stream.size()),
                                          .ExpandedSize = static_cast<int32_t>(plain.size()),
                                          .Method = kMethodLH5});
    FuzzCheck(out.Bytes() == plain, "level " + std::to_string(level) + " stream of " + std::to_string(plain.size()) +
                                        " bytes expands to " + std::to_string(out.Written()) + " other bytes");
    FuzzCheck(result.Sum == ChecksumOf(plain.data(), plain.size()), "the expanded sum differs");
    FuzzCheck(compress() == stream, "level " + std::to_string(level) + " gave another stream the second time");
    return "";
}

}  // namespace zki
