// Differential harness of the LH5 match finders: the compressor runs once
// with TLh5MatchFinder and once with TLh5ReferenceMatchFinder over the same
// data, and both runs must report the same match at every position entered
// and write the same stream.
//
// FuzzLh5MatchFinders: an input is a shape byte and the data. Shape bit 0
// folds every byte into a small alphabet (byte % (2 + (shape >> 4))), so
// that long and many equal matches occur; bit 1 repeats the data until it
// is 4 times as long plus the shape (runs and periods longer than the
// window); bit 2 puts 300 zero bytes in front (a full-length match before
// any other).
#pragma once

#include <string>
#include <vector>

#include "fuzz/harness/FuzzSupport.h"
#include "instcompress/CodecEngine.h"
#include "instcompress/InstCompress.h"
#include "instcompress/reference/Lh5ReferenceCompress.h"

namespace zki {

// One match report of the finder.
struct TLh5FoundMatch {
    int16_t Position;
    int16_t MatchPosition;
    int16_t MatchLength;
    bool operator==(const TLh5FoundMatch&) const = default;
};

class TLh5MatchLog final : public TLh5MatchTrace {
public:
    void Lh5Match(int16_t position, int16_t matchPosition, int16_t matchLength) override
    {
        Matches.push_back({position, matchPosition, matchLength});
    }
    std::vector<TLh5FoundMatch> Matches;
};

// The trace of the run under way; the codec table takes plain functions.
inline TLh5MatchLog*& Lh5HarnessLog()
{
    thread_local TLh5MatchLog* log = nullptr;
    return log;
}

inline void Lh5CompressFastLogged(TCodecRun& run, int32_t) { Lh5Compress(run, Lh5HarnessLog()); }
inline void Lh5CompressReferenceLogged(TCodecRun& run, int32_t) { Lh5CompressWithReference(run, Lh5HarnessLog()); }

// Compresses data with the fast finder or the reference finder, with no
// output budget; the stream is returned and every match found goes to log.
inline std::vector<uint8_t> Lh5CompressLogged(const std::vector<uint8_t>& data, bool reference, TLh5MatchLog& log)
{
    static const TCodecSet kFast = {TCodecDirection::Compress,
                                    {nullptr, nullptr, nullptr, nullptr, Lh5CompressFastLogged}};
    static const TCodecSet kReference = {TCodecDirection::Compress,
                                         {nullptr, nullptr, nullptr, nullptr, Lh5CompressReferenceLogged}};
    TZKInstCompress settings;
    const auto n = static_cast<int32_t>(data.size());
    settings.SetCompressMargin(-(n + 65536));
    TMemoryStream source(data);
    TFuzzSink sink;
    Lh5HarnessLog() = &log;
    RunCodec({.Codecs = reference ? kReference : kFast,
              .Settings = settings,
              .Sink = sink,
              .Source = source,
              .SourceSize = n,
              .Method = kMethodLH5});
    Lh5HarnessLog() = nullptr;
    return sink.Bytes();
}

// Both finders over data: "" when every match and the stream agree, else a
// violation naming the first difference.
inline std::string Lh5CompareFinders(const std::vector<uint8_t>& data)
{
    TLh5MatchLog fast;
    TLh5MatchLog reference;
    const std::vector<uint8_t> fastStream = Lh5CompressLogged(data, false, fast);
    const std::vector<uint8_t> referenceStream = Lh5CompressLogged(data, true, reference);
    FuzzCheck(fast.Matches.size() == reference.Matches.size(),
              "the finders entered " + std::to_string(fast.Matches.size()) + " and " +
                  std::to_string(reference.Matches.size()) + " positions");
    for (size_t i = 0; i < fast.Matches.size(); ++i) {
        const TLh5FoundMatch& f = fast.Matches[i];
        const TLh5FoundMatch& r = reference.Matches[i];
        if (f == r) continue;
        FuzzCheck(false, "entry " + std::to_string(i) + " at window index " + std::to_string(r.Position) +
                             ": the reference found " + std::to_string(r.MatchLength) + " bytes at " +
                             std::to_string(r.MatchPosition) + ", the fast finder " + std::to_string(f.MatchLength) +
                             " bytes at " + std::to_string(f.MatchPosition));
    }
    FuzzCheck(fastStream == referenceStream, "the streams differ although every match agrees");
    return "";
}

inline std::string FuzzLh5MatchFinders(const uint8_t* data, size_t size)
{
    TFuzzInput in(data, size);
    const uint8_t shape = in.TakeByte();
    std::vector<uint8_t> plain = FuzzFoldAndRepeat(in.Rest(), shape);
    if (shape & 4) plain.insert(plain.begin(), 300, uint8_t {0});
    return Lh5CompareFinders(plain);
}

}  // namespace zki
