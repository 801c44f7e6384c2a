// Two small images for the tests of the publisher's images: the bytes of a
// 3 x 2 PNG (a palette of 1 bit) and of a 3 x 2 BMP (24 bits, bottom up),
// made with imagemagick's convert. Header-only.
#pragma once

#include <string>

namespace zki {

constexpr char kSmallPngHex[] =
    "89504e470d0a1a0a0000000d4948445200000003000000020103000000a7baf4590000000467414d410000b18f0bfc6105000000"
    "206348524d00007a26000080840000fa00000080e8000075300000ea6000003a98000017709cba513c00000006504c5445ff0000"
    "ffffff411d341100000001624b474401ff022dde0000000c4944415408d7636060600000000400012734270a0000";
// 54 bytes of headers, then two rows of 12 bytes (three pixels and padding).
constexpr char kSmallBmpHex[] =
    "424d4e000000000000003600000028000000030000000200000001001800000000001800000000000000000000000000000000"
    "000000ff0000ff0000ff0000000000ff0000ff0000ff0000000000";

// The bytes hex (pairs of hex digits) stands for.
inline std::string BytesOfHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

}  // namespace zki
