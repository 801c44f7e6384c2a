/*
 * Picks the parse for a compression level: the level is range-checked, its parameters are looked
 * up in kLh5Levels, and the parse kind selects the trie compressor, the fast greedy or lazy
 * parser, or the optimal parser.
 */
#include "instcompress/lh5/Lh5CompressLevel.h"

#include "instcompress/Errors.h"
#include "instcompress/lh5/Lh5Compress.h"
#include "instcompress/lh5/Lh5FastParse.h"
#include "instcompress/lh5/Lh5Levels.h"
#include "instcompress/lh5/Lh5OptimalParse.h"

namespace zki {

// Ties the component's public level range to the LH5 table's, so the check below matches both.
static_assert(kLh5MinLevel == kMinCompressLevel && kLh5DefaultLevel == kDefaultCompressLevel &&
                  kLh5MaxLevel == kMaxCompressLevel,
              "the component's levels are the LH5 compressor's");

void Lh5CompressAtLevel(TCodecRun& run, int32_t level)
{
    // Raises before kLh5Levels is indexed or any byte is read.
    RefuseIf<EInvalidCompressLevel>(level < kLh5MinLevel || level > kLh5MaxLevel);
    const TLh5LevelParams& params = kLh5Levels[level];
    switch (params.Parse) {
    // The trie parse takes no parameters from the table.
    case TLh5Parse::Trie: Lh5Compress(run); break;
    case TLh5Parse::Greedy:
    case TLh5Parse::Lazy: Lh5CompressFast(run, params); break;
    case TLh5Parse::Optimal: Lh5CompressOptimal(run, params); break;
    }
}

}  // namespace zki
