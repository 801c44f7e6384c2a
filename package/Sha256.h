// SHA-256 (FIPS 180-4), our own: the hash package managers and the data
// files of large packages are checked against. Bytes go in by Update in
// pieces of any size; Final pads and returns the 32-byte digest. Whole
// 64-byte blocks are compressed straight from the caller's bytes, so a
// file read in large pieces is hashed without a copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Stream.h"

namespace zki {

constexpr size_t kSha256Size = 32;
using TSha256Digest = std::array<uint8_t, kSha256Size>;

// One running hash. Final ends it; after Final the object must not be
// updated again (Reset starts a new hash).
class TSha256 {
public:
    TSha256() { Reset(); }

    void Reset();
    // Adds count bytes at data (count 0: nothing; data may then be null).
    void Update(const void* data, size_t count);
    // The digest of every byte added since the start or Reset.
    TSha256Digest Final();

private:
    void Compress(const uint8_t* block);

    std::array<uint32_t, 8> state_ {};
    std::array<uint8_t, 64> pending_ {};
    size_t pendingSize_ = 0;
    uint64_t totalBytes_ = 0;
};

// The digest of count bytes at data.
TSha256Digest Sha256Of(const void* data, size_t count);

// The digest of stream from its position to its end, read in large pieces.
// Raises what the stream's reads raise.
TSha256Digest Sha256OfStream(TStream& stream);

// The digest of the file at path, read whole. Raises EFOpenError naming it.
TSha256Digest Sha256OfFile(const std::string& path);

// digest as 64 hex digits, lower case or (upper) upper case.
std::string Sha256Hex(const TSha256Digest& digest, bool upper = false);

}  // namespace zki
