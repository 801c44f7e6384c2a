// Pieces shared by the fuzz harnesses: reading fields off the front of an
// input, a bounded counting sink, and the rule that sorts what ended a run.
//
// A harness returns a short outcome text: "" for a clean run, or the class
// name of the failure it is allowed to meet (for example "EBadChecksum").
// Any other failure is a finding: an invariant the harness checks raises
// TFuzzViolation, an exception of a class outside the allowed list is turned
// into one, and anything else (std::bad_alloc, a sanitizer report) escapes.
// The libFuzzer entry points abort on a finding; the regression test
// reports it as a test failure.
#pragma once

#include <cxxabi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "instcompress/lh5/Lh5Format.h"
#include "instcompress/lzh/LzhFormat.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

namespace zki {

// An invariant did not hold: the run found a fault.
class TFuzzViolation : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

inline void FuzzCheck(bool holds, const std::string& what)
{
    if (!holds) throw TFuzzViolation(what);
}

// The largest count of bytes a harness asks an expander for, so that one
// input cannot keep a run busy for long; larger counts are folded to 14 bits,
// which keeps most runs short.
constexpr int32_t kFuzzMaxCount = 1 << 20;
constexpr uint32_t kFuzzFoldMask = 0x3FFF;
// Bytes a harness lets one run write before it stops it ("capped").
constexpr int64_t kFuzzSinkCap = 2 << 20;
// How far past its count an expander may write: a final match is copied
// whole (LZH matches are at most 60 bytes, LH5 matches at most 256).
constexpr int32_t kLzhOvershoot = LzhMaxMatch - 1;
constexpr int32_t kLh5Overshoot = kLh5MaxMatch - 1;

// The outcome text of a run stopped by the sink's cap.
constexpr const char* kFuzzCapped = "capped";

// Fields taken from the front of an input; a field past the end reads as 0.
class TFuzzInput {
public:
    TFuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t TakeByte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t TakeLE32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(TakeByte()) << (8 * i);
        return v;
    }
    // The bytes not taken yet.
    std::vector<uint8_t> Rest() const
    {
        return pos_ < size_ ? std::vector<uint8_t>(data_ + pos_, data_ + size_) : std::vector<uint8_t>();
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A count for an expander from four input bytes: negative and small values
// up to kFuzzMaxCount as they are, larger values folded to their low 14 bits.
inline int32_t FuzzCount(uint32_t raw)
{
    const int32_t count = static_cast<int32_t>(raw);
    return count > kFuzzMaxCount ? static_cast<int32_t>(raw & kFuzzFoldMask) : count;
}

// Thrown by TFuzzSink when a run writes more than its cap.
struct TFuzzSinkFull {};

// A write-only stream that keeps the bytes written (up to its cap), their
// count and their wrapping sum. A write that would pass the cap raises
// TFuzzSinkFull, so a hostile size claim costs bounded time and memory.
class TFuzzSink final : public TStream {
public:
    explicit TFuzzSink(int64_t cap = kFuzzSinkCap) : cap_(cap) {}

    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override
    {
        if (count <= 0) return 0;
        if (static_cast<int64_t>(bytes_.size()) + count > cap_) throw TFuzzSinkFull {};
        const auto* p = static_cast<const uint8_t*>(buffer);
        for (int32_t i = 0; i < count; ++i) sum_ += p[i];
        bytes_.insert(bytes_.end(), p, p + count);
        return count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(bytes_.size()); }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    int64_t Written() const { return static_cast<int64_t>(bytes_.size()); }
    uint32_t Sum() const { return sum_; }

private:
    int64_t cap_;
    std::vector<uint8_t> bytes_;
    uint32_t sum_ = 0;
};

// Skewed shapes of fuzzed data for the compressor harnesses, chosen by the
// low bits of shape: bit 0 folds every byte into an alphabet of
// 2 + (shape >> 4) letters; bit 1 repeats the data to four times its
// length plus shape bytes.
inline std::vector<uint8_t> FuzzFoldAndRepeat(std::vector<uint8_t> plain, uint8_t shape)
{
    if (shape & 1) {
        const int alphabet = 2 + (shape >> 4);
        for (uint8_t& b : plain) b = static_cast<uint8_t>(b % alphabet);
    }
    if ((shape & 2) && !plain.empty()) {
        const size_t length = plain.size() * 4 + shape;
        for (size_t i = 0; plain.size() < length; ++i) plain.push_back(plain[i]);
    }
    return plain;
}

// The class name of an exception, without namespace decoration.
inline std::string FuzzClassName(const std::exception& e)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                std::free);
    std::string text = status == 0 && name ? std::string(name.get()) : std::string(typeid(e).name());
    const size_t last = text.rfind("::");
    return last == std::string::npos ? text : text.substr(last + 2);
}

// e's class name when it is one of allowed; otherwise a violation.
inline std::string FuzzAllowed(const Exception& e, std::initializer_list<const char*> allowed)
{
    const std::string name = FuzzClassName(e);
    for (const char* a : allowed) {
        if (name == a) return name;
    }
    throw TFuzzViolation("unexpected " + name + ": " + e.Message());
}

// Runs one harness for libFuzzer: a finding prints what it is and aborts.
template <typename Harness>
int RunFuzzInput(Harness harness, const uint8_t* data, size_t size)
{
    try {
        harness(data, size);
    } catch (const TFuzzViolation& v) {
        std::fprintf(stderr, "fuzz violation: %s\n", v.what());
        std::abort();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz: uncaught %s: %s\n", FuzzClassName(e).c_str(), e.what());
        std::abort();
    }
    return 0;
}

}  // namespace zki
