// Package assembly and the package reader: the marker in the image, the
// payload layout, and the refusals of malformed images and packages.
#include <gtest/gtest.h>

#include "package/PackageLayout.h"
#include "package/PayloadMarker.h"
#include "package/PayloadSearch.h"
#include "platform/ByteOrder.h"

using namespace zki;

namespace {

using TBytes = std::vector<uint8_t>;

TBytes TextBytes(const std::string& text) { return TBytes(text.begin(), text.end()); }

// filler, the marker text, value bytes, filler
TBytes ImageWithMarker(size_t before, const TBytes& value, size_t after)
{
    // The image is laid out as filler bytes of 0x90, then the marker text, then the value bytes,
    // then more filler. With the four-byte kUnset as value, the marker text starts at `before` and
    // its value at `before + kMarkerTextSize`.
    TBytes image(before, 0x90);
    const TBytes text = TextBytes(PayloadMarkerText());
    image.insert(image.end(), text.begin(), text.end());
    image.insert(image.end(), value.begin(), value.end());
    image.insert(image.end(), after, 0x90);
    return image;
}

// The four 'X' bytes are the marker value of an image that has not been assembled yet. The refusal
// cases swap in a shorter or different value to test the other branches.
const TBytes kUnset = TextBytes("XXXX");

// Decodes four little-endian bytes at offset as a signed 32-bit value. The caller must keep offset
// + 4 within bytes.size().
int32_t LE32At(const TBytes& bytes, size_t offset) { return static_cast<int32_t>(GetLE32(bytes.data() + offset)); }

TEST(PackageAssembly, WritesTheImageSizeIntoTheMarkerAndAppendsThePayload)
{
    // The image is 1000 + kMarkerSize + 37 bytes, so P = image.size() is where the payload begins.
    // The package is the image with P in its marker, then N1, archive 1, N2 and archive 2.
    const TBytes image = ImageWithMarker(1000, kUnset, 37);
    const TBytes archive1 = TextBytes("first archive bytes");
    const TBytes archive2 = TextBytes("2nd");
    const TBytes package = AssemblePackage(image, archive1, archive2);

    const size_t p = image.size();
    // With 19 and 3 archive bytes, the package is p + 4 + 19 + 4 + 3 bytes long, so nothing lies
    // between or after the parts.
    ASSERT_EQ(package.size(), p + 4 + archive1.size() + 4 + archive2.size());
    EXPECT_EQ(LE32At(package, 1000 + kMarkerTextSize), static_cast<int32_t>(p));
    // Everything else of the image is unchanged.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 1000 + kMarkerTextSize, package.begin()));
    // This checks the filler after the four value bytes; only those four bytes may differ from the
    // image.
    EXPECT_TRUE(std::equal(image.begin() + 1000 + kMarkerSize, image.end(), package.begin() + 1000 + kMarkerSize));
    EXPECT_EQ(LE32At(package, p), static_cast<int32_t>(archive1.size()));
    EXPECT_TRUE(std::equal(archive1.begin(), archive1.end(), package.begin() + static_cast<long>(p + 4)));
    EXPECT_EQ(LE32At(package, p + 4 + archive1.size()), static_cast<int32_t>(archive2.size()));
    EXPECT_TRUE(std::equal(archive2.begin(), archive2.end(), package.end() - static_cast<long>(archive2.size())));

    // The launcher's own search finds P, and the reader the whole layout.
    TMemoryStream stream(package);
    // SearchPayload on the finished package must reach the same P that assembly wrote into the
    // marker.
    EXPECT_EQ(SearchPayload(stream).Offset, static_cast<int32_t>(p));
    const TPackageLayout layout = ReadPackageLayout(stream);
    EXPECT_EQ(layout.MarkerOffset, 1000);
    EXPECT_EQ(layout.PayloadOffset, static_cast<int32_t>(p));
    // Archive 1 follows its 4-byte length at P. Archive 2 follows N1, archive 1 and N2, at P + 8 +
    // N1.
    EXPECT_EQ(layout.Archive1Offset, static_cast<int64_t>(p + 4));
    EXPECT_EQ(layout.Archive1Size, static_cast<int32_t>(archive1.size()));
    EXPECT_EQ(layout.Archive2Offset, static_cast<int64_t>(p + 8 + archive1.size()));
    EXPECT_EQ(layout.Archive2Size, static_cast<int32_t>(archive2.size()));
}

// With an image size of 0x158, P written little-endian would start with 0x58, the byte that marks
// a missing payload. Assembly then appends one pad byte, so P becomes 0x159.
TEST(PackageAssembly, AnImageSizeEndingInTheNoPayloadByteGetsOneByteMore)
{
    // 0x158 bytes: P's first byte would be 'X'.
    const TBytes image = ImageWithMarker(100, kUnset, 0x158 - 100 - kMarkerSize);
    ASSERT_EQ(image.size(), 0x158u);
    const TBytes package = AssemblePackage(image, TextBytes("first"), TextBytes("second"));
    // The marker holds the padded offset, not the image size.
    EXPECT_EQ(LE32At(package, 100 + kMarkerTextSize), 0x159);
    // The pad byte at the old image end is zero. The payload starts after it, and the reader still
    // finds archive 2's 6 bytes.
    EXPECT_EQ(package[0x158], 0);
    TMemoryStream stream(package);
    EXPECT_EQ(SearchPayload(stream).Offset, 0x159);
    EXPECT_EQ(ReadPackageLayout(stream).Archive2Size, 6);
}

TEST(PackageAssembly, AcceptsAnEmptyArchive2)
{
    // An empty archive 2 is accepted, unlike an empty archive 1, which the refusal cases reject.
    const TBytes package = AssemblePackage(ImageWithMarker(10, kUnset, 10), TextBytes("a"), {});
    TMemoryStream stream(package);
    EXPECT_EQ(ReadPackageLayout(stream).Archive2Size, 0);
}

TEST(PackageAssembly, RefusesImagesAndArchivesItCannotUse)
{
    // The second image is appended to the first, so the marker text appears twice in one image.
    TBytes twice = ImageWithMarker(10, kUnset, 10);
    const TBytes second = ImageWithMarker(5, kUnset, 0);
    twice.insert(twice.end(), second.begin(), second.end());
    struct TCase {
        const char* Name;
        TBytes Image;
        TBytes Archive1;
        const char* Message;
    };
    // "marker cut off" ends the image two bytes into the value. "already assembled" puts a value
    // whose first byte is not 'X' into the marker.
    const TCase cases[] = {
        {"no marker", TBytes(5000, 0x90), TextBytes("a"), "holds no payload marker"},
        {"marker twice", twice, TextBytes("a"), "more than once"},
        {"marker cut off at the image's end", ImageWithMarker(10, TextBytes("XX"), 0), TextBytes("a"),
         "ends inside its payload marker"},
        {"image already assembled", ImageWithMarker(10, TBytes {0x20, 0, 0, 0}, 10), TextBytes("a"),
         "already carries a payload"},
        {"empty archive 1", ImageWithMarker(10, kUnset, 10), {}, "Archive 1 is empty"},
    };
    // Each case must throw EPackageError whose message contains the expected phrase. A normal
    // return fails through ADD_FAILURE, and any other exception type escapes the loop and fails
    // the test.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            AssemblePackage(c.Image, c.Archive1, TextBytes("b"));
            ADD_FAILURE() << "no exception";
        } catch (const EPackageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
    }
}

TEST(PackageAssembly, ReaderRefusesMalformedPackages)
{
    const TBytes image = ImageWithMarker(100, kUnset, 100);
    const TBytes good = AssemblePackage(image, TextBytes("archive one"), TextBytes("archive two"));
    const size_t p = image.size();
    // Returns a copy of the good package with one 32-bit little-endian field overwritten. Here P
    // is the marker value, p holds N1, and p + 4 + 11 holds N2, since "archive one" is 11 bytes.
    auto patched = [&](size_t offset, int32_t value) {
        TBytes bytes = good;
        PutLE32(bytes.data() + offset, static_cast<uint32_t>(value));
        return bytes;
    };
    // One byte after archive 2 must be refused, so the package's size has to match its layout
    // exactly.
    TBytes extra = good;
    extra.push_back(0);
    struct TCase {
        const char* Name;
        TBytes Package;
        const char* Message;
    };
    // "cut inside archive 1" keeps N1 and only two of its 11 bytes. "cut inside archive 2" drops
    // the last byte.
    const TCase cases[] = {
        {"no marker", TBytes(100, 0), "No payload marker"},
        {"bare image", image, "carries no payload"},
        {"payload offset inside the image", patched(100 + kMarkerTextSize, 50), "points into the launcher image"},
        {"archive 1 length 0", patched(p, 0), "Invalid length of archive 1"},
        {"archive 1 longer than the file", patched(p, 100000), "cut short in archive 1"},
        {"cut inside archive 1", TBytes(good.begin(), good.begin() + static_cast<long>(p + 6)),
         "cut short in archive 1"},
        {"negative archive 2 length", patched(p + 4 + 11, -1), "Invalid length of archive 2"},
        {"cut inside archive 2", TBytes(good.begin(), good.end() - 1), "cut short in archive 2"},
        {"bytes behind archive 2", extra, "bytes behind archive 2"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream stream(c.Package);
        try {
            ReadPackageLayout(stream);
            ADD_FAILURE() << "no exception";
        } catch (const EPackageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
    }
}

// A package written into a stream at an offset, archive 2 between the head
// and FinishPackage, holds AssemblePackage's bytes there; until it is
// finished, N2 is 0 and the marker still says "no payload".
TEST(PackageAssembly, StreamedPackageMatchesTheAssembledOne)
{
    // Both an ordinary image size and the 0x158 size that forces the pad byte are streamed.
    for (const size_t after : {size_t {37}, size_t {0x158 - 100 - kMarkerSize}}) {
        SCOPED_TRACE(after);
        const TBytes image = ImageWithMarker(100, kUnset, after);
        const TBytes archive1 = TextBytes("first archive bytes"), archive2 = TextBytes("second archive");
        TMemoryStream out;
        const TBytes lead = TextBytes("lead");
        // Four lead bytes put the package at stream offset 4. This checks that the head's offsets
        // are absolute stream positions and not relative to the package.
        out.WriteBuffer(lead.data(), 4);
        const TPackageHead head = WritePackageHead(out, image, archive1);
        EXPECT_EQ(head.Start, 4);
        // Before FinishPackage, N2 is zero and the marker value is still the unassembled "XXXX".
        EXPECT_EQ(LE32At(out.Bytes(), static_cast<size_t>(head.Archive2LengthOffset)), 0);
        EXPECT_TRUE(std::equal(kUnset.begin(), kUnset.end(), out.Bytes().begin() + head.MarkerValueOffset));
        out.WriteBuffer(archive2.data(), static_cast<int32_t>(archive2.size()));
        FinishPackage(out, head);
        // FinishPackage writes back into the head but leaves the position at the stream's end.
        EXPECT_EQ(out.Position(), out.Size());
        TBytes expected = lead;
        const TBytes assembled = AssemblePackage(image, archive1, archive2);
        expected.insert(expected.end(), assembled.begin(), assembled.end());
        EXPECT_EQ(out.Bytes(), expected);
    }
}

// A stream that keeps nothing: only its position and size move.
class TPositionOnlyStream final : public TStream {
public:
    // Reading yields nothing. Only the writing and seeking that WritePackageHead and FinishPackage
    // do are exercised.
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void*, int32_t count) override
    {
        // Bytes are counted, not stored, and the size grows to the furthest position reached by a
        // write. A Seek alone never grows it.
        position_ += count;
        size_ = std::max(size_, position_);
        ++writes_;
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        // An End origin is measured from size_, and no range is checked.
        position_ =
            origin == TSeekOrigin::Beginning ? offset : (origin == TSeekOrigin::Current ? position_ : size_) + offset;
        return position_;
    }
    // The call count shows whether FinishPackage wrote N2 and P or wrote nothing.
    int Writes() const { return writes_; }

private:
    int64_t position_ = 0, size_ = 0;
    int writes_ = 0;
};

// A package that passes 2 GiB - 1 bytes once archive 2 is written is
// refused, N2 and P left unwritten; one that ends at that size is finished.
TEST(PackageAssembly, FinishRefusesAPackagePastTwoGibibytes)
{
    for (const int64_t extra : {int64_t {0}, int64_t {1}}) {
        SCOPED_TRACE(extra);
        TPositionOnlyStream out;
        const TPackageHead head = WritePackageHead(out, ImageWithMarker(10, kUnset, 10), TextBytes("a"));
        // The seek stands in for writing archive 2, ending the package at exactly INT32_MAX bytes,
        // or one byte more, from its start.
        out.Seek(head.Start + INT32_MAX + extra, TSeekOrigin::Beginning);
        const int writes = out.Writes();
        if (extra == 0) {
            FinishPackage(out, head);
            // An accepted package takes two writes, N2 and the marker's P.
            EXPECT_EQ(out.Writes(), writes + 2);
        } else {
            try {
                FinishPackage(out, head);
                ADD_FAILURE() << "no exception";
            } catch (const EPackageError& error) {
                EXPECT_NE(std::string(error.what()).find("2 GiB"), std::string::npos) << error.what();
            }
            // A refused package makes no write at all, so it keeps N2 = 0 and the "no payload"
            // marker.
            EXPECT_EQ(out.Writes(), writes);
        }
        // In both cases the position returns to the package's end.
        EXPECT_EQ(out.Position(), head.Start + INT32_MAX + extra);
    }
}

}  // namespace
