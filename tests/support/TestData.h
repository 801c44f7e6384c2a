// Generated test inputs. Each generator draws from std::mt19937, whose
// sequence is fixed by the C++ standard, so the same arguments give the same
// bytes on every run and machine: tests may rely on exact sizes and seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zki {

// size bytes, each the low byte of one generator output: uniform over
// 0..255, hardly any matches.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed);

// Words drawn uniformly from words (one generator output each) and joined
// until size is reached; the last word is cut at size. words must not be
// empty.
std::vector<uint8_t> TextLike(size_t size, uint32_t seed, std::span<const char* const> words);

// TextLike over fourteen words of this project's own vocabulary, lines and
// commas among them: the text the compressors' differential tests share.
std::vector<uint8_t> ArchiveText(size_t size, uint32_t seed);

// The shape of BinaryLike's data. Each step draws one of four pieces (five
// with zero runs): a 4-byte little-endian record counter, one noise byte, a
// fixed 6-byte opcode pattern, [a run of zeros,] or a copy of earlier bytes.
struct TBinaryLikeShape {
    size_t copiesAfter;     // copy steps add nothing until the data is longer than this
    size_t maxDistance;     // a copy starts 1..maxDistance bytes back (never before the start)
    size_t copyLengthSpan;  // a copy is 3..2 + copyLengthSpan bytes long
    size_t zeroRunSpan;     // 0: no zero runs; else runs of 0..zeroRunSpan - 1 zeros
};

// Program-image-like data of exactly size bytes in the given shape.
std::vector<uint8_t> BinaryLike(size_t size, uint32_t seed, const TBinaryLikeShape& shape);

// Bytes from the first alphabet letters from 'a', 'a' three times in four.
std::vector<uint8_t> Skewed(size_t size, uint32_t seed, int alphabet);

// pattern (not empty) repeated to size bytes.
std::vector<uint8_t> Periodic(size_t size, const std::vector<uint8_t>& pattern);

// Runs of one random byte each, 1 to maxRun long, to size bytes; the bytes
// drawn from 0..values - 1 (with few values, runs of a byte recur).
std::vector<uint8_t> Runs(size_t size, uint32_t seed, uint32_t maxRun, uint32_t values = 256);

// A random block of distance bytes repeated copies times, one byte changed
// in every copy, so that matches reach exactly as far back as distance.
std::vector<uint8_t> RepeatedAt(size_t distance, size_t copies, uint32_t seed);

// bytes with value written little-endian at offset at (for patching a
// field of a fixture). REQUIRES: at + 4 <= bytes.size().
std::vector<uint8_t> With32(std::vector<uint8_t> bytes, size_t at, uint32_t value);

}  // namespace zki
