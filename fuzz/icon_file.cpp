// libFuzzer target: the icon file reader
// (harness/ResourceHarness.h).
#include "fuzz/harness/ResourceHarness.h"

using namespace zki;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunFuzzInput(FuzzIconFile, data, size);
}
