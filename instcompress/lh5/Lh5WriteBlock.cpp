// LH5 block writer and bit writer.
//
// Items are gathered in the block buffer and counted as they come; a block
// is coded only when it is complete, so each item then costs a table lookup
// and one or two calls of the bit writer. The bit writer keeps at most 7
// bits pending and hands the byte sink a byte at a time as each byte fills.
#include "instcompress/lh5/Lh5WriteBlock.h"

#include <algorithm>
#include <bit>

#include "instcompress/CodecEngine.h"
#include "instcompress/lh5/Lh5BuildCode.h"
#include "instcompress/lh5/Lh5LengthItems.h"

namespace zki {

namespace {

constexpr uint16_t kFlagFirstItem = 0x80;        // flag bit of a group's first item
constexpr uint16_t kSmallLengthEscape = 0xFFFE;  // its low L - 3 bits: L - 7 one-bits, then a zero-bit

}  // namespace

// Resets the block state before the first item. A zero flag mask makes the first Lh5BufferItem
// open a new group with its own flag byte.
void TLh5BlockWriter::Lh5StartBlocks()
{
    std::fill_n(symbolFrequency_.begin(), kLh5SymbolCount, uint16_t {0});
    std::fill_n(positionFrequency_, kLh5PositionCount, uint16_t {0});
    blockBuffer_[0] = 0;
    fillIndex_ = 0;
    flagMask_ = 0;
    flagByteIndex_ = 0;
}

// Writes the top n bits of x after the bits already pending. Each round of the loop fills the
// pending byte from the top of x and hands it over. Example: with 3 bits free and n = 5, one byte
// goes out, made of the 5 pending bits and x's top 3. The next 2 bits of x stay pending, with 6
// bits free.
void TLh5BlockWriter::Lh5WriteCode(uint8_t n, uint16_t x)
{
    unsigned c = freeBits_;
    unsigned pending = pendingByte_;
    while (n >= c) {
        n = static_cast<uint8_t>(n - c);
        pending += x >> (16 - c);
        x = static_cast<uint16_t>(x << c);
        pendingByte_ = 0;
        freeBits_ = 8;
        run_.PutSinkByte(static_cast<uint8_t>(pending));
        pending = 0;
        c = 8;
    }
    // The bits of x below its top n are added to the pending byte as well, so they must be zero.
    pending += x >> (16 - c);
    pendingByte_ = static_cast<uint8_t>(pending);
    freeBits_ = static_cast<uint8_t>(c - n);
}

// Stores one item. A literal is stored as its byte. A match is stored as the low byte of c,
// followed by its position in two bytes, high byte first.
void TLh5BlockWriter::Lh5BufferItem(uint16_t c, uint16_t p)
{
    uint8_t* const buffer = blockBuffer_.data();
    flagMask_ >>= 1;
    // Every eighth item opens a group with a fresh flag byte. A full block is written only here,
    // so a block always ends on a group boundary, and fillIndex_ may pass blockLimit_ within a
    // group.
    if (flagMask_ == 0) {
        flagMask_ = kFlagFirstItem;
        if (fillIndex_ >= blockLimit_) {
            Lh5WriteBlock();
            fillIndex_ = 0;
        }
        flagByteIndex_ = fillIndex_++;
        buffer[flagByteIndex_] = 0;
    }
    buffer[fillIndex_++] = static_cast<uint8_t>(c);
    ++symbolFrequency_[c];
    // The flag bit marks a match. It tells Lh5WriteBlock to read the two position bytes and to add
    // kLh5LiteralCount back to the stored byte.
    if (c >= kLh5LiteralCount) {
        buffer[flagByteIndex_] = static_cast<uint8_t>(buffer[flagByteIndex_] | flagMask_);
        buffer[fillIndex_] = static_cast<uint8_t>(p >> 8);
        buffer[fillIndex_ + 1] = static_cast<uint8_t>(p);
        fillIndex_ = static_cast<uint16_t>(fillIndex_ + 2);
        ++positionFrequency_[Lh5PositionSymbol(p)];
    }
}

// Emits the block head and then every buffered item. smallLengths_ and smallCodes_ first hold the
// length alphabet's code, used while writing the symbol lengths. They are then overwritten by the
// position code used for the items, so this order must stay.
void TLh5BlockWriter::Lh5WriteBlock()
{
    uint16_t root = Lh5BuildCode(kLh5SymbolCount, symbolFrequency_.data(), symbolLengths_.data(), symbolCodes_.data(),
                                 leftChild_.data(), rightChild_.data());
    // The root's frequency is the number of items buffered, and the item loop below replays
    // exactly that many.
    const uint16_t size = symbolFrequency_[root];
    Lh5WriteBits(kLh5BlockCountBits, size);
    // A root below the alphabet size means a single used symbol, which is sent in the single-code
    // form: a count of 0, then the symbol.
    if (root >= kLh5SymbolCount) {
        Lh5CountLengthFrequencies();
        root = Lh5BuildCode(kLh5LengthCount, lengthFrequency_, smallLengths_, smallCodes_, leftChild_.data(),
                            rightChild_.data());
        if (root >= kLh5LengthCount) {
            Lh5WriteSmallLengths(kLh5LengthCount, kLh5LengthCountBits, kLh5LengthZeroRunAfter);
        } else {
            Lh5WriteBits(kLh5LengthCountBits, 0);
            Lh5WriteBits(kLh5LengthCountBits, root);
        }
        Lh5WriteSymbolLengths();
    } else {
        // One distinct symbol: both sections in the single-code form.
        Lh5WriteBits(kLh5LengthCountBits, 0);
        Lh5WriteBits(kLh5LengthCountBits, 0);
        Lh5WriteBits(kLh5SymbolCountBits, 0);
        Lh5WriteBits(kLh5SymbolCountBits, root);
    }
    root = Lh5BuildCode(kLh5PositionCount, positionFrequency_, smallLengths_, smallCodes_, leftChild_.data(),
                        rightChild_.data());
    if (root >= kLh5PositionCount) {
        Lh5WriteSmallLengths(kLh5PositionCount, kLh5PositionCountBits, kLh5NoZeroRun);
    } else {
        Lh5WriteBits(kLh5PositionCountBits, 0);
        Lh5WriteBits(kLh5PositionCountBits, root);
    }

    const uint8_t* buffer = blockBuffer_.data();
    unsigned flags = 0;
    // Walks the groups as Lh5BufferItem laid them out: a flag byte before every kLh5ItemsPerGroup
    // items, with its top bit tested after one left shift per item.
    for (uint32_t item = 0; item < size; ++item) {
        if (item % kLh5ItemsPerGroup == 0) {
            flags = *buffer++;
        } else {
            flags = (flags << 1) & 0xFF;
        }
        if (flags & kFlagFirstItem) {
            Lh5EncodeSymbol(static_cast<uint16_t>(*buffer++ + kLh5LiteralCount));
            const uint16_t p = static_cast<uint16_t>((buffer[0] << 8) | buffer[1]);
            buffer += 2;
            Lh5EncodePosition(p);
        } else {
            Lh5EncodeSymbol(*buffer++);
        }
    }

    // Cleared for the next block; fillIndex_ is reset by Lh5BufferItem, which called this.
    std::fill_n(symbolFrequency_.begin(), kLh5SymbolCount, uint16_t {0});
    std::fill_n(positionFrequency_, kLh5PositionCount, uint16_t {0});
}

// Trailing zero lengths are not sent, because the reader fills every entry past the count with
// zeros.
uint16_t TLh5BlockWriter::SymbolLengthsSent() const
{
    uint16_t n = kLh5SymbolCount;
    while (n > 0 && symbolLengths_[n - 1] == 0) --n;
    return n;
}

// Counts the length items for the same trimmed count that Lh5WriteSymbolLengths sends, so the
// length code covers exactly the items written.
void TLh5BlockWriter::Lh5CountLengthFrequencies()
{
    std::fill_n(lengthFrequency_, kLh5LengthCount, uint16_t {0});
    ForEachLengthItem(symbolLengths_.data(), SymbolLengthsSent(),
                      [this](uint16_t symbol, int, uint16_t) { ++lengthFrequency_[symbol]; });
}

void TLh5BlockWriter::Lh5WriteSymbolLengths()
{
    const uint16_t n = SymbolLengthsSent();
    Lh5WriteBits(kLh5SymbolCountBits, n);
    ForEachLengthItem(symbolLengths_.data(), n, [this](uint16_t symbol, int extraBits, uint16_t extra) {
        Lh5WriteLengthSymbol(symbol);
        if (extraBits != 0) Lh5WriteBits(static_cast<uint8_t>(extraBits), extra);
    });
}

void TLh5BlockWriter::Lh5WriteSmallLengths(int16_t n, int16_t nbit, int16_t special)
{
    const uint8_t* lengths = smallLengths_;
    while (n > 0 && lengths[n - 1] == 0) --n;
    Lh5WriteBits(static_cast<uint8_t>(nbit), static_cast<uint16_t>(n));
    int16_t i = 0;
    while (i < n) {
        const uint8_t L = lengths[i++];
        if (L <= kLh5LongestShortLength) {
            Lh5WriteBits(kLh5ShortLengthBits, L);
        } else {
            // Example: L = 9 writes the six bits 111110. The reader takes these as the escape 111
            // plus two one-bits, so 7 + 2 = 9.
            Lh5WriteBits(static_cast<uint8_t>(L - 3), kSmallLengthEscape);
        }
        // Only the length alphabet passes a special entry. The zero run after it is capped at
        // kLh5ZeroRunLimit and may count zero entries past the trimmed n.
        if (i == special) {
            while (i < kLh5ZeroRunLimit && lengths[i] == 0) ++i;
            Lh5WriteBits(kLh5ZeroRunBits, static_cast<uint16_t>(i - kLh5LengthZeroRunAfter));
        }
    }
}

void TLh5BlockWriter::Lh5EncodePosition(uint16_t p)
{
    const uint16_t j = Lh5PositionSymbol(p);
    Lh5WriteCode(smallLengths_[j], smallCodes_[j]);
    // Symbols 0 and 1 are sent with no extra bits; any other symbol j is followed by the low j - 1
    // bits of p.
    if (j > 1) Lh5WriteBits(static_cast<uint8_t>(j - 1), p);
}

}  // namespace zki
