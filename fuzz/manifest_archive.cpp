// libFuzzer target: the installer's manifest reader over an archive 1 file
// (harness/ToolsHarness.h).
#include "fuzz/harness/ToolsHarness.h"

using namespace zki;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunFuzzInput(FuzzManifestArchive, data, size);
}
