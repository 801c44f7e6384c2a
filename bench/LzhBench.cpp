// LZH throughput through the codec engine, from memory into memory:
// compression and expansion in MB/s of uncompressed bytes, on generated
// text-like and binary-like inputs of 1 and 4 MiB. The counters give the
// compressed size and its ratio to the input.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchData.h"
#include "instcompress/CodecCompress.h"

using namespace zki;

namespace {

// The first benchmark argument, shown under the name "binary": 0 selects text-like data, 1
// binary-like.
enum TLzhBenchKind : int64_t { kLzhBenchText = 0, kLzhBenchBinary = 1 };

// Any kind other than text gives binary-like data. The input is regenerated for every run, always
// with the same bytes for equal arguments.
std::vector<uint8_t> LzhBenchInput(int64_t kind, int64_t size)
{
    const size_t n = static_cast<size_t>(size);
    return kind == kLzhBenchText ? MakeTextLikeData(n) : MakeBinaryLikeData(n);
}

// Compresses input; the budget leaves room for a stream longer than its
// source, so every input completes.
std::vector<uint8_t> LzhBenchCompress(const std::vector<uint8_t>& input, uint32_t& sum)
{
    TZKInstCompress component;
    // For a 1 MiB input the margin is -(524288 + 64) = -524352.
    component.SetCompressMargin(-static_cast<int32_t>(input.size() / 2 + 64));
    TMemoryStream source(input);
    TMemoryStream sink;
    // The returned Sum is kept so that BM_LzhExpand can compare each expansion against it.
    sum = RunCodec({.Codecs = kCompressors,
                    .Settings = component,
                    .Sink = sink,
                    .Source = source,
                    .SourceSize = static_cast<int32_t>(input.size()),
                    .Method = kMethodLZH})
              .Sum;
    return std::move(sink.Bytes());
}

void SetLzhCounters(benchmark::State& state, size_t original, size_t compressed)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(original));
    state.counters["compressed"] = static_cast<double>(compressed);
    state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(original);
}

void BM_LzhCompress(benchmark::State& state)
{
    // The input is built before the loop, so its generation is not timed. Each iteration still
    // creates a fresh component and streams, and that setup is timed.
    const std::vector<uint8_t> input = LzhBenchInput(state.range(0), state.range(1));
    size_t compressed = 0;
    for (auto _ : state) {
        uint32_t sum = 0;
        compressed = LzhBenchCompress(input, sum).size();
        // Keeps the result in use so the compression call cannot be optimized away.
        benchmark::DoNotOptimize(sum);
    }
    // Reports the last iteration's compressed size; it stays 0 if no iteration ran.
    SetLzhCounters(state, input.size(), compressed);
}

void BM_LzhExpand(benchmark::State& state)
{
    const std::vector<uint8_t> input = LzhBenchInput(state.range(0), state.range(1));
    uint32_t compressSum = 0;
    // Compressed once, outside the timed loop; compressSum is the reference that every expansion
    // must reproduce.
    const std::vector<uint8_t> stream = LzhBenchCompress(input, compressSum);
    const TZKInstCompress component;
    for (auto _ : state) {
        // The streams are constructed inside the loop, so their setup is part of the measured
        // time.
        TMemoryStream source(stream);
        TMemoryStream sink;
        const uint32_t sum = RunCodec({.Codecs = kExpanders,
                                       .Settings = component,
                                       .Sink = sink,
                                       .Source = source,
                                       .SourceSize = static_cast<int32_t>(stream.size()),
                                       .ExpandedSize = static_cast<int32_t>(input.size()),
                                       .Method = kMethodLZH})
                                 .Sum;
        // Each iteration checks only the Sum and the length, not the bytes themselves; the first
        // mismatch stops the run.
        if (sum != compressSum || sink.Bytes().size() != input.size()) {
            state.SkipWithError("expansion does not give the input back");
            break;
        }
    }
    SetLzhCounters(state, input.size(), stream.size());
}

// 1 << 20 = 1048576 bytes.
constexpr int64_t kMiB = 1 << 20;

// ArgsProduct yields four runs, each kind at 1 and 4 MiB, for example binary:1/bytes:4194304.
BENCHMARK(BM_LzhCompress)
    ->ArgNames({"binary", "bytes"})
    ->ArgsProduct({{kLzhBenchText, kLzhBenchBinary}, {kMiB, 4 * kMiB}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzhExpand)
    ->ArgNames({"binary", "bytes"})
    ->ArgsProduct({{kLzhBenchText, kLzhBenchBinary}, {kMiB, 4 * kMiB}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
