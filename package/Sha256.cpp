// SHA-256 as FIPS 180-4 describes it: 64 rounds over a 16-word block
// expanded to 64 words, eight 32-bit working variables, the message padded
// with 0x80, zeros and its length in bits (big-endian) to a multiple of 64
// bytes. Update hands every whole block of the caller's bytes to Compress
// directly and keeps only a partial block, so hashing costs one pass over
// the data; Compress keeps its message schedule in a 16-word ring.
#include "package/Sha256.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zki {

namespace {

constexpr size_t kBlockSize = 64;
constexpr size_t kLengthSize = 8;                  // the bit count that ends the padding
constexpr int32_t kStreamPieceSize = 1024 * 1024;  // what one read of a stream takes

// The first 32 bits of the fractional parts of the cube roots of the first
// 64 primes.
constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The first 32 bits of the fractional parts of the square roots of the
// first 8 primes.
constexpr std::array<uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

inline uint32_t RotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t ReadBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

void TSha256::Reset()
{
    state_ = kInitialState;
    pendingSize_ = 0;
    totalBytes_ = 0;
}

void TSha256::Compress(const uint8_t* block)
{
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = ReadBigEndian32(block + 4 * i);
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t word;
        if (i < 16) {
            word = w[i];
        } else {
            const uint32_t w15 = w[(i - 15) & 15], w2 = w[(i - 2) & 15];
            const uint32_t s0 = RotateRight(w15, 7) ^ RotateRight(w15, 18) ^ (w15 >> 3);
            const uint32_t s1 = RotateRight(w2, 17) ^ RotateRight(w2, 19) ^ (w2 >> 10);
            word = w[i & 15] = w[i & 15] + s0 + w[(i - 7) & 15] + s1;
        }
        const uint32_t sum1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        const uint32_t choose = (e & f) ^ (~e & g);
        const uint32_t t1 = h + sum1 + choose + kRoundConstants[i] + word;
        const uint32_t sum0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = sum0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

void TSha256::Update(const void* data, size_t count)
{
    if (count == 0) return;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    totalBytes_ += count;
    if (pendingSize_ > 0) {
        const size_t taken = std::min(count, kBlockSize - pendingSize_);
        std::memcpy(pending_.data() + pendingSize_, bytes, taken);
        pendingSize_ += taken;
        bytes += taken;
        count -= taken;
        if (pendingSize_ < kBlockSize) return;
        Compress(pending_.data());
        pendingSize_ = 0;
    }
    for (; count >= kBlockSize; bytes += kBlockSize, count -= kBlockSize) Compress(bytes);
    std::memcpy(pending_.data(), bytes, count);
    pendingSize_ = count;
}

TSha256Digest TSha256::Final()
{
    const uint64_t bitCount = totalBytes_ * 8;
    uint8_t padding[kBlockSize + kLengthSize] = {0x80};
    // 0x80 and zeros up to 8 bytes before a block's end (in the next block
    // when the pending part leaves no room), then the length fills it.
    const size_t end = pendingSize_ < kBlockSize - kLengthSize ? kBlockSize : 2 * kBlockSize;
    const size_t zeros = end - kLengthSize - pendingSize_;
    for (size_t i = 0; i < kLengthSize; ++i) padding[zeros + i] = uint8_t(bitCount >> (56 - 8 * i));
    Update(padding, zeros + kLengthSize);
    TSha256Digest digest;
    for (size_t i = 0; i < 8; ++i) {
        for (size_t j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(state_[i] >> (24 - 8 * j));
    }
    return digest;
}

TSha256Digest Sha256Of(const void* data, size_t count)
{
    TSha256 hash;
    hash.Update(data, count);
    return hash.Final();
}

TSha256Digest Sha256OfStream(TStream& stream)
{
    TSha256 hash;
    std::vector<uint8_t> piece(kStreamPieceSize);
    for (int32_t got; (got = stream.Read(piece.data(), kStreamPieceSize)) > 0;) hash.Update(piece.data(), size_t(got));
    return hash.Final();
}

TSha256Digest Sha256OfFile(const std::string& path)
{
    TFileStream file(path, TFileMode::OpenReadShared);
    return Sha256OfStream(file);
}

std::string Sha256Hex(const TSha256Digest& digest, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(2 * digest.size());
    for (const uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

}  // namespace zki
