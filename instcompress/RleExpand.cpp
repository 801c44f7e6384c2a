// Run-length expander, method 1: one byte in, one byte or one run out.
#include "instcompress/RleExpand.h"

#include "instcompress/CodecEngine.h"

namespace zki {

void RleExpand(TCodecRun& run, int32_t /*count*/)
{
    uint8_t previous = 0;
    for (;;) {
        const uint8_t c = run.GetSourceByte();
        if (run.EndOfSource) return;
        if (c != kRleEscape) {
            run.PutSinkByte(c);
        } else {
            const uint8_t n = run.GetSourceByte();  // a missing count reads as 0
            if (n == 0) {
                run.PutSinkByte(kRleEscape);
            } else {
                for (int i = 1; i < n; ++i) run.PutSinkByte(previous);
            }
        }
        previous = c;
    }
}

}  // namespace zki
