// Signed packages: the layout reader accepts exactly an Authenticode
// certificate table behind archive 2 (with up to 7 zero bytes of padding)
// and refuses any other trailing bytes, and a launcher image whose PE
// headers do not read, with a message naming what it found. The packages
// are built around a synthetic PE image (tests/support/PeImage.h).
#include <gtest/gtest.h>

#include <string>

#include "package/PackageLayout.h"
#include "package/PeSignature.h"
#include "platform/ByteOrder.h"
#include "support/PeImage.h"

using namespace zki;

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Text(const std::string& text) { return TBytes(text.begin(), text.end()); }

TBytes Concat(TBytes head, const TBytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// A package around image whose archive 2 (at least 8 bytes) ends where
// padding zero bytes reach the next multiple of 8, as a signer pads it.
TBytes PackageFor(const TBytes& image, size_t padding)
{
    const TBytes archive1 = Text("archive one");
    size_t size2 = 8;
    while ((image.size() + 8 + archive1.size() + size2 + padding) % 8 != 0) ++size2;
    return AssemblePackage(image, archive1, TBytes(size2, 'b'));
}

TBytes UnsignedPackage(size_t padding = 0, bool pe32Plus = false)
{
    return PackageFor(SyntheticPeImage(pe32Plus), padding);
}

TBytes SignedPackage(size_t padding, const TBytes& table, bool pe32Plus = false)
{
    TBytes package = UnsignedPackage(padding, pe32Plus);
    AppendSignature(package, padding, table, pe32Plus);
    return package;
}

// The message of the EPackageError that ReadPackageLayout raises, or "" when it reads.
std::string RefusalOf(const TBytes& package)
{
    TMemoryStream stream(package);
    try {
        ReadPackageLayout(stream);
    } catch (const EPackageError& error) {
        return error.what();
    }
    return "";
}

TBytes With32(TBytes bytes, size_t at, uint32_t value)
{
    PutLE32(bytes.data() + at, value);
    return bytes;
}

TBytes With16(TBytes bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
    return bytes;
}

struct TRefusal {
    const char* Name;
    TBytes Package;
    const char* Message;
};

// Each package is refused with a message holding common and the case's own text.
void ExpectRefusals(const std::string& common, const std::vector<TRefusal>& cases)
{
    for (const TRefusal& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string refusal = RefusalOf(c.Package);
        EXPECT_NE(refusal.find(common), std::string::npos) << "refusal: \"" << refusal << '"';
        EXPECT_NE(refusal.find(c.Message), std::string::npos) << "refusal: \"" << refusal << '"';
    }
}

// Each of PE32 and PE32+ gets an unsigned package with 3 bytes of padding; archive 2 must end
// exactly at the file's end, and no signature region may be reported, so a zero offset and size
// stand for "unsigned".
TEST(PeSignature, UnsignedPackagesReadWithoutSignature)
{
    for (const bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        const TBytes package = UnsignedPackage(3, pe32Plus);
        TMemoryStream stream(package);
        const TPackageLayout layout = ReadPackageLayout(stream);
        EXPECT_EQ(layout.Archive2Offset + layout.Archive2Size, static_cast<int64_t>(package.size()));
        EXPECT_EQ(layout.SignatureOffset, 0);
        EXPECT_EQ(layout.SignatureSize, 0);
    }
    // Without bytes behind archive 2 nobody reads the PE headers: an
    // unsigned package reads whatever its image's headers hold.
    const TBytes broken = With32(UnsignedPackage(), kPeLfanewField, 0xFFFFFFFFu);
    // An empty refusal means ReadPackageLayout returned without throwing, even though e_lfanew
    // points about 4 GiB past the image.
    EXPECT_EQ(RefusalOf(broken), "");
}

TEST(PeSignature, ReaderAcceptsACertificateTableBehindArchive2)
{
    struct TTable {
        const char* Name;
        TBytes Table;
        bool Pe32Plus;
    };
    const TTable tables[] = {
        {"one entry", CertificateEntry(24), false},
        {"an entry of 13 bytes aligned to 16, then one of 16", Concat(CertificateEntry(13), CertificateEntry(16)),
         false},
        {"a bare entry header", CertificateEntry(8), false},
        {"PE32+", CertificateEntry(40), true},
    };
    // Each table is tried with every padding from 0 to 7, the whole range the reader must accept
    // between archive 2 and the table.
    for (const TTable& t : tables) {
        for (size_t padding = 0; padding <= 7; ++padding) {
            SCOPED_TRACE(std::string(t.Name) + ", padding " + std::to_string(padding));
            const TBytes package = SignedPackage(padding, t.Table, t.Pe32Plus);
            TMemoryStream stream(package);
            const TPackageLayout layout = ReadPackageLayout(stream);
            // The unsigned package with the same padding is byte for byte the part before
            // AppendSignature, so its size is where archive 2 must end.
            const int64_t dataEnd = static_cast<int64_t>(UnsignedPackage(padding, t.Pe32Plus).size());
            EXPECT_EQ(layout.Archive2Offset + layout.Archive2Size, dataEnd);
            EXPECT_EQ(layout.SignatureOffset, dataEnd + static_cast<int64_t>(padding));
            EXPECT_EQ(layout.SignatureSize, static_cast<int64_t>(t.Table.size()));
        }
    }
}

TEST(PeSignature, ReaderRefusesOtherBytesBehindArchive2)
{
    const size_t field = PeSecurityDirectoryField(false);
    const TBytes entry = CertificateEntry(24);
    const TBytes signed0 = SignedPackage(0, entry);
    // With padding 0 the entry is the last thing in signed0, so its offset is the file size less
    // its 24 bytes.
    const auto tableAt = static_cast<uint32_t>(signed0.size() - entry.size());
    // signed0 with its security directory set to offset and size.
    auto pointed = [&](uint32_t offset, uint32_t size) {
        return With32(With32(signed0, field, offset), field + 4, size);
    };

    // The entry is appended but the image's security directory still names nothing.
    const TBytes stray = Concat(UnsignedPackage(), entry);
    // Prefixing four bytes to the image moves its start, so the image no longer reads as a PE and
    // the trailing entry cannot be matched to a directory.
    const TBytes elf = Concat(PackageFor(Concat(Text("\x7f"
                                                     "ELF"),
                                                SyntheticPeImage()),
                                         0),
                              entry);
    TBytes dirty = SignedPackage(3, entry);
    // The three padding bytes sit just before the entry; this sets the middle one to 0x01.
    dirty[dirty.size() - entry.size() - 2] = 0x01;
    // Eight zero bytes before the entry, one more than the padding limit, with the directory
    // patched to name the entry exactly.
    TBytes eightZeros = Concat(Concat(UnsignedPackage(), TBytes(8, 0)), entry);
    eightZeros = With32(With32(eightZeros, field, static_cast<uint32_t>(eightZeros.size() - entry.size())), field + 4,
                        static_cast<uint32_t>(entry.size()));
    // The directory offset is set to the file's end while its size stays 0, as in the synthetic
    // image, so only three zero bytes lie behind archive 2 and no table follows them.
    const TBytes threeZeros = Concat(UnsignedPackage(3), TBytes(3, 0));
    const TBytes empty = With32(threeZeros, field, static_cast<uint32_t>(threeZeros.size()));
    TBytes cutEntry = CertificateEntry(20);
    // dwLength stays 20, and 20 rounded up to 8 is 24, four bytes past a table of 20 bytes.
    cutEntry.resize(20);  // without its alignment zeros

    // Every refusal must say "bytes behind archive 2" as well as its own text. The directory case
    // near 4 GiB has an offset plus size above 32 bits, which must not wrap round into a match.
    // Eight trailing zero bytes are read as one more entry whose dwLength is 0.
    ExpectRefusals(
        "bytes behind archive 2",
        {
            {"bytes that no security directory names", stray,
             "Package has 24 bytes behind archive 2 that no signature claims"},
            {"bytes behind a launcher that is no PE file", elf,
             "24 bytes behind archive 2, and its launcher image is no PE"},
            {"directory pointing into archive 2", pointed(tableAt - 16, 24), "before archive 2's end"},
            {"directory pointing into the launcher image", pointed(64, 24), "before archive 2's end"},
            {"directory naming fewer bytes than follow", pointed(tableAt, 16), "not ending at the file's end"},
            {"directory naming more bytes than follow", pointed(tableAt, 32), "not ending at the file's end"},
            {"directory at the file's end, bytes before it", pointed(tableAt + 24, 0), "more than the 7 bytes"},
            {"directory offset near 4 GiB", pointed(0xFFFFFFF8u, 0xFFFFFFF0u), "not ending at the file's end"},
            {"eight bytes of padding", eightZeros, "8 bytes before it, more than the 7 bytes of alignment padding"},
            {"non-zero padding", dirty, "is 0x1, not zero"},
            {"empty table behind padding", empty, "an empty certificate table"},
            {"dwLength 4", With32(signed0, tableAt, 4), "gives length 4, less than its own 8-byte header"},
            {"dwLength past the table", With32(signed0, tableAt, 32),
             "gives length 32, past the certificate table's end"},
            {"dwLength near 4 GiB", With32(signed0, tableAt, 0xFFFFFFF9u), "past the certificate table's end"},
            {"entries leaving 4 bytes", SignedPackage(0, Concat(CertificateEntry(16), TBytes(4, 0))),
             "has 4 bytes left at offset"},
            {"entries leaving 8 zero bytes", SignedPackage(0, Concat(CertificateEntry(16), TBytes(8, 0))),
             "gives length 0, less than"},
            {"a last dwLength of 20 in a table of 20 bytes", SignedPackage(0, cutEntry),
             "the last certificate entry, aligned to 8 bytes, ends at offset"},
        });
}

TEST(PeSignature, ReaderRefusesMalformedPeHeadersOfASignedPackage)
{
    const TBytes signed0 = SignedPackage(0, CertificateEntry(24));
    const size_t rvaCount = PeRvaCountField(false);
    // Two bytes plus a 16-byte text make an 18-byte image, the size the first refusal names.
    const TBytes shortImage = Concat(Text("MZ"), Text("ZKI_SIZEXXXX...."));
    const TBytes shortSigned = Concat(PackageFor(shortImage, 0), CertificateEntry(24));
    // Each case must carry the common prefix. e_lfanew 390 leaves under 10 bytes before the
    // 400-byte image ends, and 420 points past the image into the package. Writing 0x454E over the
    // first two signature bytes breaks the "PE\0\0" check. With 4 data directories only entries 0
    // to 3 exist, and the security directory is entry 4. For PE32 the directories begin at byte 96
    // of the optional header, so entry 4 ends at 96 + 5 × 8 = 136 and a SizeOfOptionalHeader of
    // 132 falls short.
    ExpectRefusals(
        "The launcher image's PE header is malformed: ",
        {
            {"image too short for a DOS header", shortSigned, "(18 bytes) is too short for a DOS header"},
            {"e_lfanew past the image", With32(signed0, kPeLfanewField, 390), "e_lfanew 390 leaves no room"},
            {"e_lfanew inside the payload", With32(signed0, kPeLfanewField, 420), "e_lfanew 420 leaves no room"},
            {"e_lfanew near 4 GiB", With32(signed0, kPeLfanewField, 0xFFFFFFF0u), "e_lfanew 4294967280 leaves no room"},
            {"no PE signature", With16(signed0, kPeHeaderOffset, 0x454E), "no \"PE\\0\\0\" signature at e_lfanew 64"},
            {"ROM image magic", With16(signed0, kPeOptionalHeaderOffset, 0x107),
             "optional header magic 0x107, neither PE32"},
            {"four data directories", With32(signed0, rvaCount, 4),
             "NumberOfRvaAndSizes 4 names no security directory"},
            {"huge NumberOfRvaAndSizes", With32(signed0, rvaCount, 0xFFFFFFFFu),
             "NumberOfRvaAndSizes 4294967295 is more than SizeOfOptionalHeader 224 holds"},
            {"optional header short of entry 4", With16(signed0, kPeSizeOfOptionalHeaderField, 132),
             "SizeOfOptionalHeader 132 does not cover the security directory (needs 136)"},
            {"optional header past the image", With16(signed0, kPeSizeOfOptionalHeaderField, 0xFFFF),
             "runs past the image's end at 400"},
        });
    EXPECT_EQ(RefusalOf(signed0), "") << "the unbroken package reads";
}

TEST(PeSignature, LongTablesAreWalkedToTheirEnd)
{
    // 6000 entries of 24 bytes: 144000 bytes, more than the walk reads at once.
    TBytes table;
    // Moving table into Concat lets each append reuse its buffer instead of copying a growing
    // vector.
    for (int i = 0; i < 6000; ++i) table = Concat(std::move(table), CertificateEntry(24));
    // Padding 5 puts the table at an offset that is not a multiple of 8, and the whole 144000
    // bytes must still read.
    EXPECT_EQ(RefusalOf(SignedPackage(5, table)), "");
    // Entry 5000 starts 5000 × 24 = 120000 bytes into the table, well past the first part the walk
    // reads.
    const size_t bad = 5000 * 24;
    const TBytes broken = With32(table, bad, 3);
    const TBytes package = SignedPackage(5, broken);
    // The table is the tail of the package, so the bad entry sits at package size − 144000 +
    // 120000, the absolute offset the message must report.
    const size_t badAt = package.size() - table.size() + bad;
    EXPECT_NE(RefusalOf(package).find("entry at offset " + std::to_string(badAt) + " gives length 3"),
              std::string::npos)
        << RefusalOf(package);
}

TEST(PeSignature, SecurityDirectoryOfAnImage)
{
    const TBytes image = SyntheticPeImage();
    TMemoryStream plain(image);
    // The plain synthetic image is a PE whose security directory has offset and size both zero,
    // the same pair an unsigned package reports.
    const TSecurityDirectory none = ReadSecurityDirectory(plain, static_cast<int64_t>(image.size()));
    EXPECT_TRUE(none.IsPe);
    EXPECT_EQ(none.Offset, 0u);
    EXPECT_EQ(none.Size, 0u);

    const size_t field = PeSecurityDirectoryField(false);
    // Both 32-bit fields are patched, and ReadSecurityDirectory must return them unchanged; it
    // does not check them against the image size.
    TMemoryStream signed_(With32(With32(image, field, 0x1234), field + 4, 0x88));
    const TSecurityDirectory named = ReadSecurityDirectory(signed_, static_cast<int64_t>(image.size()));
    EXPECT_TRUE(named.IsPe);
    EXPECT_EQ(named.Offset, 0x1234u);
    EXPECT_EQ(named.Size, 0x88u);

    TMemoryStream elf(Concat(Text("\x7f"
                                  "ELF"),
                             image));
    // The four-byte prefix makes the stream 404 bytes long and moves the DOS header away from
    // offset 0, so IsPe is false.
    EXPECT_FALSE(ReadSecurityDirectory(elf, 404).IsPe);
    TMemoryStream one(Text("M"));
    // A one-byte stream is too short for any DOS header, and the result is IsPe false rather than
    // an exception.
    EXPECT_FALSE(ReadSecurityDirectory(one, 1).IsPe);
}

}  // namespace
