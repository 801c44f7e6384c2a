// libFuzzer target: the LZH and LH5 compressors' streams expand back to their
// input, and a stream made under the budget is never longer than its source
// (harness/CodecHarness.h).
#include "fuzz/harness/CodecHarness.h"

using namespace zki;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunFuzzInput(FuzzRoundTrip, data, size);
}
