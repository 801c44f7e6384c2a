// The headers of the publisher's images: what zki takes at package time and
// the installer reads back, and the files it refuses with the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/PageImage.h"
#include "support/ImageFiles.h"

using namespace zki;

namespace {

// The small sample images from the test support, kept as hex text so that a case can cut or patch
// them before they become bytes.
const std::string kPng = kSmallPngHex;
const std::string kBmp = kSmallBmpHex;

// Converts through BytesOfHex and copies into a vector, so that data() and size() can be handed to
// ReadImageHeader.
std::vector<uint8_t> HexBytes(const std::string& hex)
{
    const std::string bytes = BytesOfHex(hex);
    return {bytes.begin(), bytes.end()};
}

// hex with the byte at offset replaced by value (two hex digits).
std::string Patched(std::string hex, size_t offset, const std::string& value)
{
    // Offsets count bytes but the text holds two digits per byte, hence offset * 2; value replaces
    // as many digits as it has, so "feffffff" at offset 22 overwrites bytes 22 to 25 (characters
    // 44 to 51).
    hex.replace(offset * 2, value.size(), value);
    return hex;
}

TEST(PageImage, ReadsTheSidesOfPngAndBmp)
{
    // The bytes live only inside the lambda; the returned header is checked after they are gone.
    const TImageHeader png = [] {
        const std::vector<uint8_t> bytes = HexBytes(kPng);
        return ReadImageHeader(bytes.data(), bytes.size());
    }();
    EXPECT_EQ(png.Format, TImageFormat::Png);
    EXPECT_EQ(png.Width, 3);
    EXPECT_EQ(png.Height, 2);
    const std::vector<uint8_t> bmpBytes = HexBytes(kBmp);
    const TImageHeader bmp = ReadImageHeader(bmpBytes.data(), bmpBytes.size());
    EXPECT_EQ(bmp.Format, TImageFormat::Bmp);
    EXPECT_EQ(bmp.Width, 3);
    EXPECT_EQ(bmp.Height, 2);
    // Rows from the top down: the height is negative.
    const std::vector<uint8_t> topDown = HexBytes(Patched(kBmp, 22, "feffffff"));
    // The reader reports the height as a positive count even when the stored height says the rows
    // run top down.
    EXPECT_EQ(ReadImageHeader(topDown.data(), topDown.size()).Height, 2);
}

TEST(PageImage, RefusesWhatIsNoImageItCanShow)
{
    // Each case pairs bytes with a fragment of the expected message, so the full message may carry
    // more, such as the sizes it names.
    const struct {
        const char* Name;
        std::string Hex;
        std::string Reason;
    } cases[] = {
        {"empty", "", "not a PNG or BMP image"},
        {"text", "48656c6c6f0a", "not a PNG or BMP image"},
        {"a GIF", "474946383961", "not a PNG or BMP image"},
        {"PNG cut in its header", kPng.substr(0, 40), "the PNG file ends inside its header"},
        {"PNG whose first chunk is not IHDR", Patched(kPng, 12, "49444154"), "does not begin with its IHDR header"},
        {"PNG with a damaged header", Patched(kPng, 17, "09"), "checksum does not match: the file is damaged"},
        {"BMP cut in its header", kBmp.substr(0, 30), "the BMP file ends inside its header"},
        {"BMP cut in its pixels", kBmp.substr(0, kBmp.size() - 8), "the BMP file ends inside its pixels"},
        {"BMP of 0 pixels wide", Patched(kBmp, 18, "00"), "the image has no pixels (0 x 2)"},
        {"BMP of 65536 rows", Patched(kBmp, 22, "00000100"), "65536 pixels; neither side may be longer than 2048"},
        {"BMP of 7 bits a pixel", Patched(kBmp, 28, "07"), "7 bits a pixel, which no BMP has"},
        {"BMP holding a JPEG", Patched(kBmp, 30, "04"), "compressed with method 4"},
        {"BMP of an unknown header", Patched(kBmp, 14, "20"), "an unknown size (32 bytes)"},
        {"BMP whose pixels lie past its end", Patched(kBmp, 10, "ff"), "places the pixels outside the file"},
    };
    // A case passes only by throwing EInvalidImage whose message contains the reason; a normal
    // return is recorded as a failure, and any other exception escapes and fails the whole test.
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = HexBytes(c.Hex);
        try {
            ReadImageHeader(bytes.data(), bytes.size());
            ADD_FAILURE() << c.Name << ": taken";
        } catch (const EInvalidImage& error) {
            EXPECT_NE(error.Message().find(c.Reason), std::string::npos) << c.Name << ": " << error.Message();
        }
    }
}

}  // namespace
