// libFuzzer target: every LH5 compression level's stream expands back to
// its input (harness/Lh5LevelsHarness.h).
#include "fuzz/harness/Lh5LevelsHarness.h"

using namespace zki;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunFuzzInput(FuzzLh5Levels, data, size);
}
