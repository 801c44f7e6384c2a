// LZH streams written by hand for tests: see LzhStreamBuilder.h.
#include "support/LzhStreamBuilder.h"

namespace zki {

TLzhStreamBuilder::TLzhStreamBuilder() = default;

TLzhStreamBuilder& TLzhStreamBuilder::Literal(uint8_t b) { return Symbol(b); }

TLzhStreamBuilder& TLzhStreamBuilder::Literals(const std::vector<uint8_t>& bytes)
{
    for (uint8_t b : bytes) Literal(b);
    return *this;
}

TLzhStreamBuilder& TLzhStreamBuilder::Match(int length, const std::string& positionCode)
{
    Symbol(length + kLzhMatchBias);
    bits_ += positionCode;
    return *this;
}

std::vector<uint8_t> TLzhStreamBuilder::Stream() const
{
    std::vector<uint8_t> out((bits_.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits_.size(); ++i) {
        if (bits_[i] == '1') out[i / 8] = static_cast<uint8_t>(out[i / 8] | (0x80 >> (i % 8)));
    }
    return out;
}

TLzhStreamBuilder& TLzhStreamBuilder::Symbol(int s)
{
    // The code is the path from the root to the symbol's leaf.
    std::string code;
    for (int n = model_.NodeParent[LzhNodeCount + s]; n != LzhRootNode; n = model_.NodeParent[n]) {
        code.insert(code.begin(), (n & 1) ? '1' : '0');
    }
    bits_ += code;
    LzhUpdateFrequencyTree(model_, static_cast<uint16_t>(s));
    return *this;
}

}  // namespace zki
