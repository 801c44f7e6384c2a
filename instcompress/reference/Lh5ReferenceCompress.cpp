/*
 * Runs the LH5 compressor with the reference match finder and passes the trace through to it.
 */
#include "instcompress/reference/Lh5ReferenceCompress.h"

#include "instcompress/lh5/Lh5Compressor.h"
#include "instcompress/reference/Lh5ReferenceMatchFinder.h"

namespace zki {

void Lh5CompressWithReference(TCodecRun& run, TLh5MatchTrace* trace)
{
    TLh5Compressor<TLh5ReferenceMatchFinder> compressor(run, trace);
    compressor.Run();
}

}  // namespace zki
