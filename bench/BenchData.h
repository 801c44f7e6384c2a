// Generated inputs shared by the benchmarks: the same bytes on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zki {

// Text-like data: words from a small vocabulary with punctuation and lines.
std::vector<uint8_t> MakeTextLikeData(size_t size);
// Binary-like data: records of small integers, repeated structures and noise,
// in the manner of an executable's sections.
std::vector<uint8_t> MakeBinaryLikeData(size_t size);

}  // namespace zki
