// libFuzzer target: the LZH compressor writes the same bytes and ends the
// same way as the reference compressor (harness/LzhCompressDifferentialHarness.h).
#include "fuzz/harness/LzhCompressDifferentialHarness.h"

using namespace zki;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunFuzzInput(FuzzLzhCompressors, data, size);
}
