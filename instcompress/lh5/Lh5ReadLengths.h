// Readers of an LH5 block head: the block count and the three code-length
// sections, each turned into a decode table (Lh5MakeTable.h). They take
// their bits from the run's byte source through the bit state of the buffer
// set (Lh5BitReader.h) and are called once per block, from the decoder
// (Lh5Decoder.h).
//
// REQUIRES (every reader): buffers allocated for expansion (Lh5AllocBuffers
// with false), and the bit state not held in a TLh5BitRegister meanwhile,
// but for the form that reads through that register.
#pragma once

#include <cstdint>

#include "instcompress/lh5/Lh5BitReader.h"
#include "instcompress/lh5/Lh5Buffers.h"

namespace zki {

class TCodecRun;

// Reads one small-alphabet section: (19, 5, 3) for the length alphabet,
// (14, 4, -1) for the position alphabet, special being the entry after which
// a 2-bit zero run follows (-1: none). Fills the small lengths and the small
// table, or with joined given, joined (2^8 entries) with the joined entries
// of Lh5MakePositionTable (position alphabet) or Lh5MakeJoinedTable. Raises ELZHBadDecodeTable (see Lh5ReadLengths.cpp
// for what it refuses).
void Lh5ReadSmallLengths(TLh5Buffers& buffers, TCodecRun& run, int16_t nn, int16_t nbit, int16_t special,
                         uint16_t* joined = nullptr);

// Reads the symbol-alphabet section with the length alphabet's table; fills
// the symbol lengths and the symbol table, or with joined given, joined
// (2^12 entries) as above. Raises ELZHBadDecodeTable.
// REQUIRES: the length-alphabet section of the same block was read last.
void Lh5ReadSymbolLengths(TLh5Buffers& buffers, TCodecRun& run, uint16_t* joined = nullptr);

// Reads a whole block head: the 16-bit block count into the block counter,
// then the length, symbol and position sections. Raises ELZHBadDecodeTable.
// With symbolEntries and positionEntries given, the symbol and position
// tables are built there with joined entries (Lh5MakeJoinedTable,
// Lh5MakePositionTable) instead of in the buffer set's tables.
void Lh5ReadBlockHead(TLh5Buffers& buffers, TCodecRun& run, uint16_t* symbolEntries = nullptr,
                      uint16_t* positionEntries = nullptr);

// The same, taking the bits through the expander's register instead of the
// buffer set's bit state (it reads the same bytes at the same points), with
// joined tables.
// REQUIRES: reg.count >= 16.
void Lh5ReadBlockHead(TLh5BitRegister& reg, TLh5Buffers& buffers, TCodecRun& run, uint16_t* symbolEntries,
                      uint16_t* positionEntries);

} // namespace zki
