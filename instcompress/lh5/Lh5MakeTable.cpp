// Decode-table builder of the LH5 codec.
//
// Codes are canonical: sorted by length, then by symbol, each the one before
// plus one, shifted by the difference of lengths. Working with codes aligned
// to the top of 16 bits, the codes of length L form one contiguous range
// that starts where the codes of length L - 1 end. Codes of up to tableBits
// bits fill their range of the direct table; longer codes hang below a root
// entry as a tree, one node per further bit.
#include "instcompress/lh5/Lh5MakeTable.h"

#include <algorithm>
#include <cstring>

#include "instcompress/Errors.h"

namespace zki {

namespace {

constexpr uint32_t kCompleteCodeSum = 1u << kLh5MaxCodeLength;  // 2^16

// The entries of the two table forms.
struct TPlainEntries {
    static uint16_t Symbol(uint16_t s, int /*len*/) { return s; }
    static uint16_t Node(uint16_t node) { return node; }
    static uint16_t NodeOf(uint16_t entry) { return entry; }
};

struct TJoinedEntries {
    static uint16_t Symbol(uint16_t s, int len) { return static_cast<uint16_t>(s << kLh5EntryLengthBits | len); }
    static uint16_t Node(uint16_t node) { return static_cast<uint16_t>(kLh5NodeMark | node); }
    static uint16_t NodeOf(uint16_t entry) { return static_cast<uint16_t>(entry & ~kLh5NodeMark); }
};

struct TPositionEntries : TJoinedEntries {
    static uint16_t Symbol(uint16_t j, int len) { return Lh5PositionEntry(j, static_cast<unsigned>(len)); }
};

// n copies of v at p; n is a power of two.
void FillEntries(uint16_t* p, unsigned n, uint16_t v)
{
    if (n >= 8) {
        const uint64_t w = v * 0x0001000100010001ull;
        for (unsigned k = 0; k < n; k += 8) {
            std::memcpy(p + k, &w, 8);
            std::memcpy(p + k + 4, &w, 8);
        }
        return;
    }
    for (unsigned k = 0; k < n; ++k) p[k] = v;
}

template <typename TEntries>
void MakeTable(TLh5DecodeTree& tree, uint16_t nchar, const uint8_t* lengths, int tableBits, uint16_t* table)
{
    uint16_t count[kLh5MaxCodeLength + 1] = {};
    uint16_t weight[kLh5MaxCodeLength + 1] = {};
    uint16_t start[kLh5MaxCodeLength + 2] = {};

    for (unsigned i = 0; i < nchar; ++i) {
        RefuseIf<ELZHBadDecodeTable>(lengths[i] > kLh5MaxCodeLength);
        ++count[lengths[i]];
    }
    // The exact sum, in 32 bits (at most 510 * 2^15): anything but a
    // complete code is refused.
    uint32_t exactSum = 0;
    for (int len = 1; len <= kLh5MaxCodeLength; ++len) {
        weight[len] = static_cast<uint16_t>(1u << (kLh5MaxCodeLength - len));
        exactSum += static_cast<uint32_t>(count[len]) * weight[len];
    }
    RefuseIf<ELZHBadDecodeTable>(exactSum != kCompleteCodeSum);

    uint16_t total = 0;
    for (int len = 1; len <= kLh5MaxCodeLength; ++len) {
        start[len] = total;
        total = static_cast<uint16_t>(total + count[len] * weight[len]);
    }
    start[kLh5MaxCodeLength + 1] = total;  // wraps to 0 for a complete code; never used

    // From here on the short codes count in table entries.
    const unsigned jut = static_cast<unsigned>(kLh5MaxCodeLength - tableBits);
    for (int len = 1; len <= tableBits; ++len) {
        start[len] = static_cast<uint16_t>(start[len] >> jut);
        weight[len] = static_cast<uint16_t>(weight[len] >> jut);
    }

    // Entries past the short codes become tree roots; 0 marks a root not
    // yet made (node numbers start at nchar, above 0).
    const unsigned tableSize = 1u << tableBits;
    const unsigned first = static_cast<unsigned>(start[tableBits + 1] >> jut);
    if (first != 0) std::fill(table + first, table + tableSize, uint16_t {0});

    // The symbols in code order: by length, then by symbol. Within one
    // length the fill below then takes the same number of entries each
    // time.
    uint16_t sorted[kLh5SymbolCount];
    uint16_t place[kLh5MaxCodeLength + 1];
    place[1] = 0;
    for (int len = 1; len < kLh5MaxCodeLength; ++len) place[len + 1] = static_cast<uint16_t>(place[len] + count[len]);
    for (uint16_t s = 0; s < nchar; ++s) {
        const int len = lengths[s];
        if (len != 0) sorted[place[len]++] = s;
    }
    const unsigned used = static_cast<unsigned>(place[kLh5MaxCodeLength]);

    uint16_t* const left = tree.LeftChild.data();
    uint16_t* const right = tree.RightChild.data();
    uint16_t avail = nchar;
    for (unsigned i = 0; i < used; ++i) {
        const uint16_t s = sorted[i];
        const int len = lengths[s];
        const uint16_t next = static_cast<uint16_t>(start[len] + weight[len]);
        if (len <= tableBits) {
            FillEntries(table + start[len], weight[len], TEntries::Symbol(s, len));
        } else {
            // The root in the table, then one node per further bit but the
            // last, whose child is the symbol.
            const uint16_t code = start[len];
            uint16_t& root = table[code >> jut];
            if (root == 0) {
                left[avail] = 0;
                right[avail] = 0;
                root = TEntries::Node(avail++);
            }
            uint16_t node = TEntries::NodeOf(root);
            uint16_t bits = static_cast<uint16_t>(code << tableBits);
            for (int depth = len - tableBits; depth > 1; --depth) {
                uint16_t& slot = (bits & 0x8000u) ? right[node] : left[node];
                if (slot == 0) {
                    left[avail] = 0;
                    right[avail] = 0;
                    slot = avail++;
                }
                node = slot;
                bits = static_cast<uint16_t>(bits << 1);
            }
            ((bits & 0x8000u) ? right[node] : left[node]) = s;
        }
        start[len] = next;
    }
}

}  // namespace

void Lh5MakeTable(TLh5DecodeTree& tree, uint16_t nchar, const uint8_t* lengths, int tableBits, uint16_t* table)
{
    MakeTable<TPlainEntries>(tree, nchar, lengths, tableBits, table);
}

void Lh5MakeJoinedTable(TLh5DecodeTree& tree, uint16_t nchar, const uint8_t* lengths, int tableBits, uint16_t* table)
{
    MakeTable<TJoinedEntries>(tree, nchar, lengths, tableBits, table);
}

void Lh5MakePositionTable(TLh5DecodeTree& tree, uint16_t nchar, const uint8_t* lengths, int tableBits, uint16_t* table)
{
    MakeTable<TPositionEntries>(tree, nchar, lengths, tableBits, table);
}

}  // namespace zki
