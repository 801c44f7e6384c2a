// LZH reference compressor: the first form of the LZH compressor, which the
// fast one (LzhCompress.h) must match byte for byte on every input.
#pragma once

namespace zki {

class TCodecRun;

// Compresses everything the run's byte source delivers into an LZH stream in
// the run's byte sink, exactly as LzhCompress does, with the same failures.
void LzhReferenceCompress(TCodecRun& run);

} // namespace zki
