// Differential harness of the LZH compressors: the data is compressed once
// with LzhCompress and once with LzhReferenceCompress, with the same output
// budget, and both runs must write the same bytes and end the same way
// (a complete stream, or EUnableToCompress once the budget is spent).
//
// FuzzLzhCompressors: an input is a shape byte and the data. Shape bit 0
// folds every byte into a small alphabet (byte % (2 + (shape >> 4))), so
// that long and many equal matches occur; bit 1 repeats the data until it
// is 4 times as long plus the shape (runs and periods longer than the
// window); bit 2 puts 100 space bytes in front (the window's initial fill,
// so the first keys match at once); bit 3 cuts the output budget to a
// quarter of the data, so that the run ends inside the stream.
#pragma once

#include <string>
#include <vector>

#include "fuzz/harness/FuzzSupport.h"
#include "instcompress/CodecEngine.h"
#include "instcompress/InstCompress.h"
#include "instcompress/lzh/LzhCompress.h"
#include "instcompress/lzh/LzhReferenceCompress.h"

namespace zki {

// What one compression wrote and how it ended: "" when complete, else the
// class name of its failure.
struct TLzhCompressOutcome {
    std::vector<uint8_t> Stream;
    std::string Ending;
};

inline void LzhCompressFastAll(TCodecRun& run, int32_t) { LzhCompress(run); }
inline void LzhCompressReferenceAll(TCodecRun& run, int32_t) { LzhReferenceCompress(run); }

// Compresses data with the fast or the reference compressor. With tight,
// the budget lets the stream grow to a quarter of the data; otherwise it
// never runs out.
inline TLzhCompressOutcome LzhCompressWith(const std::vector<uint8_t>& data, bool reference, bool tight)
{
    static const TCodecSet kFast = {TCodecDirection::Compress,
                                    {nullptr, nullptr, LzhCompressFastAll, nullptr, nullptr}};
    static const TCodecSet kReference = {TCodecDirection::Compress,
                                         {nullptr, nullptr, LzhCompressReferenceAll, nullptr, nullptr}};
    TZKInstCompress settings;
    const auto n = static_cast<int32_t>(data.size());
    settings.SetCompressMargin(tight ? n - n / 4 : -(n + 65536));
    TMemoryStream source(data);
    TFuzzSink sink;
    TLzhCompressOutcome outcome;
    try {
        RunCodec({.Codecs = reference ? kReference : kFast, .Settings = settings, .Sink = sink, .Source = source,
                  .SourceSize = n, .Method = kMethodLZH});
    } catch (const Exception& e) {
        outcome.Ending = FuzzAllowed(e, {"EUnableToCompress"});
    }
    outcome.Stream = sink.Bytes();
    return outcome;
}

// Both compressors over data: "" when they wrote the same bytes and ended
// the same way, else a violation naming the first difference.
inline std::string LzhCompareCompressors(const std::vector<uint8_t>& data, bool tight = false)
{
    const TLzhCompressOutcome fast = LzhCompressWith(data, false, tight);
    const TLzhCompressOutcome reference = LzhCompressWith(data, true, tight);
    FuzzCheck(fast.Ending == reference.Ending,
              "the reference ended with \"" + reference.Ending + "\", the fast compressor with \"" + fast.Ending + "\"");
    const size_t common = std::min(fast.Stream.size(), reference.Stream.size());
    for (size_t i = 0; i < common; ++i) {
        FuzzCheck(fast.Stream[i] == reference.Stream[i],
                  "the streams differ first at byte " + std::to_string(i) + " of " +
                      std::to_string(reference.Stream.size()));
    }
    FuzzCheck(fast.Stream.size() == reference.Stream.size(),
              "the reference wrote " + std::to_string(reference.Stream.size()) + " bytes, the fast compressor " +
                  std::to_string(fast.Stream.size()));
    return reference.Ending;
}

inline std::string FuzzLzhCompressors(const uint8_t* data, size_t size)
{
    TFuzzInput in(data, size);
    const uint8_t shape = in.TakeByte();
    std::vector<uint8_t> plain = FuzzFoldAndRepeat(in.Rest(), shape);
    if (shape & 4) plain.insert(plain.begin(), 100, uint8_t {kLzhSpace});
    return LzhCompareCompressors(plain, (shape & 8) != 0);
}

} // namespace zki
