// libFuzzer target: the package layout reader over arbitrary files
// (harness/LauncherHarness.h).
#include "fuzz/harness/LauncherHarness.h"

using namespace zki;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunFuzzInput(FuzzPackageLayout, data, size);
}
