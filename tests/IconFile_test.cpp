// Icon files: every image of a well-formed file is read with its directory
// fields (planes and bit count taken from the image when the entry leaves
// them 0), and a malformed file is refused with a message that names the
// file and the problem. Icon group resources name their RT_ICON numbers.
#include <gtest/gtest.h>

#include <string>

#include "package/IconFile.h"
#include "package/PeResources.h"
#include "platform/ByteOrder.h"
#include "support/IconImages.h"
#include "support/TestData.h"

using namespace zki;

namespace {

using TBytes = std::vector<uint8_t>;

// Takes the file by value and writes a little-endian 16-bit field into the copy. Every case below
// is derived from good while good stays intact, which the final check on good relies on.
TBytes With16(TBytes bytes, size_t at, uint16_t value)
{
    PutLE16(bytes.data() + at, value);
    return bytes;
}

TBytes WithByte(TBytes bytes, size_t at, uint8_t value)
{
    bytes[at] = value;
    return bytes;
}

// Returns the message of an EIconFileError, or an empty string when the file reads. Any other
// exception escapes and fails the test.
std::string RefusalOf(const TBytes& file)
{
    try {
        ReadIconFile(file, "app.ico");
    } catch (const EIconFileError& error) {
        return error.what();
    }
    return "";
}

TEST(IconFile, ReadsEveryImageOfAnyKind)
{
    // 16 px bitmap, 48 px bitmap, 256 px PNG (its entry says 0 x 0).
    const std::vector<TIconFileImage> images = {BitmapIcon(16, 0x10), BitmapIcon(48, 0x48), PngIcon(256)};
    const std::vector<TIconImage> read = ReadIconFile(IconFileOf(images), "app.ico");
    ASSERT_EQ(read.size(), images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].Width, images[i].Width);
        EXPECT_EQ(read[i].Height, images[i].Height);
        // All three images report 1 plane and 32 bits per pixel, bitmaps and the PNG alike.
        EXPECT_EQ(read[i].Planes, 1);
        EXPECT_EQ(read[i].BitCount, 32);
        EXPECT_EQ(read[i].Data, images[i].Data);
    }
    EXPECT_FALSE(read[0].IsPng());
    EXPECT_TRUE(read[2].IsPng());
}

TEST(IconFile, EntriesWithoutPlanesOrBitCountTakeThemFromTheImage)
{
    TIconFileImage bitmap = BitmapIcon(32, 0x77);
    TIconFileImage png = PngIcon(64);
    // With these fields zeroed, the reader must take planes and bit count from the image data
    // itself.
    bitmap.Planes = bitmap.BitCount = 0;
    png.Planes = png.BitCount = 0;
    const std::vector<TIconImage> read = ReadIconFile(IconFileOf({bitmap, png}), "app.ico");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Planes, 1);
    EXPECT_EQ(read[0].BitCount, 32);  // biBitCount
    EXPECT_EQ(read[1].Planes, 1);
    EXPECT_EQ(read[1].BitCount, 32);  // 8 bits x RGBA
}

TEST(IconFile, MalformedFilesAreRefusedNamingTheFileAndTheProblem)
{
    const TBytes good = IconFileOf({BitmapIcon(16, 1), PngIcon(32)});
    // Directory entries are 16 bytes each, starting at offset 6. In each entry, bytes 8 to 11 hold
    // the image size and bytes 12 to 15 its offset.
    const size_t second = IconEntryOffset(1);
    const uint32_t secondAt = GetLE32(good.data() + second + 12);
    const uint32_t secondSize = GetLE32(good.data() + second + 8);
    TBytes cut = good;
    cut.resize(good.size() - 1);
    TBytes bitmapShort = IconFileOf({BitmapIcon(16, 1)});
    // Dropping 4 bytes and lowering the entry's size to the rest of the file past the 22-byte
    // directory (6 header bytes plus one 16-byte entry) keeps the file consistent. Only the
    // missing mask bytes are then wrong: a 16x16 bitmap of 32 bits needs 40 + 1024 + 64 = 1128
    // bytes.
    bitmapShort.resize(bitmapShort.size() - 4);
    bitmapShort = With32(bitmapShort, IconEntryOffset(0) + 8, static_cast<uint32_t>(bitmapShort.size() - 22));
    // A 6-byte header with type 1 at offset 2 and a count of 300 at offset 4, followed by 300
    // zeroed entries.
    TBytes manyImages(6 + 16 * 300, 0);
    manyImages = With16(With16(manyImages, 2, 1), 4, 300);
    // Offset 0 places the bitmap on top of the header and directory.
    const TBytes bmpAt = With32(good, IconEntryOffset(0) + 12, 0);  // bitmap data offset 0
    // 'B' and 'M' read as a little-endian reserved field give 0x4D42, which is 19778. Twenty bytes
    // cannot hold a directory of 2 entries, which ends at 6 + 2 x 16 = 38. For the shared bytes,
    // the second entry takes the first's offset and size, so both claim the 1128 bitmap bytes,
    // 2256 in all. Sizes and offsets near 4 GiB must still be caught as running past the end.
    const struct {
        const char* Name;
        TBytes File;
        std::string Message;
    } cases[] = {
        {"empty file", {}, "(0 bytes) is too short for an icon file's header"},
        {"a cursor file", With16(good, 2, 2), "a cursor file, not an icon file"},
        {"reserved field set", With16(good, 0, 1), "reserved 1, type 1"},
        {"a bitmap file", {'B', 'M', 0, 0, 0, 0, 0, 0}, "reserved 19778, type 0"},
        {"no image", With16(good, 4, 0), "holds no image"},
        {"too many images", manyImages, "holds 300 images, more than the 256"},
        {"directory past the end", TBytes(good.begin(), good.begin() + 20), "directory of 2 images ends at offset 38"},
        {"empty image", With32(good, second + 8, 0), "image 2 of 2 is empty"},
        {"two images sharing bytes",
         With32(With32(good, second + 12, GetLE32(good.data() + 18)), second + 8, GetLE32(good.data() + 14)),
         "images 1 to 2 claim 2256 bytes, more than the 1225 behind the directory"},
        {"image inside the directory", bmpAt, "image 1 of 2 at offset 0 overlaps the directory, which ends at 38"},
        {"image past the end", cut,
         "image 2 of 2 (" + std::to_string(secondSize) + " bytes at offset " + std::to_string(secondAt) +
             ") runs past the file's end at " + std::to_string(cut.size())},
        {"size near 4 GiB", With32(good, second + 8, 0xFFFFFFF0u), "runs past the file's end"},
        {"offset near 4 GiB", With32(good, second + 12, 0xFFFFFFF0u), "runs past the file's end"},
        {"neither PNG nor bitmap", WithByte(good, secondAt, 'G'), "image 2 of 2 is neither a PNG image nor a bitmap"},
        {"PNG larger than its entry", WithByte(WithByte(good, second, 16), second + 1, 16),
         "is a 32x32 PNG image, but its directory entry says 16x16"},
        {"PNG without IHDR", WithByte(good, secondAt + 12, 'X'), "a PNG file without its IHDR header"},
        {"bitmap of another width", WithByte(good, IconEntryOffset(0), 17), "bitmap of width 16 and height 32"},
        {"bitmap of 2 planes", WithByte(good, GetLE32(good.data() + 18) + 12, 2), "bitmap of 2 planes"},
        {"bitmap of 7 bits", WithByte(good, GetLE32(good.data() + 18) + 14, 7), "bitmap of 7 bits per pixel"},
        {"compressed bitmap", WithByte(good, GetLE32(good.data() + 18) + 16, 1), "compressed bitmap (method 1)"},
        {"bitmap without its mask", bitmapShort, "fewer than the 1128 its 16x16 bitmap of 32 bits per pixel"},
        {"bitmap header longer than the image", With32(good, GetLE32(good.data() + 18), 0x10000),
         "neither a PNG image nor a bitmap"},
    };
    // The bitmap cases patch the bitmap's own header at the offset read from entry 0. Bytes 12, 14
    // and 16 there are its planes, bit count and compression. Its height field is twice the
    // icon's, which is why width 16 meets height 32.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string refusal = RefusalOf(c.File);
        // rfind starting at 0 can only match at the very beginning, so this checks that the
        // message opens with the file name.
        EXPECT_EQ(refusal.rfind("app.ico: ", 0), 0u) << refusal;
        EXPECT_NE(refusal.find(c.Message), std::string::npos) << refusal;
    }
    // The unpatched file reads without refusal, so each case fails only because of its patch.
    EXPECT_EQ(RefusalOf(good), "");
}

TEST(IconFile, OversizedFilesAreRefusedBeforeTheirDirectoryIsRead)
{
    TBytes huge = IconFileOf({BitmapIcon(16, 1)});
    // The file is one byte over the limit and padded with zeros.
    huge.resize(kIconFileMaxSize + 1, 0);
    EXPECT_NE(RefusalOf(huge).find("more than the 16777216 an icon file may have"), std::string::npos);
}

TEST(IconFile, GroupsNameTheirIconNumbers)
{
    const std::vector<TIconImage> images = ReadIconFile(IconFileOf({BitmapIcon(16, 1), PngIcon(256)}), "app.ico");
    // Icon numbers are given in image order; 300 needs more than one byte of the 16-bit id.
    const TBytes group = MakeIconGroup(images, {7, 300});
    // The group header: reserved 0, type 1, 2 entries; the second entry: 0 x 0 (256), 1 plane, 32 bits.
    EXPECT_EQ(TBytes(group.begin(), group.begin() + 6), (TBytes {0x00, 0x00, 0x01, 0x00, 0x02, 0x00}));
    // A group entry is 14 bytes, two fewer than a file's directory entry, because a 2-byte icon
    // number takes the place of the 4-byte offset.
    EXPECT_EQ(group.size(), 6u + 2 * 14);
    // The second entry starts at 6 + 14 = 20. Its width and height of 0 stand for 256.
    EXPECT_EQ(TBytes(group.begin() + 20, group.begin() + 28),
              (TBytes {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00}));
    // Bytes 8 to 11 of a group entry carry the image's size.
    EXPECT_EQ(GetLE32(group.data() + 20 + 8), images[1].Data.size());
    EXPECT_EQ(IconGroupIds(group), (std::vector<uint16_t> {7, 300}));

    TBytes cut = group;
    cut.resize(group.size() - 1);
    // A group cut by one byte, or shorter than its 6-byte header, is refused.
    EXPECT_THROW(IconGroupIds(cut), EResourceError);
    EXPECT_THROW(IconGroupIds(TBytes {0, 0, 1}), EResourceError);
}

}  // namespace
