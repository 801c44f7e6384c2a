// libFuzzer target: arbitrary bytes walked and expanded as an archive
// (harness/ArchiveHarness.h).
#include "fuzz/harness/ArchiveHarness.h"

using namespace zki;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunFuzzInput(FuzzArchiveWalk, data, size);
}
