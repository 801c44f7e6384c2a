#include "instcompress/CodecCompress.h"

#include "instcompress/lh5/Lh5CompressLevel.h"
#include "instcompress/lzh/LzhCompress.h"

namespace zki {

namespace {

void RleCompressRefused(TCodecRun&, int32_t)
{
    Refuse<EUnrecognizedCompressionMethod>(EUnrecognizedCompressionMethod::TRleDisabled {});
}

// The compressors read their source to its end; the count is not theirs.
void LzhCompressAll(TCodecRun& run, int32_t) { LzhCompress(run); }
void Lh5CompressAll(TCodecRun& run, int32_t) { Lh5CompressAtLevel(run, run.Level); }

}  // namespace

const TCodecSet kCompressors = {
    TCodecDirection::Compress,
    {nullptr, RleCompressRefused, LzhCompressAll, nullptr, Lh5CompressAll},
};

}  // namespace zki
