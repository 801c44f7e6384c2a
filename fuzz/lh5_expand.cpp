// libFuzzer target: the LH5 expander alone, through the codec engine, with
// a count taken from the input (harness/CodecHarness.h).
#include "fuzz/harness/CodecHarness.h"

using namespace zki;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunFuzzInput([](const uint8_t* d, size_t n) { return FuzzExpand(kMethodLH5, d, n); }, data, size);
}
