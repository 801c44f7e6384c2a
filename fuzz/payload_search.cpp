// libFuzzer target: the launcher's payload search over arbitrary files, in
// memory and through LocatePayload on a file (harness/LauncherHarness.h).
#include "fuzz/harness/LauncherHarness.h"

using namespace zki;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunFuzzInput(FuzzPayloadSearch, data, size);
}
