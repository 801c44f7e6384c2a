// LH5 compression throughput (MB/s of uncompressed input) and compressed
// size through the codec engine, beside `gzip -6` on the same data as a
// yardstick. gzip runs as a child process reading a temporary file; its
// time is the child's CPU time (user + system, from the OS's accounting of
// waited-for children), which includes starting the process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "BenchData.h"
#include "instcompress/CodecCompress.h"
#include "instcompress/reference/Lh5ReferenceCompress.h"

using namespace zki;

namespace {

constexpr size_t kLh5CompressBenchSize = 4u << 20;
constexpr int32_t kNoBudgetMargin = -(1 << 24);  // lets the stream exceed its source if it must

const std::vector<uint8_t>& TextData()
{
    static const std::vector<uint8_t> data = MakeTextLikeData(kLh5CompressBenchSize);
    return data;
}

const std::vector<uint8_t>& BinaryData()
{
    static const std::vector<uint8_t> data = MakeBinaryLikeData(kLh5CompressBenchSize);
    return data;
}

// The LH5 compressor with the reference match finder, which the fast one
// must equal match for match: the "before" of the finder's speed.
void Lh5CompressReferenceAll(TCodecRun& run, int32_t) { Lh5CompressWithReference(run); }
const TCodecSet kReferenceCompressors = {TCodecDirection::Compress,
                                         {nullptr, nullptr, nullptr, nullptr, Lh5CompressReferenceAll}};

void RunLh5Compress(benchmark::State& state, const std::vector<uint8_t>& data, const TCodecSet& codecs = kCompressors)
{
    TZKInstCompress component;
    component.SetCompressMargin(kNoBudgetMargin);
    TMemoryStream source(data);
    TMemoryStream sink;
    const int32_t size = static_cast<int32_t>(data.size());
    for (auto _ : state) {
        source.SetPosition(0);
        sink.Clear();
        const TCodecResult result = RunCodec({.Codecs = codecs,
                                              .Settings = component,
                                              .Sink = sink,
                                              .Source = source,
                                              .SourceSize = size,
                                              .Method = kMethodLH5});
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
    state.counters["compressed"] = static_cast<double>(sink.Bytes().size());
    state.counters["ratio"] = static_cast<double>(sink.Bytes().size()) / static_cast<double>(size);
}

double ChildCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// gzip -6 on the same bytes, read back through a pipe.
void RunGzip6(benchmark::State& state, const std::vector<uint8_t>& data)
{
    char path[] = "/tmp/lh5gzipXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("cannot make a temporary file");
        return;
    }
    close(fd);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    const std::string command = std::string("gzip -6 -c < '") + path + "'";
    size_t compressed = 0;
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        const double before = ChildCpuSeconds();
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            state.SkipWithError("cannot start gzip");
            break;
        }
        compressed = 0;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) compressed += n;
        if (pclose(pipe) != 0 || compressed == 0) {
            state.SkipWithError("gzip failed (is gzip installed?)");
            break;
        }
        state.SetIterationTime(ChildCpuSeconds() - before);
    }
    std::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["compressed"] = static_cast<double>(compressed);
    state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(data.size());
}

void BM_Lh5CompressText(benchmark::State& state) { RunLh5Compress(state, TextData()); }
void BM_Lh5CompressBinary(benchmark::State& state) { RunLh5Compress(state, BinaryData()); }
void BM_Lh5CompressTextReference(benchmark::State& state) { RunLh5Compress(state, TextData(), kReferenceCompressors); }
void BM_Lh5CompressBinaryReference(benchmark::State& state)
{
    RunLh5Compress(state, BinaryData(), kReferenceCompressors);
}
void BM_Gzip6Text(benchmark::State& state) { RunGzip6(state, TextData()); }
void BM_Gzip6Binary(benchmark::State& state) { RunGzip6(state, BinaryData()); }

BENCHMARK(BM_Lh5CompressText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lh5CompressBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lh5CompressTextReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lh5CompressBinaryReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gzip6Text)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Gzip6Binary)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
