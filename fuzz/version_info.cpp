// libFuzzer target: the version resource reader
// (harness/ResourceHarness.h).
#include "fuzz/harness/ResourceHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunFuzzInput(FuzzVersionInfo, data, size);
}
