// A plain reading of an LH5 stream for tests: every block's sections and
// items as they were written, and the bytes they expand to. It decodes bit
// by bit with no tables, independent of the codec's expander, so that the
// compressor's choices (block sizes, code-length sections, zero runs,
// literals and matches) can be checked one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace zki {

struct TLh5WalkItem {
    uint16_t symbol;  // 0..255 literal, 256..509 match of length symbol - 253
    uint16_t offset;  // match offset (distance - 1); 0 for a literal
};

struct TLh5WalkSmallSection {
    int count = 0;                 // the count field; 0 = single-code form
    int singleValue = -1;          // the value of the single-code form
    int zeroRun = -1;              // the zero-run field, when present
    std::vector<uint8_t> lengths;  // as sent, entry by entry
};

struct TLh5WalkLengthItem {
    uint16_t symbol;  // length-alphabet symbol
    int extra;        // its extra field, -1 when it has none
    bool operator==(const TLh5WalkLengthItem&) const = default;
};

struct TLh5WalkBlock {
    uint16_t count = 0;
    TLh5WalkSmallSection lengthSection;
    int symbolSectionCount = 0;
    int symbolSingleValue = -1;
    std::vector<TLh5WalkLengthItem> symbolLengthItems;
    std::vector<uint8_t> symbolLengths;  // all 510
    TLh5WalkSmallSection positionSection;
    std::vector<TLh5WalkItem> items;
};

struct TLh5Walk {
    std::vector<TLh5WalkBlock> blocks;
    std::vector<uint8_t> expanded;
    size_t bitsUsed = 0;
    bool paddingIsZero = true;  // the bits after the last item are all 0
};

namespace lh5walk {

// Reads the stream most significant bit first. Asking for a bit past the last byte throws, so a
// truncated field is never read as zeros.
class TBits {
public:
    explicit TBits(const std::vector<uint8_t>& s) : s_(s) {}
    unsigned Bit()
    {
        const size_t byte = at_ / 8;
        if (byte >= s_.size()) throw std::runtime_error("LH5 walk: stream ends inside a field");
        const unsigned b = (s_[byte] >> (7 - at_ % 8)) & 1u;
        ++at_;
        return b;
    }
    unsigned Bits(int n)
    {
        unsigned v = 0;
        for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
        return v;
    }
    size_t At() const { return at_; }

private:
    const std::vector<uint8_t>& s_;
    size_t at_ = 0;
};

// Canonical decoding, one bit at a time.
class TCode {
public:
    // Counts the codes of each length and orders the symbols by length, then by symbol, which is
    // the canonical order. It then checks that the lengths fill the code space exactly. For
    // example, lengths {1,2,2} give 32768+16384+16384 = 65536.
    TCode(const std::vector<uint8_t>& lengths, int single) : single_(single)
    {
        for (size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] > 16) throw std::runtime_error("LH5 walk: length above 16");
            ++count_[lengths[s]];
        }
        for (int L = 1; L <= 16; ++L) {
            for (size_t s = 0; s < lengths.size(); ++s) {
                if (lengths[s] == L) sorted_.push_back(static_cast<uint16_t>(s));
            }
        }
        uint32_t space = 0;
        for (int L = 1; L <= 16; ++L) space += count_[L] << (16 - L);
        if (!sorted_.empty() && space != 65536) throw std::runtime_error("LH5 walk: incomplete code");
    }
    uint16_t Decode(TBits& bits) const
    {
        // With no nonzero lengths the code is the single-code form: it yields single_ and reads no
        // bits.
        if (sorted_.empty()) return static_cast<uint16_t>(single_);
        int code = 0, first = 0, index = 0;
        for (int L = 1; L <= 16; ++L) {
            code |= static_cast<int>(bits.Bit());
            const int c = count_[L];
            // code-first is the position among the codes of length L. For lengths {1,2,2}, bit 0
            // gives sorted_[0]. Bits 1,0 give code 2 with first 2, so they give sorted_[1].
            if (code - first < c) return sorted_[static_cast<size_t>(index + code - first)];
            index += c;
            first = (first + c) << 1;
            code <<= 1;
        }
        throw std::runtime_error("LH5 walk: no code matches");
    }

private:
    int single_;
    uint32_t count_[17] = {};
    std::vector<uint16_t> sorted_;
};

// Reads a small length table of n entries. A count of 0 is followed by the single value in the
// same nbit width. Each length takes 3 bits, and a 7 grows by one for each following 1 bit, so 111
// 1 1 0 reads 9. After the entry at index special, a 2-bit field skips that many entries, leaving
// them 0.
inline TLh5WalkSmallSection ReadSmall(TBits& bits, int n, int nbit, int special, std::vector<uint8_t>& lengths)
{
    TLh5WalkSmallSection section;
    lengths.assign(static_cast<size_t>(n), 0);
    section.count = static_cast<int>(bits.Bits(nbit));
    if (section.count == 0) {
        section.singleValue = static_cast<int>(bits.Bits(nbit));
        return section;
    }
    if (section.count > n) throw std::runtime_error("LH5 walk: small count above the alphabet");
    int i = 0;
    while (i < section.count) {
        int L = static_cast<int>(bits.Bits(3));
        if (L == 7) {
            while (bits.Bit() == 1) ++L;
        }
        section.lengths.push_back(static_cast<uint8_t>(L));
        lengths[static_cast<size_t>(i++)] = static_cast<uint8_t>(L);
        if (i == special) {
            section.zeroRun = static_cast<int>(bits.Bits(2));
            i += section.zeroRun;
        }
    }
    return section;
}

}  // namespace lh5walk

// Reads blocks until expandedSize bytes are produced. Throws
// std::runtime_error on anything the format does not allow.
inline TLh5Walk WalkLh5Stream(const std::vector<uint8_t>& stream, size_t expandedSize)
{
    using namespace lh5walk;
    TLh5Walk walk;
    TBits bits(stream);
    // The window starts filled with spaces, so a match reaching back before the first byte copies
    // 0x20. r wraps at 8192 through & 0x1FFF.
    std::vector<uint8_t> window(8192, 0x20);
    size_t r = 0;
    // The size is checked only between blocks, so a block that overshoots leaves expanded longer
    // than expandedSize.
    while (walk.expanded.size() < expandedSize) {
        TLh5WalkBlock block;
        block.count = static_cast<uint16_t>(bits.Bits(16));
        std::vector<uint8_t> lengthLengths;
        // The length table has 19 entries with a 5-bit count, and a zero run follows its third
        // entry.
        block.lengthSection = ReadSmall(bits, 19, 5, 3, lengthLengths);
        const TCode lengthCode(lengthLengths, block.lengthSection.singleValue);
        block.symbolLengths.assign(510, 0);
        block.symbolSectionCount = static_cast<int>(bits.Bits(9));
        if (block.symbolSectionCount == 0) {
            block.symbolSingleValue = static_cast<int>(bits.Bits(9));
        } else {
            int i = 0;
            while (i < block.symbolSectionCount) {
                const uint16_t c = lengthCode.Decode(bits);
                int extra = -1;
                int zeros = 0;
                // Symbol 0 is one zero length. Symbol 1 is 3 to 18 zeros from 4 extra bits, so
                // extra 5 gives 8. Symbol 2 is 20 to 531 zeros from 9 bits. Any other symbol c is
                // the length c-2.
                if (c == 0) {
                    zeros = 1;
                } else if (c == 1) {
                    extra = static_cast<int>(bits.Bits(4));
                    zeros = 3 + extra;
                } else if (c == 2) {
                    extra = static_cast<int>(bits.Bits(9));
                    zeros = 20 + extra;
                } else {
                    block.symbolLengths.at(static_cast<size_t>(i)) = static_cast<uint8_t>(c - 2);
                    ++i;
                }
                block.symbolLengthItems.push_back({c, extra});
                i += zeros;
                if (i > 510) throw std::runtime_error("LH5 walk: symbol lengths past 510");
            }
        }
        const TCode symbolCode(block.symbolLengths, block.symbolSingleValue);
        std::vector<uint8_t> positionLengths;
        // The position table has 14 entries and a 4-bit count. A special of -1 never matches, so
        // no zero run is read.
        block.positionSection = ReadSmall(bits, 14, 4, -1, positionLengths);
        const TCode positionCode(positionLengths, block.positionSection.singleValue);
        // A count field of 0 stands for 65536 items.
        const uint32_t count = block.count == 0 ? 65536u : block.count;
        for (uint32_t k = 0; k < count; ++k) {
            const uint16_t symbol = symbolCode.Decode(bits);
            if (symbol >= 510) throw std::runtime_error("LH5 walk: symbol out of range");
            if (symbol < 256) {
                block.items.push_back({symbol, 0});
                window[r] = static_cast<uint8_t>(symbol);
                r = (r + 1) & 0x1FFF;
                walk.expanded.push_back(static_cast<uint8_t>(symbol));
                continue;
            }
            const uint16_t j = positionCode.Decode(bits);
            if (j >= 14) throw std::runtime_error("LH5 walk: position symbol out of range");
            // Position symbols 0 and 1 are the offsets themselves. Symbol j gives 2^(j-1) plus j-1
            // more bits, so j=3 with bits 01 gives offset 5 (distance 6).
            const uint16_t offset = j <= 1 ? j : static_cast<uint16_t>((1u << (j - 1)) + bits.Bits(j - 1));
            block.items.push_back({symbol, offset});
            // The copy goes byte by byte through the window, so a match may overlap the bytes it
            // writes. Offset 0 with symbol 256 repeats the last byte three times.
            size_t from = (r - offset - 1) & 0x1FFF;
            for (int n = symbol - 253; n > 0; --n) {
                const uint8_t b = window[from];
                from = (from + 1) & 0x1FFF;
                window[r] = b;
                r = (r + 1) & 0x1FFF;
                walk.expanded.push_back(b);
            }
        }
        walk.blocks.push_back(std::move(block));
    }
    // bitsUsed marks where the last item ended, and every bit left up to the end of the stream's
    // last byte is checked for zero.
    walk.bitsUsed = bits.At();
    while (bits.At() < stream.size() * 8) {
        if (bits.Bit() != 0) walk.paddingIsZero = false;
    }
    return walk;
}

}  // namespace zki
