// libFuzzer target: zki's package and archive reader
// (harness/ToolsHarness.h).
#include "fuzz/harness/ToolsHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunFuzzInput(FuzzPackageReader, data, size);
}
