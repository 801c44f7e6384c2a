// Run-length expander, method 1. The escape byte 0x94 is followed by a
// count n: 0 stands for a literal 0x94, 1..255 repeat the previous byte
// n - 1 more times. The previous byte after any escape is 0x94 itself.
#include "instcompress/CodecEngine.h"

void RleExpand(TCodecRun& run)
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
