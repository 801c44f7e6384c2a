// LZH expander, method 2: produces count bytes from an LZH stream.
#pragma once

#include <cstdint>

class TCodecRun;

void LzhExpand(TCodecRun& run, int32_t count);
