// LH5 expansion throughput (MB/s of output) through the codec engine.
//
// The compressed inputs come from jlha (`jlha co5` makes a -lh5- member),
// made once at start-up from the generated 4 MiB inputs; the benchmark then
// expands the member's raw stream from memory into memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchData.h"
#include "instcompress/CodecEngine.h"

namespace {

constexpr size_t kLh5BenchInputSize = 4u << 20;

struct TLh5BenchInput {
    std::vector<uint8_t> original;
    std::vector<uint8_t> stream;  // raw -lh5- data
    std::string error;            // set when the input could not be made
};

uint32_t ReadLittle(const std::vector<uint8_t>& a, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | a.at(at + static_cast<size_t>(i));
    return v;
}

// The raw data of the first member of an archive with a level-2 header
// (what jlha writes): header size at 0, method at 2, packed size at 7.
std::vector<uint8_t> FirstLevel2Member(const std::vector<uint8_t>& archive)
{
    if (archive.size() < 24 || archive[20] != 2) throw std::runtime_error("not a level-2 LHA archive");
    if (std::string(archive.begin() + 2, archive.begin() + 7) != "-lh5-") throw std::runtime_error("member is not -lh5-");
    const size_t start = ReadLittle(archive, 0, 2);
    const size_t packed = ReadLittle(archive, 7, 4);
    if (start + packed > archive.size()) throw std::runtime_error("member cut short");
    return std::vector<uint8_t>(archive.begin() + static_cast<long>(start),
                                archive.begin() + static_cast<long>(start + packed));
}

TLh5BenchInput MakeInput(std::vector<uint8_t> original)
{
    TLh5BenchInput input;
    input.original = std::move(original);
    char dirTemplate[] = "/tmp/lh5benchXXXXXX";
    if (mkdtemp(dirTemplate) == nullptr) {
        input.error = "cannot make a temporary directory";
        return input;
    }
    const std::string dir = dirTemplate;
    try {
        {
            std::ofstream out(dir + "/data.bin", std::ios::binary);
            out.write(reinterpret_cast<const char*>(input.original.data()),
                      static_cast<std::streamsize>(input.original.size()));
        }
        const std::string command = "cd '" + dir + "' && jlha co5 data.lzh data.bin >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("jlha failed (is jlha-utils installed?)");
        std::ifstream in(dir + "/data.lzh", std::ios::binary);
        const std::vector<uint8_t> archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        input.stream = FirstLevel2Member(archive);
    } catch (const std::exception& e) {
        input.error = e.what();
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    return input;
}

const TLh5BenchInput& TextInput()
{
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
    const int32_t count = static_cast<int32_t>(input.original.size());
    for (auto _ : state) {
        source.SetPosition(0);
        sink.Clear();
        int32_t sum = 0;
        RunCodec(component, sink, source, static_cast<int32_t>(input.stream.size()), count, kMethodLH5, sum,
                 TCodecDirection::Expand, false);
        benchmark::DoNotOptimize(sum);
    }
    if (sink.Bytes() != input.original) state.SkipWithError("expansion does not match the original");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count);
    state.counters["ratio"] = static_cast<double>(input.stream.size()) / static_cast<double>(count);
}

void BM_Lh5ExpandText(benchmark::State& state) { RunLh5Expand(state, TextInput()); }
void BM_Lh5ExpandBinary(benchmark::State& state) { RunLh5Expand(state, BinaryInput()); }

BENCHMARK(BM_Lh5ExpandText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lh5ExpandBinary)->Unit(benchmark::kMillisecond);

} // namespace
