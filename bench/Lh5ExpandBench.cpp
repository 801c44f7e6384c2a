// LH5 expansion throughput (MB/s of output) through the codec engine.
//
// The compressed inputs are made once at start-up by our own compressor
// from the generated 4 MiB inputs, the streams that packages carry; the
// benchmark then expands them from memory into memory.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchData.h"
#include "instcompress/CodecCompress.h"

using namespace zki;

namespace {

constexpr size_t kLh5BenchInputSize = 4u << 20;

// One input for the expand benchmark: the original bytes, their compressed stream, and an error
// that RunLh5Expand checks before timing.
struct TLh5BenchInput {
    std::vector<uint8_t> original;
    std::vector<uint8_t> stream;  // raw LH5 stream
    std::string error;            // set when the input could not be made
};

// Compresses from memory into memory with default settings. The original is moved in and kept, so
// the expanded output can be compared against it. Any std::exception from the codec is stored in
// error, so the benchmark is skipped instead of failing during static initialization.
TLh5BenchInput MakeInput(std::vector<uint8_t> original)
{
    TLh5BenchInput input;
    input.original = std::move(original);
    try {
        TZKInstCompress component;
        TMemoryStream source(input.original);
        TMemoryStream sink;
        const auto size = static_cast<int32_t>(input.original.size());
        RunCodec({.Codecs = kCompressors,
                  .Settings = component,
                  .Sink = sink,
                  .Source = source,
                  .SourceSize = size,
                  .Method = kMethodLH5});
        input.stream = sink.Bytes();
    } catch (const std::exception& e) {
        input.error = e.what();
    }
    return input;
}

const TLh5BenchInput& TextInput()
{
    // This is a function-local static, built on the first call, so generating and compressing the
    // input stays outside the timed loop.
    static const TLh5BenchInput input = MakeInput(MakeTextLikeData(kLh5BenchInputSize));
    return input;
}

const TLh5BenchInput& BinaryInput()
{
    static const TLh5BenchInput input = MakeInput(MakeBinaryLikeData(kLh5BenchInputSize));
    return input;
}

void RunLh5Expand(benchmark::State& state, const TLh5BenchInput& input)
{
    if (!input.error.empty()) {
        state.SkipWithError(input.error.c_str());
        return;
    }
    TZKInstCompress component;
    TMemoryStream source(input.stream);
    TMemoryStream sink;
    // The original size is passed as ExpandedSize and also sets the bytes processed, so throughput
    // counts output bytes.
    const int32_t count = static_cast<int32_t>(input.original.size());
    for (auto _ : state) {
        // Rewinding the source and emptying the sink means every iteration expands the whole
        // stream into an empty sink.
        source.SetPosition(0);
        sink.Clear();
        const TCodecResult result = RunCodec({.Codecs = kExpanders,
                                              .Settings = component,
                                              .Sink = sink,
                                              .Source = source,
                                              .SourceSize = static_cast<int32_t>(input.stream.size()),
                                              .ExpandedSize = count,
                                              .Method = kMethodLH5});
        benchmark::DoNotOptimize(result);
    }
    // Only the last iteration's output is compared, after the loop, so the comparison is not
    // timed.
    if (sink.Bytes() != input.original) state.SkipWithError("expansion does not match the original");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count);
    // The ratio is compressed over original; for example, 4 MiB compressed to 1 MiB gives 0.25.
    state.counters["ratio"] = static_cast<double>(input.stream.size()) / static_cast<double>(count);
}

void BM_Lh5ExpandText(benchmark::State& state) { RunLh5Expand(state, TextInput()); }
void BM_Lh5ExpandBinary(benchmark::State& state) { RunLh5Expand(state, BinaryInput()); }

BENCHMARK(BM_Lh5ExpandText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lh5ExpandBinary)->Unit(benchmark::kMillisecond);

}  // namespace
