// LZH streams written by hand for tests: symbol codes come from an adaptive
// model of the builder's own, updated after each symbol as the codec's is,
// so any sequence of literals and matches (even one the compressor would
// never choose) can be put into a stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "instcompress/lzh/LzhModel.h"

namespace zki {

class TLzhStreamBuilder {
public:
    TLzhStreamBuilder();

    TLzhStreamBuilder& Literal(uint8_t b);
    TLzhStreamBuilder& Literals(const std::vector<uint8_t>& bytes);
    // A match of length 3..60; positionCode is the position code's bits as
    // '0' and '1' characters, written as they stand.
    TLzhStreamBuilder& Match(int length, const std::string& positionCode);

    // The bits so far, most significant bit first, the last byte padded
    // with zero bits.
    std::vector<uint8_t> Stream() const;

private:
    TLzhStreamBuilder& Symbol(int s);

    TLzhFrequencyTree model_;
    std::string bits_;
};

}  // namespace zki
