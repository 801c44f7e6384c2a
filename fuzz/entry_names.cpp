// libFuzzer target: the entry-name check of safe extraction
// (harness/ToolsHarness.h).
#include "fuzz/harness/ToolsHarness.h"

using namespace zki;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunFuzzInput(FuzzEntryNames, data, size);
}
