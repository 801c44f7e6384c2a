/*
 * Picks a dictionary size for a solid block and encodes the block as one raw LZMA stream at one of
 * the coder's own levels. LzmaEncodeBlock calls the coder with a growing output buffer: a failure
 * for lack of output room is retried with twice the room, and any other failure raises
 * ESolidBlockError.
 */
#include "instcompress/lzma/LzmaEncodeBlock.h"

#include <algorithm>

#include "instcompress/lzma/LzmaHeap.h"

extern "C" {
#include "LzmaEnc.h"
}

namespace zki {

namespace {

constexpr uint32_t kSmallestDictionary = 1u << 12;

}  // namespace

uint32_t LzmaDictionaryFor(int level, size_t size)
{
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    // Levels outside 1..9 are clamped, and Normalize fills in that level's dictionary size, which
    // is then capped at kSolidMaxDictionary.
    props.level = std::clamp(level, 1, 9);
    LzmaEncProps_Normalize(&props);
    uint32_t dictionary = std::min(props.dictSize, kSolidMaxDictionary);
    // No larger than the block needs: the smallest power of two at or above it.
    uint32_t fits = kSmallestDictionary;
    while (fits < size && fits < dictionary) fits <<= 1;
    // Example: a 10000-byte block doubles 4096 to 8192 to 16384 and gets 16384 when the level's
    // dictionary is larger.
    return std::min(dictionary, fits);
}

TLzmaBlock LzmaEncodeBlock(const uint8_t* data, size_t size, int level, uint32_t dictionary)
{
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = std::clamp(level, 1, 9);
    // An explicit dictionary is clamped to 4096..kSolidMaxDictionary; 0 lets LzmaDictionaryFor
    // choose.
    props.dictSize = dictionary != 0 ? std::clamp(dictionary, kSmallestDictionary, kSolidMaxDictionary)
                                     : LzmaDictionaryFor(level, size);
    props.numThreads = 1;
    TLzmaBlock block;
    // The first try allows a third more than the input plus 256 bytes; written and propsSize are
    // set again on each pass because the coder overwrites them.
    for (size_t room = size + size / 3 + 256;; room *= 2) {
        block.Stream.resize(room);
        SizeT written = room;
        SizeT propsSize = kLzmaPropsSize;
        const SRes result = LzmaEncode(block.Stream.data(), &written, data, size, &props, block.Props.data(),
                                       &propsSize, 0, nullptr, LzmaHeap(), LzmaHeap());
        if (result == SZ_OK) {
            block.Stream.resize(written);
            return block;
        }
        if (result != SZ_ERROR_OUTPUT_EOF)
            throw ESolidBlockError("the LZMA coder failed (" + std::to_string(result) + ")");
    }
}

}  // namespace zki
