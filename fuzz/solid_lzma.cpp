// libFuzzer target: arbitrary bytes read as a solid LZMA archive
// (harness/SolidLzmaHarness.h).
#include "fuzz/harness/SolidLzmaHarness.h"

using namespace zki;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return RunFuzzInput(FuzzSolidLzma, data, size);
}
