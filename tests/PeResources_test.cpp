// The resource section writer: resource directories read (three levels,
// named and numbered entries) from sections laid out independently of the
// writer (tests/support/PeImage.h), laid out again and read back; the icon
// group of synthetic images replaced, with every other byte of the image
// kept and the header fields that describe the section right; images the
// writer cannot change without harm refused; malformed directories refused
// with a message saying where.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "package/Branding.h"
#include "package/PeHeaders.h"
#include "package/PeResources.h"
#include "platform/ByteOrder.h"
#include "support/IconImages.h"
#include "support/PeImage.h"
#include "support/TestData.h"

using namespace zki;

namespace {

using TBytes = std::vector<uint8_t>;

// An empty string in the type or name slot means the resource has no name there and is known by
// the number beside it, as IdOf reads it.
THandResource Numbered(uint16_t type, uint16_t name, uint16_t language, TBytes data)
{
    return {u"", type, u"", name, language, std::move(data)};
}

// Type and name are each given by a string or, when the string is empty, by the number beside it.
// The number is not used when the string is set, so callers pass 0 there.
THandResource Named(std::u16string type, uint16_t typeNumber, std::u16string name, uint16_t nameNumber,
                    uint16_t language, TBytes data)
{
    return {std::move(type), typeNumber, std::move(name), nameNumber, language, std::move(data)};
}

// Named(u"", 14, u"MAINICON", 0, ...) therefore has type number 14 and the name "MAINICON".
TResourceId IdOf(const std::u16string& name, uint16_t number)
{
    return name.empty() ? TResourceId::Of(number) : TResourceId::Of(name);
}

// The list keeps the order of the hand-built resources. Callers sort it with SortResources when
// they compare it against what a reader returns in directory order.
TResourceList ListOf(const std::vector<THandResource>& hand)
{
    TResourceList list;
    for (const THandResource& h : hand)
        list.push_back({IdOf(h.TypeName, h.Type), IdOf(h.NameName, h.Name), h.Language, 0, h.Data});
    return list;
}

// An icon group resource naming ids (as a linker would have stored it).
TBytes GroupNaming(const std::vector<uint16_t>& ids)
{
    std::vector<TIconImage> images;
    // Every image is the same 16x16 bitmap, because only the ids matter here; tests read them back
    // with IconGroupIds.
    for (size_t i = 0; i < ids.size(); ++i) images.push_back({16, 16, 0, 1, 32, BitmapIconData(16, 0x30)});
    return MakeIconGroup(images, ids);
}

// "type/name/language", names as ASCII text, for comparing keys.
std::string KeyOf(const TResource& r)
{
    auto text = [](const TResourceId& id) {
        // Names are UTF-16, and each unit is narrowed to one char. That is right only for the
        // ASCII names the tests use.
        return id.IsName() ? std::string(id.Name.begin(), id.Name.end()) : std::to_string(id.Number);
    };
    // Languages print in decimal, so 0x409 appears as 1033 and 0x407 as 1031 in the expected keys.
    return text(r.Type) + "/" + text(r.Name) + "/" + std::to_string(r.Language);
}

std::vector<std::string> KeysOf(const TResourceList& list)
{
    std::vector<std::string> keys;
    for (const TResource& r : list) keys.push_back(KeyOf(r));
    return keys;
}

const TResource* Find(const TResourceList& list, const std::string& key)
{
    // This is a linear search that returns the first match, or null when none matches. Parsed
    // lists refuse duplicate keys, so the first match is the only one.
    for (const TResource& r : list) {
        if (KeyOf(r) == key) return &r;
    }
    return nullptr;
}

// The manifest, a named resource and a version-like blob most images carry.
const THandResource kManifest = Numbered(24, 1, 0x409, TBytes(90, 'm'));
const THandResource kNamedData = Named(u"MYDATA", 0, u"CONFIG", 0, 0x409, {1, 2, 3, 4, 5});

std::vector<uint8_t> ImageWithResources(const std::vector<THandResource>& resources, bool pe32Plus = false)
{
    std::vector<TSyntheticSection> sections = SyntheticCodeAndData();
    // Asking for the RVA at index sections.size() gives where the section about to be appended
    // will lie. The hand-built directory's data RVAs then match the place the section takes.
    const uint32_t rva = SyntheticSectionRva(sections, sections.size());
    sections.push_back({".rsrc", HandBuiltResourceSection(resources, rva), kSyntheticReadOnly});
    // The last argument picks which section the resource directory entry names; -1, used elsewhere
    // here, leaves the directory at zero.
    return SyntheticSectionedImage(sections, static_cast<int>(sections.size() - 1), pe32Plus);
}

uint32_t Field(const TBytes& image, size_t at) { return GetLE32(image.data() + at); }
uint16_t Field16(const TBytes& image, size_t at) { return GetLE16(image.data() + at); }

size_t CountOf(const TBytes& bytes, const std::string& text)
{
    size_t count = 0;
    // The search restarts one byte after each hit, so overlapping copies are counted too.
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), text.begin(), text.end())) != bytes.end(); ++at)
        ++count;
    return count;
}

// What must hold of every image the writer returns, against the image it
// was given: the resource section last and whole, the header fields that
// describe it right, every other byte as it was.
void ExpectSoundImage(const TBytes& before, const TBytes& after, bool pe32Plus = false)
{
    const size_t directoryField = PeResourceDirectoryField(pe32Plus);
    const size_t sectionTable = PeSectionTableOffset(pe32Plus);
    const uint16_t sectionsBefore = Field16(before, kPeNumberOfSectionsField);
    const uint16_t sections = Field16(after, kPeNumberOfSectionsField);
    // An image without resources has a zero resource directory RVA, and the writer must then add a
    // section. Otherwise the count stays and the last section is replaced.
    const bool added = Field(before, directoryField) == 0;
    EXPECT_EQ(sections, sectionsBefore + (added ? 1 : 0));
    // The resource section must be the last header in the table. In a PE section header, offsets
    // 8, 12, 16 and 20 hold VirtualSize, VirtualAddress, SizeOfRawData and PointerToRawData.
    const size_t entry = sectionTable + (sections - 1) * kPeSectionHeaderSize;
    const uint32_t virtualSize = Field(after, entry + 8);
    const uint32_t rva = Field(after, entry + 12);
    const uint32_t rawSize = Field(after, entry + 16);
    const uint32_t rawAt = Field(after, entry + 20);
    EXPECT_EQ(std::string(after.begin() + entry, after.begin() + entry + 5), ".rsrc");
    EXPECT_EQ(rawAt + rawSize, after.size()) << "the section's data ends the image";
    EXPECT_EQ(rawSize % kSyntheticFileAlignment, 0u);
    EXPECT_EQ(rawAt % kSyntheticFileAlignment, 0u);
    EXPECT_EQ(rva % kSyntheticSectionAlignment, 0u);
    EXPECT_GE(rawSize, virtualSize);
    // The raw size is the virtual size rounded up to FileAlignment, so the padding is less than
    // one alignment unit.
    EXPECT_LT(rawSize - virtualSize, kSyntheticFileAlignment);
    EXPECT_EQ(Field(after, directoryField), rva);
    EXPECT_EQ(Field(after, directoryField + 4), virtualSize);
    // SizeOfImage must be the section's end rounded up to SectionAlignment. For example, with an
    // alignment of 0x1000, RVA 0x4000 and virtual size 0x234 give 0x5000.
    const uint32_t imageEnd =
        (rva + virtualSize + kSyntheticSectionAlignment - 1) / kSyntheticSectionAlignment * kSyntheticSectionAlignment;
    EXPECT_EQ(Field(after, kPeSizeOfImageField), imageEnd);
    const size_t oldEntry = sectionTable + (sectionsBefore - 1) * kPeSectionHeaderSize;
    // SizeOfInitializedData loses the raw size of the section that was replaced (none when one was
    // added) and gains the new section's raw size.
    const uint32_t oldRaw = added ? 0 : Field(before, oldEntry + 16);
    EXPECT_EQ(Field(after, kPeSizeOfInitializedDataField),
              Field(before, kPeSizeOfInitializedDataField) - oldRaw + rawSize);
    // The checksum must be recomputed over the written bytes, skipping the checksum field itself.
    // Since the image changed, a stale value would equal the old one, which the next check rules
    // out.
    EXPECT_EQ(Field(after, kPeCheckSumField), ComputePeCheckSum(after.data(), after.size(), kPeCheckSumField));
    EXPECT_NE(Field(after, kPeCheckSumField), Field(before, kPeCheckSumField));

    // Every byte in front of the section's data as it was, but for those fields.
    const size_t changed[][2] = {{kPeNumberOfSectionsField, 2}, {kPeSizeOfInitializedDataField, 4},
                                 {kPeSizeOfImageField, 4},      {kPeCheckSumField, 4},
                                 {directoryField, 8},           {entry, kPeSectionHeaderSize}};
    // True for any byte inside a field the writer may rewrite, the new section's whole header
    // included.
    auto isField = [&](size_t at) {
        return std::any_of(std::begin(changed), std::end(changed),
                           [&](const size_t* f) { return at >= f[0] && at < f[0] + f[1]; });
    };
    // Only bytes in front of the new section's data are compared, since the old resource data
    // there is replaced. The min covers a section added at or past the old end of the file.
    const size_t kept = std::min<size_t>(rawAt, before.size());
    size_t differing = 0;
    for (size_t at = 0; at < kept; ++at) differing += !isField(at) && before[at] != after[at];
    EXPECT_EQ(differing, 0u) << "bytes outside the section's fields changed";
    // The written image must hold the payload marker's text exactly once, so no resource the
    // writer lays out brings in a second copy.
    EXPECT_EQ(CountOf(after, "ZKI_SIZE"), 1u);
}

// One row of WriterTable. Each row runs twice, once as a PE32 image and once as a PE32+ image.
struct TWriterCase {
    const char* Name;
    bool HasSection;                       // false: the image has no resource section
    std::vector<THandResource> Resources;  // its resources
    std::vector<TIconImage> Icon;          // the new main icon group's images
    std::vector<std::string> Keys;         // the resources after, in directory order
    std::string Group;                     // the main group's key after
    std::vector<uint16_t> IconIds;         // the RT_ICON numbers it names
};

TIconImage Bitmap(uint8_t size, uint8_t fill) { return {size, size, 0, 1, 32, BitmapIconData(size, fill)}; }
// Width and height 0 stand for 256 pixels in an icon directory entry, which the width check in
// WriterTable relies on.
TIconImage Png256() { return {0, 0, 0, 1, 32, PngIconData(256, 3000)}; }

TEST(PeResources, WriterTable)
{
    // The rows cover an added section, an empty directory, groups shrinking and growing, named
    // entries sorting first, icons shared between groups, a group in two languages and 256-pixel
    // PNG images.
    const std::vector<TWriterCase> cases = {
        {"no resource section: one is added behind the last section",
         false,
         {},
         {Bitmap(16, 1), Bitmap(32, 2)},
         {"3/1/1033", "3/2/1033", "14/1/1033"},
         "14/1/1033",
         {1, 2}},
        {"an empty resource directory", true, {}, {Bitmap(16, 1)}, {"3/1/1033", "14/1/1033"}, "14/1/1033", {1}},
        {"a group of three icons replaced by one: the other two go",
         true,
         {Numbered(3, 1, 0x409, TBytes(40, 1)), Numbered(3, 2, 0x409, TBytes(50, 2)),
          Numbered(3, 3, 0x409, TBytes(60, 3)), Numbered(14, 1, 0x409, GroupNaming({1, 2, 3})), kManifest},
         {Bitmap(48, 9)},
         {"3/1/1033", "14/1/1033", "24/1/1033"},
         "14/1/1033",
         {1}},
        {"a group of one icon replaced by four",
         true,
         {Numbered(3, 1, 0x409, TBytes(40, 1)), Numbered(14, 1, 0x409, GroupNaming({1})), kManifest},
         {Bitmap(16, 1), Bitmap(24, 2), Bitmap(32, 3), Bitmap(48, 4)},
         {"3/1/1033", "3/2/1033", "3/3/1033", "3/4/1033", "14/1/1033", "24/1/1033"},
         "14/1/1033",
         {1, 2, 3, 4}},
        {"named entries: a named group comes first and is the one replaced, keeping its name and language; "
         "the numbered group keeps its icon, the named type stays",
         true,
         {Named(u"MYDATA", 0, u"CONFIG", 0, 0x407, {1, 2, 3, 4, 5}), Numbered(3, 1, 0x407, TBytes(40, 1)),
          Numbered(3, 5, 0x407, TBytes(40, 5)), Named(u"", 14, u"MAINICON", 0, 0x407, GroupNaming({1})),
          Numbered(14, 7, 0x407, GroupNaming({5})), kManifest},
         {Bitmap(16, 1), Bitmap(32, 2)},
         {"MYDATA/CONFIG/1031", "3/1/1031", "3/2/1031", "3/5/1031", "14/MAINICON/1031", "14/7/1031", "24/1/1033"},
         "14/MAINICON/1031",
         {1, 2}},
        {"an icon that two groups name stays",
         true,
         {Numbered(3, 1, 0x409, TBytes(40, 1)), Numbered(3, 2, 0x409, TBytes(40, 2)),
          Numbered(14, 1, 0x409, GroupNaming({1, 2})), Numbered(14, 2, 0x409, GroupNaming({2}))},
         {Bitmap(16, 1)},
         {"3/1/1033", "3/2/1033", "14/1/1033", "14/2/1033"},
         "14/1/1033",
         {1}},
        {"the main group in two languages: both go, the first one's language stays",
         true,
         {Numbered(3, 1, 0x407, TBytes(40, 1)), Numbered(3, 2, 0x409, TBytes(40, 2)),
          Numbered(14, 1, 0x407, GroupNaming({1})), Numbered(14, 1, 0x409, GroupNaming({2}))},
         {Bitmap(32, 1)},
         {"3/1/1031", "14/1/1031"},
         "14/1/1031",
         {1}},
        {"the largest icons: 256 px PNG images beside a bitmap",
         true,
         {Numbered(3, 1, 0x409, TBytes(40, 1)), Numbered(14, 1, 0x409, GroupNaming({1})), kManifest},
         {Bitmap(16, 1), Png256(), Png256()},
         {"3/1/1033", "3/2/1033", "3/3/1033", "14/1/1033", "24/1/1033"},
         "14/1/1033",
         {1, 2, 3}},
    };
    for (const bool pe32Plus : {false, true})
        for (const TWriterCase& c : cases) {
            SCOPED_TRACE(std::string(pe32Plus ? "PE32+: " : "PE32: ") + c.Name);
            // Rows without a section start from an image whose resource directory is zero, so the
            // writer has to add one.
            const TBytes image = c.HasSection ? ImageWithResources(c.Resources, pe32Plus)
                                              : SyntheticSectionedImage(SyntheticCodeAndData(), -1, pe32Plus);
            // Before anything is written, the reader must return exactly the resources the image
            // was built with, in the order SortResources gives. This also checks the reader's
            // directory order.
            TResourceList resources = ReadImageResources(image);
            ASSERT_EQ(KeysOf(resources), KeysOf([&] {
                          TResourceList list = ListOf(c.Resources);
                          SortResources(list);
                          return list;
                      }()));
            // The first icon group in directory order (a named group before numbered ones) becomes
            // one naming icons 1 to n in its own language. Icons that only the old group named are
            // dropped; icons another group names stay.
            SetMainIconGroup(resources, c.Icon);
            const TBytes written = WriteImageResources(image, resources);
            ExpectSoundImage(image, written, pe32Plus);

            const TResourceList after = ReadImageResources(written);
            EXPECT_EQ(KeysOf(after), c.Keys);
            const TResource* group = Find(after, c.Group);
            ASSERT_NE(group, nullptr);
            // IconGroupIds returns the icon numbers the group names, in the order of its entries.
            const std::vector<uint16_t> ids = IconGroupIds(group->Data);
            EXPECT_EQ(ids, c.IconIds);
            for (size_t i = 0; i < ids.size() && i < c.Icon.size(); ++i) {
                const TResource* icon =
                    Find(after, "3/" + std::to_string(ids[i]) + "/" + std::to_string(group->Language));
                ASSERT_NE(icon, nullptr);
                EXPECT_EQ(icon->Data, c.Icon[i].Data);
                // A group holds a 6-byte header and then one 14-byte entry per icon, width first.
                // Entry i's width is therefore at 6 + 14 * i.
                EXPECT_EQ(group->Data[6 + 14 * i], c.Icon[i].Width);  // the entry's width: 0 for 256
            }
            // What the icon does not touch comes through byte for byte.
            for (const THandResource& h : c.Resources) {
                const TResource* kept = Find(after, KeyOf(ListOf({h})[0]));
                // Numbered icon and group resources (types 3 and 14) may be replaced or dropped,
                // so only the other resources must survive unchanged.
                const bool iconPart = h.TypeName.empty() && (h.Type == 3 || h.Type == 14);
                if (!iconPart) {
                    ASSERT_NE(kept, nullptr) << KeyOf(ListOf({h})[0]);
                    EXPECT_EQ(kept->Data, h.Data);
                }
            }
            // The written directory must hold exactly what SetMainIconGroup left in resources, in
            // the same order.
            for (size_t i = 0; i < after.size(); ++i) {
                EXPECT_EQ(after[i].Data, resources[i].Data) << KeyOf(after[i]);
            }
        }
}

// The hand-built list is already in directory order: named types alphabetically (ALPHA, ZULU),
// then numbered ones ascending. Inside type 14 the names BIG and SMALL come before number 2, and
// languages ascend. ListOf can therefore serve as the expected result unsorted.
TEST(PeResources, HandBuiltSectionsReadAsTheyWereLaidOut)
{
    const uint32_t rva = 0x5000;
    const std::vector<THandResource> hand = {
        Named(u"ALPHA", 0, u"X", 0, 0, {9}),         Named(u"ZULU", 0, u"", 3, 0x409, {8, 8}),
        Named(u"", 3, u"", 1, 0x409, TBytes(33, 7)), Named(u"", 3, u"", 1, 0x809, TBytes(17, 6)),
        Named(u"", 3, u"", 300, 0x409, {}),          Named(u"", 14, u"BIG", 0, 0x409, {5}),
        Named(u"", 14, u"SMALL", 0, 0x409, {4}),     Named(u"", 14, u"", 2, 0x409, {3}),
    };
    const TBytes section = HandBuiltResourceSection(hand, rva);
    const TResourceList read = ParseResourceSection(section.data(), section.size(), rva);
    const TResourceList expected = ListOf(hand);
    ASSERT_EQ(KeysOf(read), KeysOf(expected));
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].Data, expected[i].Data) << KeyOf(read[i]);

    // Laid out again (unsorted input) at another address: the same list.
    TResourceList shuffled = read;
    // Reversing the list checks that LayOutResourceSection sorts its input itself and does not
    // depend on the order it is given.
    std::reverse(shuffled.begin(), shuffled.end());
    const TBytes again = LayOutResourceSection(shuffled, 0x9000);
    const TResourceList reread = ParseResourceSection(again.data(), again.size(), 0x9000);
    ASSERT_EQ(KeysOf(reread), KeysOf(expected));
    for (size_t i = 0; i < reread.size(); ++i) {
        EXPECT_EQ(reread[i].Data, expected[i].Data);
        EXPECT_EQ(reread[i].CodePage, read[i].CodePage);
    }
    // The layout's root table: 2 named types, then 2 numbered ones.
    EXPECT_EQ(GetLE16(again.data() + 12), 2);
    EXPECT_EQ(GetLE16(again.data() + 14), 2);
    // Each resource's data starts on an 8-byte boundary of the section.
    const TBytes twice = LayOutResourceSection({{TResourceId::Of(10), TResourceId::Of(1), 0, 0, {1, 2, 3}},
                                                {TResourceId::Of(10), TResourceId::Of(2), 0, 0, {4}}},
                                               0x3000);
    // The data entries start after the root and its one entry (16 + 8), the name table with two
    // entries (16 + 16) and two language tables of one entry each (2 x (16 + 8)), that is at 104.
    const size_t dataEntries = 16 + 8 + 16 + 16 + 2 * (16 + 8);
    EXPECT_EQ(GetLE32(twice.data() + dataEntries) % 8, 0u);
    // The 3-byte data is padded to 8, so the second item starts exactly 8 bytes after the first.
    EXPECT_EQ(GetLE32(twice.data() + dataEntries + 16) - GetLE32(twice.data() + dataEntries), 8u);
}

TEST(PeResources, DuplicateKeysAreRefused)
{
    // The same type, name and language twice must be refused both when laying out a section and
    // when parsing one.
    TResourceList twice = {{TResourceId::Of(3), TResourceId::Of(1), 0x409, 0, {1}},
                           {TResourceId::Of(3), TResourceId::Of(1), 0x409, 0, {2}}};
    EXPECT_THROW(LayOutResourceSection(twice, 0x1000), EResourceError);
    const TBytes section = HandBuiltResourceSection({Numbered(3, 1, 0x409, {1}), Numbered(3, 1, 0x409, {2})}, 0x1000);
    EXPECT_THROW(ParseResourceSection(section.data(), section.size(), 0x1000), EResourceError);
}

// Returns the refusal's message, or an empty string when the section parses.
std::string ParseRefusal(const TBytes& section, uint32_t rva)
{
    try {
        ParseResourceSection(section.data(), section.size(), rva);
    } catch (const EResourceError& error) {
        return error.what();
    }
    return "";
}

TEST(PeResources, MalformedDirectoriesAreRefusedSayingWhere)
{
    const uint32_t rva = 0x4000;
    // Root at 0 (one entry), the type's table at 24, the name's at 48, the
    // data entry at 72, the data (4 bytes) at 88: 92 bytes.
    const TBytes one = HandBuiltResourceSection({Numbered(3, 1, 0x409, {0, 0, 0, 0})}, rva);
    ASSERT_EQ(one.size(), 92u);
    // Three languages, the first with 200 bytes of data: each data entry
    // alone fits, all three pointing at the first data claim too much.
    const TBytes three = HandBuiltResourceSection(
        {Numbered(3, 1, 1, TBytes(200, 1)), Numbered(3, 1, 2, {2}), Numbered(3, 1, 3, {3})}, rva);
    const size_t firstData = GetLE32(three.data() + 72 + 16) - rva;  // the first data entry's RVA
    TBytes sharing = three;
    // The data entries at 88 and 104 are pointed at firstData with a size reaching the section's
    // end. Each one alone fits inside the section, but together the claimed sizes exceed it.
    for (size_t entry : {size_t {88}, size_t {104}}) {
        PutLE32(sharing.data() + entry, rva + static_cast<uint32_t>(firstData));
        PutLE32(sharing.data() + entry + 4, static_cast<uint32_t>(three.size() - firstData));
    }
    // One type with a name of 65535 units that nine entries share.
    std::vector<THandResource> shared;
    // Resource directory strings carry a 16-bit length, so 65535 units is the longest name
    // possible. Used across nine entries, this section must be refused with "add up to more than".
    for (uint16_t n = 1; n <= 9; ++n) shared.push_back(Named(std::u16string(65535, u'N'), 0, u"", n, 0, {}));
    const TBytes sharedName = HandBuiltResourceSection(shared, rva);

    // Most cases patch one 32-bit field of the valid one-resource section. Offsets 16, 40 and 64
    // are the first entries of the root, type and language tables, and a high bit 0x80000000 marks
    // a subdirectory or a name string. For example, 0x00640000 at 12 leaves no named entries and
    // sets the numbered count to 100.
    const struct {
        const char* Name;
        TBytes Section;
        const char* Message;
    } cases[] = {
        {"empty section", {}, "the type directory at offset 0 (16 bytes at offset 0) runs past the section's end at 0"},
        {"root cut short", TBytes(one.begin(), one.begin() + 10), "runs past the section's end at 10"},
        {"more entries than bytes", With32(one, 12, 0x00640000), "with 100 entries"},
        {"a table reached twice", With32(one, 24 + 16 + 4, 0x80000000u), "reached a second time"},
        {"a language entry pointing at a table", With32(one, 48 + 16 + 4, 0x80000018u),
         "the language entry at offset 64 points at a directory"},
        {"a type entry pointing at data", With32(one, 16 + 4, 72), "the type entry at offset 16 points at data"},
        {"a name past the end", With32(one, 16, 0x80000000u | 1000), "the name at offset 1000"},
        {"an empty name", With32(one, 16, 0x80000000u | 88), "the name at offset 88 is empty"},
        {"a number above 65535", With32(one, 16, 0x00010000), "has number 65536, above 65535"},
        {"a name at the language level", With32(one, 48 + 16, 0x80000058u), "has a name, not a number"},
        {"a data entry past the end", With32(one, 48 + 16 + 4, 90), "the data entry at offset 90"},
        {"data before the section", With32(one, 72, rva - 4), "names RVA 0x3ffc, before the section's start at 0x4000"},
        {"data past the end", With32(one, 72, rva + 90), "the data entry at offset 72's data at RVA 0x405a"},
        {"data size near 4 GiB", With32(one, 76, 0xFFFFFFF0u), "more than the section's 92"},
        {"data RVA near 4 GiB", With32(one, 72, 0xFFFFFFF0u), "runs past the section's end"},
        {"data entries claiming more than the section", sharing, "the data entries claim"},
        {"a long name shared by many entries", sharedName, "add up to more than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string refusal = ParseRefusal(c.Section, rva);
        // rfind at position 0 checks for a prefix: every refusal starts with the same sentence and
        // then says where the fault lies.
        EXPECT_EQ(refusal.rfind("The launcher image's resource section is malformed: ", 0), 0u) << refusal;
        EXPECT_NE(refusal.find(c.Message), std::string::npos) << refusal;
    }
    // The unpatched sections must parse, so each refusal above comes from its own patch alone.
    EXPECT_EQ(ParseRefusal(one, rva), "");
    EXPECT_EQ(ParseRefusal(three, rva), "");
}

// Writing an empty list keeps the resources out of the outcome, so only the image's layout
// decides. Catching Exception takes any of the errors the writer throws.
std::string WriteRefusal(const TBytes& image)
{
    try {
        const TResourceList none;
        WriteImageResources(image, none);
    } catch (const Exception& error) {
        return error.what();
    }
    return "";
}

TEST(PeResources, ImagesThatCannotTakeANewSectionAreRefused)
{
    const TBytes plain = SyntheticSectionedImage(SyntheticCodeAndData());
    const TBytes withResources = ImageWithResources({kManifest});
    // Here .rsrc sits at index 2 and .reloc follows it, so the resource section is not last.
    std::vector<TSyntheticSection> relocLast = SyntheticCodeAndData();
    relocLast.push_back(
        {".rsrc", HandBuiltResourceSection({kManifest}, SyntheticSectionRva(relocLast, 2)), kSyntheticReadOnly});
    relocLast.push_back({".reloc", TBytes(64, 0x42), kSyntheticReadOnly});
    TBytes overlay = withResources;
    // 100 bytes past the last section's data: the writer must refuse the image, not drop them.
    overlay.insert(overlay.end(), 100, 0xEE);
    // The linker may leave the last section's raw size unaligned and pad
    // the file with zeros: padding, unless something stands in it.
    const TBytes unaligned = With32(withResources, kPeSectionTableOffset + 2 * kPeSectionHeaderSize + 16,
                                    Field(withResources, kPeSectionTableOffset + 2 * kPeSectionHeaderSize + 8));
    // unaligned sets the .rsrc raw size to its virtual size, so zero padding follows the raw data
    // up to the file's end. A single non-zero byte in that padding must be refused.
    TBytes unalignedWithData = unaligned;
    unalignedWithData.back() = 0x01;
    TBytes tableByte = plain;
    // The byte lies in the empty header slot right after the two sections of plain, where an added
    // section's header would go.
    tableByte[kPeSectionTableOffset + 2 * kPeSectionHeaderSize + 3] = 1;
    const size_t text = kPeSectionTableOffset;
    const size_t rsrcEntry = kPeSectionTableOffset + 2 * kPeSectionHeaderSize;
    // The "signed" case below names a certificate table of 16 bytes at 0x2000, which is 8192.
    const size_t security = PeSecurityDirectoryField(false);
    const struct {
        const char* Name;
        TBytes Image;
        const char* Message;
    } cases[] = {
        {"no PE file", TBytes(600, 0x90), "no PE file"},
        {"broken PE header", With32(plain, kPeLfanewField, 0xFFFFFF00u), "e_lfanew"},
        {"signed", With32(With32(withResources, security, 0x2000), security + 4, 16),
         "carries a certificate table (16 bytes at offset 8192)"},
        {"resources not last", SyntheticSectionedImage(relocLast, 2),
         "resource section \".rsrc\" is not its last section (\".reloc\" follows it)"},
        {"directory inside its section",
         With32(withResources, kPeResourceDirectoryField, Field(withResources, kPeResourceDirectoryField) + 16),
         "does not start its section \".rsrc\""},
        {"directory in no section", With32(withResources, kPeResourceDirectoryField, 0x900000), "lies in no section"},
        {"bytes behind the last section", overlay, "holds 100 bytes behind its last section's data"},
        {"data in the padding of an unaligned last section", unalignedWithData, "behind its last section's data"},
        {"headers too small for another section", With32(plain, kPeSizeOfHeadersField, kPeSectionTableOffset + 80),
         "no room behind its section table"},
        {"bytes behind the section table", tableByte, "no room behind its section table"},
        {"file alignment 0x300", With32(plain, kPeFileAlignmentField, 0x300), "FileAlignment 0x300"},
        {"section alignment below the file's", With32(plain, kPeSectionAlignmentField, 0x100),
         "SectionAlignment 0x100"},
        {"section data inside the headers", With32(plain, text + 20, 0x100), "inside the headers"},
        {"section data past the image", With32(plain, text + 16, 0x10000), "runs past the image's end"},
        {"resource data before another section's", With32(withResources, rsrcEntry + 20, 0x400),
         "before the end of the headers or another section's data"},
        {"resource section below another in memory", With32(withResources, text + kPeSectionHeaderSize + 12, 0x5000),
         "is not the last in memory: another section ends at RVA 0x5200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string refusal = WriteRefusal(c.Image);
        // Each message fragment must appear somewhere in the refusal.
        EXPECT_NE(refusal.find(c.Message), std::string::npos) << refusal;
    }
    // The reader, which the writer's callers run first, refuses a malformed directory.
    const TBytes malformed = With32(withResources, Field(withResources, rsrcEntry + 20) + 12, 0x40000000u);
    // 0x40000000 at the root's offset 12 gives 0 named and 16384 numbered entries, far more than
    // the section holds.
    EXPECT_THROW(ReadImageResources(malformed), EResourceError);
    EXPECT_EQ(WriteRefusal(plain), "");
    EXPECT_EQ(WriteRefusal(withResources), "");
    // This confirms that the patch really left the raw size off FileAlignment, so the check below
    // covers an unaligned last section.
    ASSERT_NE(Field(unaligned, rsrcEntry + 16) % Field(unaligned, kPeFileAlignmentField), 0u)
        << "an unaligned raw size";
    EXPECT_EQ(WriteRefusal(unaligned), "");
    // Two section headers take 80 bytes, so SizeOfHeaders at table + 80 leaves no room for a third
    // one, while table + 120 leaves room for one.
    EXPECT_EQ(WriteRefusal(With32(plain, kPeSizeOfHeadersField, kPeSectionTableOffset + 120)), "");
}

TEST(PeResources, BrandingKeepsTheLaunchersVersionStringsWhereNoneIsGiven)
{
    TVersionInfo launcher;
    launcher.SetVersion({0, 9, 0, 0});
    launcher.SetString(u"FileDescription", u"self-extracting package");
    launcher.SetString(u"ProductName", u"self-extracting package");
    launcher.SetString(u"FileVersion", u"0.9.0.0");
    launcher.SetString(u"OriginalFilename", u"launcher.exe");
    const TBytes image = ImageWithResources({Numbered(16, 1, 0x409, WriteVersionInfo(launcher)), kManifest});

    TBranding branding;
    // Only Version, Company and OriginalFilename are given, so every other string must keep the
    // launcher's text.
    branding.Version = TVersionNumber {2, 1, 0, 0};
    branding.Company = u"Example Ltd";
    branding.OriginalFilename = u"setup.exe";
    const TBytes branded = BrandLauncherImage(image, branding);
    ExpectSoundImage(image, branded);
    const TResourceList after = ReadImageResources(branded);
    EXPECT_EQ(KeysOf(after), (std::vector<std::string> {"16/1/1033", "24/1/1033"}));
    const TVersionInfo read = ReadVersionInfo(Find(after, "16/1/1033")->Data);
    // Version 2.1 puts major 2 in the high 16 bits and minor 1 in the low 16 bits: 0x00020001. The
    // last two parts, 0.0, give 0.
    EXPECT_EQ(read.Fixed.FileVersionMS, 0x00020001u);
    EXPECT_EQ(read.Fixed.ProductVersionLS, 0u);
    EXPECT_EQ(read.String(u"FileVersion"), u"2.1.0.0");
    EXPECT_EQ(read.String(u"ProductVersion"), u"2.1.0.0");
    EXPECT_EQ(read.String(u"CompanyName"), u"Example Ltd");
    EXPECT_EQ(read.String(u"OriginalFilename"), u"setup.exe");
    EXPECT_EQ(read.String(u"ProductName"), u"self-extracting package");  // not given: the launcher's
    EXPECT_EQ(read.String(u"FileDescription"), u"self-extracting package");
    EXPECT_EQ(Find(after, "24/1/1033")->Data, kManifest.Data);

    // Without a version resource in the launcher: one is made, #1 in 0409.
    const TBytes bare = BrandLauncherImage(SyntheticSectionedImage(SyntheticCodeAndData()), branding);
    const TResourceList made = ReadImageResources(bare);
    ASSERT_EQ(KeysOf(made), (std::vector<std::string> {"16/1/1033"}));
    EXPECT_EQ(ReadVersionInfo(made[0].Data).String(u"ProductName"), u"");
}

TEST(PeResources, BrandingRefusesAnIconThatHoldsThePayloadMarker)
{
    TBranding branding;
    TBytes data = BitmapIconData(16, 0);
    const std::string marker = "ZKI_SIZE";
    // The marker text is copied into the icon's pixel data at byte 100. Branding must then throw,
    // and ADD_FAILURE records the case where it returns.
    std::copy(marker.begin(), marker.end(), data.begin() + 100);
    branding.Icon = {{16, 16, 0, 1, 32, data}};
    try {
        BrandLauncherImage(SyntheticSectionedImage(SyntheticCodeAndData()), branding);
        ADD_FAILURE() << "branded";
    } catch (const EResourceError& error) {
        EXPECT_NE(std::string(error.what()).find("hold the payload marker's text"), std::string::npos) << error.what();
    }
}

}  // namespace

namespace {

const std::string kTrustInfoAsInvoker =
    "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security><requestedPrivileges>"
    "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"
    "</requestedPrivileges></security></trustInfo>";
const std::string kAdminElement = "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>";

}  // namespace

// The execution level is set by replacing the element whole, whatever
// form it had, and nothing else of the manifest changes.
TEST(PeResources, ManifestExecutionLevelReplacesTheElementWhole)
{
    const std::string head = "<?xml version=\"1.0\"?><assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\">";
    const std::string tail = "<application/></assembly>";
    // A namespace prefix on the element is kept. A longer element name does not match, so a new
    // trustInfo block with CRLF indentation is inserted before </assembly>, after all existing
    // content.
    const struct {
        const char* Name;
        std::string Before;
        std::string After;
    } cases[] = {
        {"the launcher's form", head + kTrustInfoAsInvoker + tail,
         head + "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security><requestedPrivileges>" +
             kAdminElement + "</requestedPrivileges></security></trustInfo>" + tail},
        {"other attributes, single quotes",
         head + "<requestedExecutionLevel uiAccess='true'  level = 'highestAvailable' />" + tail,
         head + kAdminElement + tail},
        {"a start and an end tag",
         head + "<requestedExecutionLevel level=\"asInvoker\"></requestedExecutionLevel>" + tail,
         head + kAdminElement + tail},
        {"a namespace prefix", head + "<v3:requestedExecutionLevel level=\"asInvoker\"/>" + tail,
         head + "<v3:requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>" + tail},
        {"a longer name is another element", head + "<requestedExecutionLevelX/>" + tail,
         head +
             "<requestedExecutionLevelX/><application/>  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\r\n"
             "    <security>\r\n      <requestedPrivileges>\r\n        " +
             kAdminElement + "\r\n      </requestedPrivileges>\r\n    </security>\r\n  </trustInfo>\r\n</assembly>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ManifestWithExecutionLevel(c.Before, TPrivileges::Admin), c.After);
    }
    const std::string user = ManifestWithExecutionLevel(head + kAdminElement + tail, TPrivileges::User);
    // TPrivileges::User writes level "asInvoker", with uiAccess "false" as for Admin.
    EXPECT_EQ(user, head + "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>" + tail);

    // Refused: a tag never closed, a start tag with no end tag, and texts with no "</assembly>" to
    // insert a new block before.
    for (const std::string& bad : {std::string("<assembly><requestedExecutionLevel level=\"asInvoker\""),
                                   std::string("<assembly><requestedExecutionLevel level=\"asInvoker\"></assembly>"),
                                   std::string("<assembly/>"), std::string()}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ManifestWithExecutionLevel(bad, TPrivileges::User), EResourceError);
    }
}

// In an image: the manifest #1 gets the level (a manifest is made when
// there is none); an image whose manifest already says it stays as it is.
TEST(PeResources, LauncherImageTakesThePackagesExecutionLevel)
{
    const std::string text = "<assembly>" + kTrustInfoAsInvoker + "<compatibility/></assembly>";
    const THandResource manifest = Numbered(24, 1, 0x409, TBytes(text.begin(), text.end()));
    const THandResource other = Numbered(24, 2, 0x409, TBytes(text.begin(), text.end()));
    const TBytes withManifest = ImageWithResources({manifest, other});
    // The manifest already asks for asInvoker, so the user level must return the image byte for
    // byte, with no rewrite.
    EXPECT_EQ(PrepareLauncherImage(withManifest, nullptr, TPrivileges::User), withManifest);

    const TBytes admin = PrepareLauncherImage(withManifest, nullptr, TPrivileges::Admin);
    ExpectSoundImage(withManifest, admin);
    TResourceList after = ReadImageResources(admin);
    ASSERT_EQ(KeysOf(after), (std::vector<std::string> {"24/1/1033", "24/2/1033"}));
    const std::string adminText(after[0].Data.begin(), after[0].Data.end());
    EXPECT_NE(adminText.find(kAdminElement), std::string::npos) << adminText;
    EXPECT_NE(adminText.find("<compatibility/></assembly>"), std::string::npos) << adminText;
    EXPECT_EQ(after[1].Data, other.Data) << "only #1 is the application's manifest";

    TBranding branding;
    branding.Version = TVersionNumber {1, 0, 0, 0};
    // A bare image always gets a manifest #1 at the user level, but a version resource only when
    // branding is given.
    for (const TBranding* given : std::vector<const TBranding*> {nullptr, &branding}) {
        SCOPED_TRACE(given ? "branded" : "not branded");
        const TBytes bare = SyntheticSectionedImage(SyntheticCodeAndData());
        const TResourceList made = ReadImageResources(PrepareLauncherImage(bare, given, TPrivileges::User));
        const TResource* added = Find(made, "24/1/1033");
        ASSERT_NE(added, nullptr);
        const std::string addedText(added->Data.begin(), added->Data.end());
        EXPECT_NE(addedText.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"),
                  std::string::npos)
            << addedText;
        EXPECT_EQ(Find(made, "16/1/1033") != nullptr, given != nullptr);
    }
}
