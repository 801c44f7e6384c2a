// LZH compressor, method 2.
#pragma once

class TCodecRun;

// Compresses everything the run's byte source delivers into its byte sink.
void LzhCompress(TCodecRun& run);
