// LH5 fast levels: greedy and lazy parses over hash chains.
//
// The lazy step is the default compressor's rule: a match is coded only when
// the match at the next position is not longer; otherwise the byte goes as
// a literal and the next position's match, already found, gets the same
// test. A match as long as the level's nice length is taken without the
// lazy look.
#include "instcompress/lh5/Lh5FastParse.h"

#include <algorithm>

#include "instcompress/lh5/Lh5HashChains.h"
#include "instcompress/lh5/Lh5WriteBlock.h"

namespace zki {

namespace {

}  // namespace

void Lh5CompressFast(TCodecRun& run, const TLh5LevelParams& params)
{
    TLh5BlockWriter writer(run);
    writer.Lh5StartBlocks();
    TLh5HashChains chains(run);
    const bool lazy = params.Parse == TLh5Parse::Lazy;
    const int depth = params.ChainDepth;
    const int nice = params.NiceLength;

    bool wroteItems = false;
    int32_t pos = 0;
    for (;;) {
        pos = chains.Advance(pos);
        const int32_t end = chains.End();
        if (pos >= end) break;
        const int32_t chunkEnd = chains.ChunkEnd();
        const uint8_t* window = chains.Window();
        const auto longest = [&](int32_t p, int& distance) {
            return chains.LongestMatch(p, std::min<int32_t>(kLh5MaxMatch, end - p), depth, nice, distance);
        };
        int length = 0;
        int distance = 0;
        bool known = false;  // length and distance are those of pos
        while (pos < chunkEnd) {
            wroteItems = true;
            if (!known) length = longest(pos, distance);
            known = false;
            if (lazy && length >= kLh5MinMatch && length < nice && pos + 1 < end) {
                int nextDistance = 0;
                const int next = longest(pos + 1, nextDistance);
                if (next > length) {
                    writer.Lh5BufferItem(window[pos], 0);
                    ++pos;
                    length = next;
                    distance = nextDistance;
                    known = true;
                    continue;
                }
            }
            if (length >= kLh5MinMatch) {
                writer.Lh5BufferItem(static_cast<uint16_t>(length + kLh5MatchBias),
                                     static_cast<uint16_t>(distance - 1));
                pos += length;
            } else {
                writer.Lh5BufferItem(window[pos], 0);
                ++pos;
            }
        }
    }
    if (!wroteItems) return;  // an empty source writes nothing at all
    writer.Lh5WriteBlock();
    writer.Lh5WriteBits(kLh5ClosingBits, 0);
}

}  // namespace zki
