// libFuzzer target: the LH5 compressor finds the same match at every
// position and writes the same stream with its match finder as with the
// reference finder (harness/Lh5MatchFinderHarness.h).
#include "fuzz/harness/Lh5MatchFinderHarness.h"

using namespace zki;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunFuzzInput(FuzzLh5MatchFinders, data, size);
}
