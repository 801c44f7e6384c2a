// Version information: version texts read as four 16-bit parts, the
// resource written with its fixed part, one string table 040904B0 and the
// matching translation, read back (from that table, or the first one), and
// malformed resources refused with a message saying what is wrong.
#include <gtest/gtest.h>

#include <string>

#include "package/VersionInfo.h"
#include "platform/ByteOrder.h"

using namespace zki;

namespace {

using TBytes = std::vector<uint8_t>;

// Returns the message ParseVersionNumber throws for text, or an empty string when it throws
// nothing. No expected message below is empty, so a text that is wrongly accepted fails the
// caller's search.
std::string VersionRefusal(const std::string& text)
{
    try {
        ParseVersionNumber(text);
    } catch (const EVersionInfoError& error) {
        return error.what();
    }
    return "";
}

// Missing parts read as zero and leading zeros are dropped, so "007.10" becomes 7.10.0.0. A part
// may go up to 65535, the most 16 bits hold.
TEST(VersionInfo, VersionTextsReadAsFourParts)
{
    const struct {
        const char* Text;
        TVersionNumber Version;
    } cases[] = {
        {"1", {1, 0, 0, 0}},
        {"1.2", {1, 2, 0, 0}},
        {"1.2.3", {1, 2, 3, 0}},
        {"1.2.3.4", {1, 2, 3, 4}},
        {"0.0", {0, 0, 0, 0}},
        {"007.10", {7, 10, 0, 0}},
        {"65535.65535.65535.65535", {65535, 65535, 65535, 65535}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ParseVersionNumber(c.Text), c.Version);
    }
    // A zero part between others is written out, so each number keeps its position among the four.
    EXPECT_EQ(VersionNumberText({1, 2, 0, 65535}), "1.2.0.65535");
}

// Only a fragment of each refusal is searched for, the part that says what is wrong. Parts are
// counted from 1, so a leading dot gives an empty part 1 and a trailing dot after "1" gives an
// empty part 2.
TEST(VersionInfo, BadVersionTextsAreRefusedSayingWhy)
{
    const struct {
        const char* Text;
        const char* Message;
    } cases[] = {
        {"", "The version text is empty"},
        {"1.2.3.4.5", "\"1.2.3.4.5\" has more than 4 parts"},
        {"1..2", "has an empty part 2"},
        {".1", "has an empty part 1"},
        {"1.", "has an empty part 2"},
        {"1.65536", "has part 2 above 65535"},
        {"99999999999", "has part 1 above 65535"},
        {"1.2a", "holds 'a', neither a digit nor a dot"},
        {"v1", "holds 'v'"},
        {"-1", "holds '-'"},
        {"1 .2", "holds ' '"},
        {"000000000000000000000001", "(24 characters) is longer than 65535.65535.65535.65535"},
    };
    // The last case holds the value 1, yet its 24 characters are more than the 23 of
    // "65535.65535.65535.65535", so its length alone gets it refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_NE(VersionRefusal(c.Text).find(c.Message), std::string::npos) << VersionRefusal(c.Text);
    }
}

// The sample sets one version for file and product through SetVersion and gives a file date with
// four distinct bytes, so a swapped or misplaced word would show. It also has a product name with
// non-ASCII characters and a surrogate pair, and an empty Comments string.
TVersionInfo SampleInfo()
{
    TVersionInfo info;
    info.SetVersion({1, 2, 3, 4});
    info.Fixed.FileDateLS = 0xA1B2C3D4u;
    info.SetString(u"ProductName", u"Zo\u00eb \u65e5\u672c \U0001F600");  // a pair of surrogates too
    info.SetString(u"CompanyName", u"Example Ltd");
    info.SetString(u"Comments", u"");
    return info;
}

TEST(VersionInfo, WrittenResourceReadsBack)
{
    const TVersionInfo info = SampleInfo();
    const TBytes resource = WriteVersionInfo(info);
    const TVersionInfo read = ReadVersionInfo(resource);
    EXPECT_EQ(read.Fixed.FileVersionMS, 0x00010002u);
    EXPECT_EQ(read.Fixed.FileVersionLS, 0x00030004u);
    EXPECT_EQ(read.Fixed.ProductVersionMS, 0x00010002u);
    EXPECT_EQ(read.Fixed.ProductVersionLS, 0x00030004u);
    EXPECT_EQ(read.Fixed.FileDateLS, 0xA1B2C3D4u);
    EXPECT_EQ(read.Fixed.FileOS, info.Fixed.FileOS);
    EXPECT_EQ(read.Strings, info.Strings);
    EXPECT_EQ(read.String(u"CompanyName"), u"Example Ltd");
    EXPECT_EQ(read.String(u"NotThere"), u"");
}

TEST(VersionInfo, WrittenResourceHasTheFormatsLayout)
{
    const TBytes resource = WriteVersionInfo(SampleInfo());
    // Root: wLength (the whole resource), wValueLength 52, binary, "VS_VERSION_INFO" and its NUL
    // (32 bytes from offset 6), two bytes of padding, then the fixed part's signature at 40.
    EXPECT_EQ(GetLE16(resource.data()), resource.size());
    // wValueLength holds the 52 bytes of the fixed part, and type 0 marks a binary value.
    EXPECT_EQ(GetLE16(resource.data() + 2), 52);
    EXPECT_EQ(GetLE16(resource.data() + 4), 0);
    // The fixed part runs from 40 to 40 + 52 = 92, which is where the first child block begins.
    EXPECT_EQ(GetLE32(resource.data() + 40), 0xFEEF04BDu);
    EXPECT_EQ(GetLE32(resource.data() + 44), 0x00010000u);  // structure version 1.0
    // The StringFileInfo block right behind the fixed part, at 92, a text block.
    EXPECT_EQ(GetLE16(resource.data() + 94), 0);
    EXPECT_EQ(GetLE16(resource.data() + 96), 1);
    // StringFileInfo has no value of its own, hence wValueLength 0. Its key follows the 6-byte
    // header at 98, one little-endian UTF-16 unit every 2 bytes.
    const std::u16string key = u"StringFileInfo";
    for (size_t i = 0; i < key.size(); ++i) EXPECT_EQ(GetLE16(resource.data() + 98 + 2 * i), key[i]);
    // The resource ends with the translation: language 0409, code page 04B0.
    EXPECT_EQ(TBytes(resource.end() - 4, resource.end()), (TBytes {0x09, 0x04, 0xB0, 0x04}));
    // Every block starts on a 4-byte boundary: the string table's key "040904B0" at 6 bytes past one.
    const std::u16string table = u"040904B0";
    // Builds the table key as little-endian UTF-16, each ASCII character followed by a zero byte,
    // so the raw resource can be searched for it.
    const TBytes tableKey = [&] {
        TBytes bytes;
        for (char16_t c : table) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), 0});
        return bytes;
    }();
    const auto found = std::search(resource.begin(), resource.end(), tableKey.begin(), tableKey.end());
    ASSERT_NE(found, resource.end());
    // Block headers are 6 bytes long and blocks start on 4-byte boundaries, so the key's offset
    // minus 6 must be a multiple of 4.
    EXPECT_EQ((found - resource.begin() - 6) % 4, 0);
}

// A block of a version resource as its format lays it out, for resources
// the writer would not make.
TBytes Block(const std::u16string& key, uint16_t type, const TBytes& value, uint16_t valueLength,
             const std::vector<TBytes>& children)
{
    // Six zero bytes hold the places of wLength, wValueLength and type until the block's size is
    // known.
    TBytes out(6, 0);
    // The key is written as little-endian UTF-16, low byte first, and ends with a zero unit.
    for (char16_t c : key) out.insert(out.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
    out.insert(out.end(), {0, 0});
    // Rounds the size up to a multiple of 4 so the value starts aligned. For "VarFileInfo", 6
    // header bytes plus 24 for the key and its NUL make 30, rounded up to 32.
    out.resize((out.size() + 3) / 4 * 4, 0);
    out.insert(out.end(), value.begin(), value.end());
    for (const TBytes& child : children) {
        // Each child starts aligned the same way. Nothing is padded after the last child, so
        // wLength ends at that child's final byte.
        out.resize((out.size() + 3) / 4 * 4, 0);
        out.insert(out.end(), child.begin(), child.end());
    }
    // wLength is the total size, known only now. valueLength is stored exactly as passed, not
    // taken from value, so a test can make it disagree with the bytes that follow.
    PutLE16(out.data(), static_cast<uint16_t>(out.size()));
    PutLE16(out.data() + 2, valueLength);
    PutLE16(out.data() + 4, type);
    return out;
}

// A text value: little-endian UTF-16 units followed by a zero unit.
TBytes Text(const std::u16string& text)
{
    TBytes out;
    for (char16_t c : text) out.insert(out.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
    out.insert(out.end(), {0, 0});
    return out;
}

TBytes StringBlock(const std::u16string& key, const std::u16string& value)
{
    // Type 1 marks text, and valueLength counts UTF-16 units including the NUL rather than bytes,
    // so "Paket" gives 6.
    return Block(key, 1, Text(value), static_cast<uint16_t>(value.size() + 1), {});
}

// 52 zero bytes with the signature and, at offset 8, FileVersionMS 0x00050006. A test can then see
// whether a reader took the version from this fixed part.
TBytes Fixed()
{
    TBytes fixed(52, 0);
    PutLE32(fixed.data(), 0xFEEF04BDu);
    PutLE32(fixed.data() + 8, 0x00050006u);
    return fixed;
}

// The root holds VarFileInfo before StringFileInfo, so the reader has to find the string tables by
// key and not by position. With a 52-byte fixed part, VarFileInfo starts at 92.
TBytes Resource(const std::vector<TBytes>& tables, const TBytes& fixed = Fixed())
{
    return Block(u"VS_VERSION_INFO", 0, fixed, static_cast<uint16_t>(fixed.size()),
                 {Block(u"VarFileInfo", 1, {}, 0, {}), Block(u"StringFileInfo", 1, {}, 0, tables)});
}

// The English table's key is in lowercase here and is still taken over the German table before it.
// Without it the first table, the German one, is taken, even though the French one follows.
TEST(VersionInfo, ReaderTakesThe040904B0TableElseTheFirst)
{
    const TBytes german = Block(u"040704B0", 1, {}, 0, {StringBlock(u"ProductName", u"Paket")});
    const TBytes english = Block(u"040904b0", 1, {}, 0, {StringBlock(u"ProductName", u"Package")});
    const TBytes french = Block(u"040C04B0", 1, {}, 0, {StringBlock(u"ProductName", u"Paquet")});
    EXPECT_EQ(ReadVersionInfo(Resource({german, english, french})).String(u"ProductName"), u"Package");
    EXPECT_EQ(ReadVersionInfo(Resource({german, french})).String(u"ProductName"), u"Paket");
    const TVersionInfo read = ReadVersionInfo(Resource({german}));
    // The crafted fixed part is read even when the string table falls back to the first one.
    EXPECT_EQ(read.Fixed.FileVersionMS, 0x00050006u);
    // A resource without a fixed part keeps the defaults.
    const TBytes bare = Block(u"VS_VERSION_INFO", 0, {}, 0, {Block(u"StringFileInfo", 1, {}, 0, {english})});
    // With no fixed part, every field keeps the value of a default-constructed TFixedFileInfo.
    EXPECT_EQ(ReadVersionInfo(bare).Fixed.FileType, TFixedFileInfo {}.FileType);
    EXPECT_EQ(ReadVersionInfo(bare).String(u"ProductName"), u"Package");
}

TEST(VersionInfo, MalformedResourcesAreRefusedSayingWhy)
{
    // The good resource passes at the end, so each refusal below comes from the one change made in
    // that case.
    const TBytes good = Resource({Block(u"040904B0", 1, {}, 0, {StringBlock(u"ProductName", u"Package")})});
    // Takes the bytes by value and returns a patched copy, leaving good unchanged for later cases.
    auto with16 = [](TBytes bytes, size_t at, uint16_t value) {
        PutLE16(bytes.data() + at, value);
        return bytes;
    };
    TBytes badSignature = Fixed();
    badSignature[0] = 0;
    // wValueLength says 20, matching the 20 bytes present, so the refusal comes from the fixed
    // part being shorter than 52 bytes.
    const TBytes shortFixed = Block(u"VS_VERSION_INFO", 0, TBytes(20, 0), 20, {});
    // wLength 10 covers the 6-byte header and two key units, with no zero unit before the block
    // ends.
    const TBytes noNul = {10, 0, 0, 0, 0, 0, 'V', 0, 'S', 0};
    const TBytes longChild = [&] {
        TBytes resource = Resource({});
        // The VarFileInfo child (right behind the fixed part at 92) claims more than its parent holds.
        PutLE16(resource.data() + 92, static_cast<uint16_t>(resource.size()));
        return resource;
    }();
    // Lengths 3 and 5 are below the 6-byte header. The empty resource has no room for a header at
    // offset 0. In "fixed part past the block" the block ends at 40 + 20 = 60, while a 52-byte
    // value starting at 40 would end at 92.
    const struct {
        const char* Name;
        TBytes Resource;
        const char* Message;
    } cases[] = {
        {"empty", {}, "the block at offset 0 is cut short"},
        {"length below a header", with16(good, 0, 3), "gives length 3"},
        {"length past the resource", with16(good, 0, static_cast<uint16_t>(good.size() + 4)), "past its parent's end"},
        {"key without its NUL", noNul, "has a key without its terminating NUL"},
        {"another root", Block(u"VS_VERSION_INFX", 0, Fixed(), 52, {}), "root block is not \"VS_VERSION_INFO\""},
        {"fixed part cut short", shortFixed, "its fixed part has 20 bytes, fewer than 52"},
        {"fixed part past the block", with16(Block(u"VS_VERSION_INFO", 0, TBytes(20, 0), 52, {}), 2, 52),
         "fewer than 52"},
        {"no signature", Resource({}, badSignature), "lacks the signature 0xfeef04bd"},
        {"child past its parent", longChild, "past its parent's end"},
        {"child of length 5", with16(Resource({}), 92, 5), "gives length 5"},
    };
    // Each case must throw EVersionInfoError with Message in its text. A read that throws nothing
    // is reported as a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            ReadVersionInfo(c.Resource);
            ADD_FAILURE() << "read without complaint";
        } catch (const EVersionInfoError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
    }
    EXPECT_NO_THROW(ReadVersionInfo(good));
}

// A text ends at its first NUL, so an embedded NUL cannot be written. kVersionTextMaxUnits units
// are accepted and one more is refused.
TEST(VersionInfo, WriterRefusesTextsItCannotHold)
{
    TVersionInfo info;
    info.SetString(u"ProductName", std::u16string(u"a\0b", 3));
    EXPECT_THROW(WriteVersionInfo(info), EVersionInfoError);
    info.SetString(u"ProductName", std::u16string(kVersionTextMaxUnits + 1, u'x'));
    EXPECT_THROW(WriteVersionInfo(info), EVersionInfoError);
    info.SetString(u"ProductName", std::u16string(kVersionTextMaxUnits, u'x'));
    EXPECT_NO_THROW(WriteVersionInfo(info));
    // Strings that add up to more than a 16-bit length holds.
    for (int i = 0; i < 200; ++i)
        info.SetString(u"Key" + std::u16string(1, static_cast<char16_t>(u'A' + i)), std::u16string(200, u'y'));
    // The 200 keys differ in their last unit, and each holds 200 units, which is 400 bytes. 200 ×
    // 400 = 80000 bytes is already past 65535 before headers are counted. The longest ProductName
    // set above is still there.
    try {
        WriteVersionInfo(info);
        ADD_FAILURE() << "wrote more than 65535 bytes";
    } catch (const EVersionInfoError& error) {
        EXPECT_NE(std::string(error.what()).find("more than its format's 65535"), std::string::npos) << error.what();
    }
}

TEST(VersionInfo, OptionTextsBecomeVersionStrings)
{
    // The UTF-8 text is converted to UTF-16, and a four-byte sequence becomes a surrogate pair.
    EXPECT_EQ(VersionTextFromUtf8("Zo\xc3\xab \xf0\x9f\x98\x80", "--product"), u"Zo\u00eb \U0001F600");
    const struct {
        std::string Text;
        const char* Message;
    } cases[] = {
        {"\xff", "--product: the text is not valid UTF-8"},
        {"a\nb", "--product: the text holds a control character (code 10)"},
        {"a\x7f", "control character (code 127)"},
        {std::string(kVersionTextMaxUnits + 1, 'x'), "257 UTF-16 units long, more than 256"},
    };
    // Each refusal starts with the option's name. Control characters are reported by decimal code,
    // and both 10 and 127 are refused. ASCII 'x' is one unit per byte, so kVersionTextMaxUnits + 1
    // bytes give 257 units, which puts the limit at 256.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        try {
            VersionTextFromUtf8(c.Text, "--product");
            ADD_FAILURE() << "taken";
        } catch (const EVersionInfoError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
    }
}

}  // namespace
