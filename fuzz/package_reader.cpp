// libFuzzer target: zki's package and archive reader
// (harness/ToolsHarness.h).
#include "fuzz/harness/ToolsHarness.h"

using namespace zki;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunFuzzInput(FuzzPackageReader, data, size);
}
