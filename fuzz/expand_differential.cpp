// libFuzzer target: the expanders against their byte-at-a-time reference
// forms (harness/ExpandDifferentialHarness.h).
#include "fuzz/harness/ExpandDifferentialHarness.h"

using namespace zki;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunFuzzInput(FuzzExpandDifferential, data, size);
}
