// Readers of an LH5 block head: the block count and the three code-length
// sections, each turned into a decode table (Lh5MakeTable.h). They take
// their bits from the run's byte source, a byte at a time through a
// TLh5BitState (Lh5BitReader.h) or through the expander's register, and are
// called once per block, from the decoders (Lh5Decoder.h and the reference
// expander).
#pragma once

#include <cstdint>
#include <vector>

#include "instcompress/lh5/Lh5BitReader.h"
#include "instcompress/lh5/Lh5Format.h"
#include "instcompress/lh5/Lh5MakeTable.h"

namespace zki {

class TCodecRun;

// What the readers fill and a decoder reads besides its symbol and position
// tables: the block count, the code lengths, the length alphabet's table
// (and the position alphabet's plain one, which comes after it is used) and
// the trees below all tables. Zeros at construction.
struct TLh5DecodeTables {
    uint16_t BlockCounter = 0;  // the block head's symbol count; 0 stands for 65536
    TLh5DecodeTree Tree;
    std::vector<uint8_t> SymbolLengths = std::vector<uint8_t>(kLh5SymbolCount);
    uint8_t SmallLengths[kLh5SmallLengthEntries] = {};
    std::vector<uint16_t> SmallTable = std::vector<uint16_t>(1u << kLh5SmallTableBits);
};

// Reads one small-alphabet section: (19, 5, 3) for the length alphabet,
// (14, 4, -1) for the position alphabet, special being the entry after which
// a 2-bit zero run follows (-1: none). Fills the small lengths and the small
// table, or with joined given, joined (2^8 entries) with the joined entries
// of Lh5MakePositionTable (position alphabet) or Lh5MakeJoinedTable. Raises
// ELZHBadDecodeTable (see Lh5ReadLengths.cpp for what it refuses).
void Lh5ReadSmallLengths(TLh5DecodeTables& tables, TLh5BitState& bits, TCodecRun& run, int16_t nn, int16_t nbit,
                         int16_t special, uint16_t* joined = nullptr);

// Reads the symbol-alphabet section with the length alphabet's table; fills
// the symbol lengths and symbolTable (2^12 entries). Raises
// ELZHBadDecodeTable.
// REQUIRES: the length-alphabet section of the same block was read last.
void Lh5ReadSymbolLengths(TLh5DecodeTables& tables, TLh5BitState& bits, TCodecRun& run, uint16_t* symbolTable);

// Reads a whole block head: the 16-bit block count into the block counter,
// then the length, symbol and position sections, the symbol table into
// symbolTable (2^12 entries) and the position table into the small table.
// Raises ELZHBadDecodeTable.
void Lh5ReadBlockHead(TLh5DecodeTables& tables, TLh5BitState& bits, TCodecRun& run, uint16_t* symbolTable);

// The same, taking the bits through the expander's register (it reads the
// same bytes at the same points), with the symbol and position tables built
// with joined entries (Lh5MakeJoinedTable, Lh5MakePositionTable) into
// symbolEntries (2^12 entries) and positionEntries (2^8 entries).
// REQUIRES: reg.Count >= 16.
void Lh5ReadBlockHead(TLh5BitRegister& reg, TLh5DecodeTables& tables, TCodecRun& run, uint16_t* symbolEntries,
                      uint16_t* positionEntries);

}  // namespace zki
