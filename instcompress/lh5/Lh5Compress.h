// LH5 compressor, method 4.
#pragma once

class TCodecRun;

// Compresses everything the run's byte source delivers into its byte sink.
void Lh5Compress(TCodecRun& run);
