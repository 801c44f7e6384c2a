// The LH5 compressor's levels, 1 to 9, and what each one searches.
//
// Level 6 is the trie compressor (Lh5Compress.h): the longest match at every
// position and a one-step lazy choice. Levels 1 to 5 trade ratio for speed
// with hash chains searched to a fixed depth (Lh5FastParse.h): greedy at 1
// to 3, one lazy step at 4 and 5. Levels 7 to 9 choose the cheapest parse
// of each block by bit prices and the block boundaries by cost
// (Lh5OptimalParse.h). Every level writes a stream any LH5 decoder reads.
#pragma once

#include <cstdint>

namespace zki {

constexpr int kLh5MinLevel = 1;
constexpr int kLh5DefaultLevel = 6;
constexpr int kLh5MaxLevel = 9;

enum class TLh5Parse : uint8_t {
    Greedy,   // the longest match found, at once
    Lazy,     // a match is coded only when the next position's is not longer
    Trie,     // the default compressor
    Optimal,  // the cheapest parse by bit prices
};

struct TLh5LevelParams {
    TLh5Parse Parse;
    uint16_t ChainDepth;    // earlier positions tried per position (hash-chain levels)
    uint16_t NiceLength;    // a match this long ends the search at once
    uint8_t Starts;         // optimal parse: prices the passes start from (1 to 3)
    uint8_t Passes;         // optimal parse: parses of a chunk from each start, the later ones priced by the earlier
    uint8_t ReparseRounds;  // optimal parse: times each block is parsed again with its own prices
};

// Indexed by level; entry 0 is unused.
constexpr TLh5LevelParams kLh5Levels[kLh5MaxLevel + 1] = {
    {TLh5Parse::Greedy, 0, 0, 0, 0, 0},      {TLh5Parse::Greedy, 1, 16, 0, 0, 0},
    {TLh5Parse::Greedy, 4, 32, 0, 0, 0},     {TLh5Parse::Greedy, 12, 64, 0, 0, 0},
    {TLh5Parse::Lazy, 24, 128, 0, 0, 0},     {TLh5Parse::Lazy, 64, 256, 0, 0, 0},
    {TLh5Parse::Trie, 0, 256, 0, 0, 0},      {TLh5Parse::Optimal, 32, 128, 1, 2, 0},
    {TLh5Parse::Optimal, 128, 256, 1, 2, 0}, {TLh5Parse::Optimal, 512, 256, 3, 4, 8},
};

}  // namespace zki
