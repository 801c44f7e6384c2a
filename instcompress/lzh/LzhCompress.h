// LZH compressor, method 2.
#pragma once

namespace zki {

class TCodecRun;

// Compresses everything the run's byte source delivers into an LZH stream in
// the run's byte sink; an empty source gives an empty stream. The same input
// gives the same stream on every run. Raises what the byte sink raises
// (EUnableToCompress once the output budget is spent) and what the heap
// raises. All tables live in a record of this call.
void LzhCompress(TCodecRun& run);

}  // namespace zki
