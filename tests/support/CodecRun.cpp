// Codec runs over byte vectors for tests: see CodecRun.h.
#include "support/CodecRun.h"

#include "instcompress/lzh/LzhCompress.h"

namespace zki {

// Wraps input in a memory source, collects everything in a memory sink and picks the codec table
// by direction. The bytes returned are the sink's whole contents once RunCodec has returned,
// together with the Sum it reports.
TCodecOutput RunCodecOnBytes(uint8_t method, TCodecDirection direction, const std::vector<uint8_t>& input,
                             int32_t expandedSize, const TZKInstCompress& component, bool keyedInput)
{
    TMemoryStream source(input);
    TMemoryStream sink;
    TCodecOutput out;
    out.sum = RunCodec({.Codecs = direction == TCodecDirection::Expand ? kExpanders : kCompressors,
                        .Settings = component,
                        .Sink = sink,
                        .Source = source,
                        .SourceSize = static_cast<int32_t>(input.size()),
                        .ExpandedSize = expandedSize,
                        .Method = method,
                        .KeyedInput = keyedInput})
                  .Sum;
    out.bytes = sink.Bytes();
    return out;
}

std::vector<uint8_t> CompressLzhUnbudgeted(const std::vector<uint8_t>& input)
{
    TZKInstCompress component;
    TMemoryStream source(input);
    TMemoryStream sink;
    TCodecRun run({.Codecs = kExpanders,
                   .Settings = component,
                   .Sink = sink,
                   .Source = source,
                   .SourceSize = static_cast<int32_t>(input.size())});
    // LzhCompress is called on the run directly, not through RunCodec, so the kExpanders setup
    // serves only for the budget the header describes. FlushOutput then hands the run's pending
    // output to the sink before its bytes are taken.
    LzhCompress(run);
    run.FlushOutput();
    return sink.Bytes();
}

}  // namespace zki
