// LH5 compressor, method 4: TLh5Compressor (Lh5Compressor.h) with the
// fast match finder.
#include "instcompress/lh5/Lh5Compress.h"

#include "instcompress/lh5/Lh5Compressor.h"
#include "instcompress/lh5/Lh5MatchFinder.h"

namespace zki {

void Lh5Compress(TCodecRun& run, TLh5MatchTrace* trace)
{
    TLh5Compressor<TLh5MatchFinder> compressor(run, trace);
    compressor.Run();
}

}  // namespace zki
