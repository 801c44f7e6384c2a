// Reading and writing the resource section of a PE image (PE32 or PE32+).
//
// Reading walks the three levels of directory tables with one bounds rule,
// TSectionBytes::Require, in front of every access, and a set of the
// tables already walked, so that every table is read once. Writing lays the
// tree out again from the flat list and places it where the old section
// stood (or behind the last section), then rewrites only the header fields
// that describe the section.
#include "package/PeResources.h"

#include <algorithm>
#include <set>

#include "package/PeHeaders.h"
#include "platform/ByteOrder.h"
#include "platform/Stream.h"
#include "platform/Unicode.h"

namespace zki {

namespace {

constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint32_t kOffsetMask = 0x7FFFFFFFu;
constexpr int kDirectoryTableSize = 16;
constexpr int kNamedCountField = 12;
constexpr int kNumberedCountField = 14;
constexpr int kDirectoryEntrySize = 8;
constexpr int kDataEntrySize = 16;
constexpr int kDataAlignment = 8;
constexpr int kLevels = 3;  // type, name, language
const char* const kLevelNames[kLevels] = {"type", "name", "language"};

// The largest resource section written: its offsets must fit 31 bits, and
// a package stays below 2 GiB anyway.
constexpr uint64_t kMaxSectionSize = 0x40000000u;

uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

[[noreturn]] void ThrowMalformed(const std::string& what)
{
    throw EResourceError("The launcher image's resource section is malformed: " + what);
}

// The section's bytes with the one bounds check every read goes through.
class TSectionBytes {
public:
    TSectionBytes(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    // count bytes at offset, which must lie inside the section.
    const uint8_t* Require(uint64_t offset, uint64_t count, const std::string& what) const
    {
        if (offset > size_ || count > size_ - offset) {
            ThrowMalformed(what + " (" + std::to_string(count) + " bytes at offset " + std::to_string(offset) +
                           ") runs past the section's end at " + std::to_string(size_));
        }
        return bytes_ + offset;
    }
    size_t Size() const { return size_; }

private:
    const uint8_t* bytes_;
    size_t size_;
};

TResourceId ReadEntryId(const TSectionBytes& section, uint32_t field, int level, uint64_t entryOffset)
{
    if ((field & kHighBit) == 0) {
        if (field > 0xFFFF) {
            ThrowMalformed("the " + std::string(kLevelNames[level]) + " entry at offset " +
                           std::to_string(entryOffset) + " has number " + std::to_string(field) + ", above 65535");
        }
        return TResourceId::Of(static_cast<uint16_t>(field));
    }
    if (level == kLevels - 1)
        ThrowMalformed("the language entry at offset " + std::to_string(entryOffset) + " has a name, not a number");
    const uint64_t at = field & kOffsetMask;
    const std::string what = "the name at offset " + std::to_string(at);
    const uint16_t length = GetLE16(section.Require(at, 2, what));
    if (length == 0) ThrowMalformed(what + " is empty");
    const uint8_t* units = section.Require(at + 2, uint64_t {length} * 2, what);
    std::u16string name(length, u'\0');
    for (uint16_t i = 0; i < length; ++i) name[i] = static_cast<char16_t>(GetLE16(units + 2 * i));
    return TResourceId::Of(std::move(name));
}

// The walk of one tree: tables seen, data bytes claimed.
struct TWalk {
    const TSectionBytes& Section;
    uint32_t SectionRva;
    std::set<uint64_t> Tables;
    uint64_t DataClaimed = 0;
    uint64_t NamesCopied = 0;
    TResourceList Resources;
};

// What the names copied into the list may add up to: a tree whose entries
// share one long name many times over is refused before it costs more.
uint64_t NameBudget(size_t sectionSize) { return std::max<uint64_t>(uint64_t {1} << 20, 8 * uint64_t {sectionSize}); }

void WalkTable(TWalk& walk, uint64_t tableOffset, int level, TResource& path)
{
    const std::string what =
        "the " + std::string(kLevelNames[level]) + " directory at offset " + std::to_string(tableOffset);
    if (!walk.Tables.insert(tableOffset).second) ThrowMalformed(what + " is reached a second time");
    const uint8_t* table = walk.Section.Require(tableOffset, kDirectoryTableSize, what);
    const uint64_t count = uint64_t {GetLE16(table + kNamedCountField)} + GetLE16(table + kNumberedCountField);
    const uint8_t* entries = walk.Section.Require(tableOffset + kDirectoryTableSize, count * kDirectoryEntrySize,
                                                  what + " with " + std::to_string(count) + " entries");
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t entryOffset = tableOffset + kDirectoryTableSize + i * kDirectoryEntrySize;
        const uint8_t* entry = entries + i * kDirectoryEntrySize;
        const TResourceId id = ReadEntryId(walk.Section, GetLE32(entry), level, entryOffset);
        const uint32_t target = GetLE32(entry + 4);
        const bool isTable = (target & kHighBit) != 0;
        if (level == 0) path.Type = id;
        if (level == 1) path.Name = id;
        if (level < kLevels - 1) {
            if (!isTable) {
                ThrowMalformed("the " + std::string(kLevelNames[level]) + " entry at offset " +
                               std::to_string(entryOffset) + " points at data, not at a directory");
            }
            WalkTable(walk, target & kOffsetMask, level + 1, path);
            continue;
        }
        if (isTable) {
            ThrowMalformed("the language entry at offset " + std::to_string(entryOffset) +
                           " points at a directory, not at data");
        }
        path.Language = id.Number;
        const std::string dataWhat = "the data entry at offset " + std::to_string(target);
        const uint8_t* dataEntry = walk.Section.Require(target, kDataEntrySize, dataWhat);
        const uint32_t rva = GetLE32(dataEntry);
        const uint32_t size = GetLE32(dataEntry + 4);
        if (rva < walk.SectionRva) {
            ThrowMalformed(dataWhat + " names RVA " + HexText(rva) + ", before the section's start at " +
                           HexText(walk.SectionRva));
        }
        walk.DataClaimed += size;
        if (walk.DataClaimed > walk.Section.Size()) {
            ThrowMalformed("the data entries claim " + std::to_string(walk.DataClaimed) +
                           " bytes by the one at offset " + std::to_string(target) + ", more than the section's " +
                           std::to_string(walk.Section.Size()));
        }
        const uint8_t* data =
            walk.Section.Require(uint64_t {rva} - walk.SectionRva, size, dataWhat + "'s data at RVA " + HexText(rva));
        path.CodePage = GetLE32(dataEntry + 8);
        path.Data.assign(data, data + size);
        walk.NamesCopied += 2 * (uint64_t {path.Type.Name.size()} + path.Name.Name.size());
        if (walk.NamesCopied > NameBudget(walk.Section.Size())) {
            ThrowMalformed("the names of the resources up to the entry at offset " + std::to_string(entryOffset) +
                           " add up to more than " + std::to_string(NameBudget(walk.Section.Size())) + " bytes");
        }
        walk.Resources.push_back(path);
    }
}

// Directory tables, laid out: each table's entries and where its own
// table stands.
struct TLayoutNode {
    TResourceId Id;
    std::vector<size_t> Children;  // nodes of the next level, or resources at the last level
    uint64_t Offset = 0;
};

// One entry of a directory table: its ID, where its name stands (for a
// named ID) and the entry's target field.
struct TDirectoryEntry {
    TResourceId Id;
    uint64_t NameOffset = 0;
    uint32_t Target = 0;
};

// Writes the directory table at offset of out: the counts of named and
// numbered entries, then each entry's ID field and target. what names the
// level in the error for more than 65535 entries.
void PutDirectoryTable(std::vector<uint8_t>& out, uint64_t offset, const std::vector<TDirectoryEntry>& entries,
                       const char* what)
{
    if (entries.size() > 0xFFFF)
        throw EResourceError(std::string("The resources hold more than 65535 ") + what + " in one directory");
    uint16_t named = 0;
    for (const TDirectoryEntry& e : entries) named = static_cast<uint16_t>(named + (e.Id.IsName() ? 1 : 0));
    PutLE16(out.data() + offset + kNamedCountField, named);
    PutLE16(out.data() + offset + kNumberedCountField, static_cast<uint16_t>(entries.size() - named));
    for (size_t i = 0; i < entries.size(); ++i) {
        const TDirectoryEntry& e = entries[i];
        uint8_t* entry = out.data() + offset + kDirectoryTableSize + i * kDirectoryEntrySize;
        PutLE32(entry, e.Id.IsName() ? kHighBit | static_cast<uint32_t>(e.NameOffset) : uint32_t {e.Id.Number});
        PutLE32(entry + 4, e.Target);
    }
}

void PutName(std::vector<uint8_t>& out, uint64_t at, const std::u16string& name)
{
    PutLE16(out.data() + at, static_cast<uint16_t>(name.size()));
    for (size_t i = 0; i < name.size(); ++i) PutLE16(out.data() + at + 2 + 2 * i, name[i]);
}

uint32_t ReadOptional32(const std::vector<uint8_t>& image, const TPeHeaders& headers, int field)
{
    return GetLE32(image.data() + headers.OptionalOffset + field);
}

void PutOptional32(std::vector<uint8_t>& image, const TPeHeaders& headers, int field, uint32_t value)
{
    PutLE32(image.data() + headers.OptionalOffset + field, value);
}

bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

std::string SectionName(const TPeSection& section)
{
    std::string name;
    for (uint8_t c : section.Name) {
        if (c == 0) break;
        name += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return "\"" + name + "\"";
}

// The extent of a section in memory.
uint64_t VirtualEnd(const TPeSection& section)
{
    return uint64_t {section.VirtualAddress} + std::max(section.VirtualSize, section.SizeOfRawData);
}

// The headers of image that the resource reader and writer need.
struct TImageView {
    TPeHeaders Headers;
    std::vector<TPeSection> Sections;
    std::array<uint32_t, 2> ResourceDirectory {};
};

TImageView ViewImage(const std::vector<uint8_t>& image)
{
    TMemoryStream stream(image);
    TImageView view;
    view.Headers = ReadPeHeaders(stream, stream.Size(), kPeResourceDirectory, "resource");
    if (!view.Headers.IsPe) throw EResourceError("The launcher image is no PE file (it does not start with \"MZ\")");
    view.Sections = ReadPeSections(stream, stream.Size(), view.Headers);
    view.ResourceDirectory = ReadPeDataDirectory(stream, view.Headers, kPeResourceDirectory);
    for (const TPeSection& s : view.Sections) {
        if (s.SizeOfRawData != 0 && uint64_t {s.PointerToRawData} + s.SizeOfRawData > image.size()) {
            throw EResourceError("The launcher image's section " + SectionName(s) + " (" +
                                 std::to_string(s.SizeOfRawData) + " bytes at offset " +
                                 std::to_string(s.PointerToRawData) + ") runs past the image's end at " +
                                 std::to_string(image.size()));
        }
    }
    return view;
}

// The index of the section that holds rva, or -1.
int SectionHolding(const std::vector<TPeSection>& sections, uint32_t rva)
{
    for (size_t i = 0; i < sections.size(); ++i) {
        if (rva >= sections[i].VirtualAddress && rva < VirtualEnd(sections[i])) return static_cast<int>(i);
    }
    return -1;
}

// The image's section and file alignments.
struct TAlignments {
    uint32_t Section = 0;
    uint32_t File = 0;
};

// Where a new resource section goes.
struct TSectionPlace {
    size_t Index = 0;        // its entry in the section table
    bool Replacing = false;  // in the place of the image's resource section
    TPeSection Section;      // its header; the data's file offset is decided
};

// The image's alignments, once it is known to take a new resource section:
// no certificate table (resources go into the unsigned image) and
// alignments that read.
TAlignments CheckImageTakesResources(const std::vector<uint8_t>& image, const TImageView& view)
{
    const TPeHeaders& headers = view.Headers;
    if (headers.RvaCount > kPeSecurityDirectory) {
        TMemoryStream stream(image);
        const std::array<uint32_t, 2> security = ReadPeDataDirectory(stream, headers, kPeSecurityDirectory);
        if (security[0] != 0 || security[1] != 0) {
            throw EResourceError("The launcher image carries a certificate table (" + std::to_string(security[1]) +
                                 " bytes at offset " + std::to_string(security[0]) +
                                 "): write resources into the unsigned image, then sign");
        }
    }
    TAlignments alignments;
    alignments.Section = ReadOptional32(image, headers, kOptionalSectionAlignment);
    alignments.File = ReadOptional32(image, headers, kOptionalFileAlignment);
    const uint32_t sectionAlignment = alignments.Section, fileAlignment = alignments.File;
    if (!IsPowerOfTwo(fileAlignment) || !IsPowerOfTwo(sectionAlignment) || sectionAlignment < fileAlignment) {
        throw EResourceError("The launcher image's alignments do not read: FileAlignment " + HexText(fileAlignment) +
                             ", SectionAlignment " + HexText(sectionAlignment));
    }
    return alignments;
}

// Where the new resource section goes: in the old one's place when that is
// the last section, else behind the last; its header with the file offset
// of its data decided. Refuses images where a section or trailing bytes
// would be overwritten.
TSectionPlace PlaceResourceSection(const std::vector<uint8_t>& image, const TImageView& view,
                                   const TAlignments& alignments)
{
    const TPeHeaders& headers = view.Headers;
    const uint32_t sectionAlignment = alignments.Section, fileAlignment = alignments.File;
    const std::vector<TPeSection>& sections = view.Sections;
    const uint32_t sizeOfHeaders = ReadOptional32(image, headers, kOptionalSizeOfHeaders);
    const uint64_t tableEnd = headers.SectionTableOffset + uint64_t {sections.size()} * kPeSectionTableEntrySize;

    // Where the new section goes: in the old one's place, or behind the last.
    const uint32_t rva = view.ResourceDirectory[0];
    const bool replacing = rva != 0 || view.ResourceDirectory[1] != 0;
    size_t index = sections.size();
    if (replacing) {
        const int holding = SectionHolding(sections, rva);
        if (holding < 0) ThrowMalformed("the resource directory at RVA " + HexText(rva) + " lies in no section");
        index = static_cast<size_t>(holding);
        if (sections[index].VirtualAddress != rva) {
            throw EResourceError("The launcher image's resource directory at RVA " + HexText(rva) +
                                 " does not start its section " + SectionName(sections[index]) + " at RVA " +
                                 HexText(sections[index].VirtualAddress) + ": the section holds more than resources");
        }
        if (index + 1 != sections.size()) {
            throw EResourceError("The launcher image's resource section " + SectionName(sections[index]) +
                                 " is not its last section (" + SectionName(sections[index + 1]) +
                                 " follows it), so a new one cannot take its place; link the resources last");
        }
    }
    const uint64_t headerEnd = replacing ? tableEnd : tableEnd + kPeSectionTableEntrySize;

    // The other sections, in the file and in memory, must all lie before
    // the place of the new one and behind the headers.
    uint64_t rawEnd = headerEnd;  // the end of the other sections' data in the file
    uint64_t virtualEnd = 0;      // the end of the other sections in memory
    for (size_t i = 0; i < sections.size(); ++i) {
        if (i == index) continue;
        const TPeSection& s = sections[i];
        if (s.SizeOfRawData != 0) {
            if (s.PointerToRawData < headerEnd) {
                throw EResourceError("The launcher image's section " + SectionName(s) + " has its data at offset " +
                                     std::to_string(s.PointerToRawData) + ", inside the headers that end at " +
                                     std::to_string(headerEnd));
            }
            rawEnd = std::max(rawEnd, uint64_t {s.PointerToRawData} + s.SizeOfRawData);
        }
        virtualEnd = std::max(virtualEnd, VirtualEnd(s));
    }
    TPeSection section;
    if (replacing) {
        section = sections[index];
        if (section.SizeOfRawData != 0 && section.PointerToRawData < rawEnd) {
            throw EResourceError("The launcher image's resource section " + SectionName(section) +
                                 " has its data at offset " + std::to_string(section.PointerToRawData) +
                                 ", before the end of the headers or another section's data at " +
                                 std::to_string(rawEnd));
        }
        if (section.VirtualAddress < virtualEnd) {
            throw EResourceError("The launcher image's resource section " + SectionName(section) + " at RVA " +
                                 HexText(section.VirtualAddress) + " is not the last in memory: another section " +
                                 "ends at RVA " + HexText(static_cast<uint32_t>(virtualEnd)));
        }
        if (section.SizeOfRawData != 0) rawEnd = uint64_t {section.PointerToRawData} + section.SizeOfRawData;
    } else {
        const uint64_t needed = headerEnd;
        if (sections.size() >= 0xFFFF || needed > sizeOfHeaders || needed > image.size() ||
            !std::all_of(image.begin() + static_cast<ptrdiff_t>(tableEnd),
                         image.begin() + static_cast<ptrdiff_t>(needed), [](uint8_t b) { return b == 0; })) {
            throw EResourceError("The launcher image has no room behind its section table (at offset " +
                                 std::to_string(tableEnd) + ", SizeOfHeaders " + std::to_string(sizeOfHeaders) +
                                 ") for the header of a new resource section");
        }
        const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
        std::copy(name, name + 8, section.Name.begin());
        section.VirtualAddress =
            static_cast<uint32_t>(AlignUp(std::max<uint64_t>(virtualEnd, sizeOfHeaders), sectionAlignment));
        section.Characteristics = kPeSectionInitializedData | kPeSectionMemRead;
    }
    // The image's bytes end with the sections' data (or with the headers).
    // Zero bytes up to the file alignment are the linker's padding of a
    // last section whose raw size it left unaligned.
    const uint64_t dataEnd = std::max<uint64_t>(rawEnd, std::min<uint64_t>(sizeOfHeaders, image.size()));
    const bool onlyPadding =
        image.size() <= AlignUp(dataEnd, fileAlignment) &&
        std::all_of(image.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(dataEnd, image.size())), image.end(),
                    [](uint8_t b) { return b == 0; });
    if (image.size() > dataEnd && !onlyPadding) {
        throw EResourceError("The launcher image holds " + std::to_string(image.size() - dataEnd) +
                             " bytes behind its last section's data (from offset " + std::to_string(dataEnd) +
                             "), which a new resource section would overwrite");
    }
    if (section.SizeOfRawData == 0) section.PointerToRawData = static_cast<uint32_t>(AlignUp(dataEnd, fileAlignment));
    return {index, replacing, section};
}

// The image with content as its resource section at place: the section
// table, SizeOfImage, SizeOfInitializedData, the resource directory and
// the checksum updated.
std::vector<uint8_t> RewriteImage(const std::vector<uint8_t>& image, const TImageView& view,
                                  const TAlignments& alignments, TSectionPlace place,
                                  const std::vector<uint8_t>& content)
{
    const TPeHeaders& headers = view.Headers;
    const std::vector<TPeSection>& sections = view.Sections;
    const uint32_t sectionAlignment = alignments.Section, fileAlignment = alignments.File;
    const size_t index = place.Index;
    const bool replacing = place.Replacing;
    TPeSection& section = place.Section;
    const uint64_t rawSize = AlignUp(content.size(), fileAlignment);
    const uint64_t newImageSize = AlignUp(uint64_t {section.VirtualAddress} + content.size(), sectionAlignment);
    if (uint64_t {section.PointerToRawData} + rawSize > kMaxSectionSize || newImageSize > 0xFFFFFFFFu)
        throw EResourceError("The launcher image with its new resource section would be too large");

    std::vector<uint8_t> out(image.begin(), image.begin() + std::min<ptrdiff_t>(section.PointerToRawData,
                                                                                static_cast<ptrdiff_t>(image.size())));
    out.resize(section.PointerToRawData, 0);
    out.insert(out.end(), content.begin(), content.end());
    out.resize(static_cast<size_t>(section.PointerToRawData + rawSize), 0);

    const uint32_t oldRawSize = section.SizeOfRawData;
    section.VirtualSize = static_cast<uint32_t>(content.size());
    section.SizeOfRawData = static_cast<uint32_t>(rawSize);
    uint8_t* entry = out.data() + headers.SectionTableOffset + index * kPeSectionTableEntrySize;
    if (!replacing) {
        std::fill(entry, entry + kPeSectionTableEntrySize, 0);
        std::copy(section.Name.begin(), section.Name.end(), entry);
        PutLE32(entry + 12, section.VirtualAddress);
        PutLE32(entry + 36, section.Characteristics);
        PutLE16(out.data() + headers.FileHeaderOffset + kFileHeaderNumberOfSections,
                static_cast<uint16_t>(sections.size() + 1));
    }
    PutLE32(entry + 8, section.VirtualSize);
    PutLE32(entry + 16, section.SizeOfRawData);
    PutLE32(entry + 20, section.PointerToRawData);

    PutOptional32(out, headers, kOptionalSizeOfImage, static_cast<uint32_t>(newImageSize));
    if (section.Characteristics & kPeSectionInitializedData) {
        const uint32_t initialized = ReadOptional32(out, headers, kOptionalSizeOfInitializedData);
        PutOptional32(out, headers, kOptionalSizeOfInitializedData,
                      static_cast<uint32_t>(initialized - oldRawSize + section.SizeOfRawData));
    }
    uint8_t* directory = out.data() + headers.DirectoriesOffset + kPeResourceDirectory * kPeDataDirectorySize;
    PutLE32(directory, section.VirtualAddress);
    PutLE32(directory + 4, static_cast<uint32_t>(content.size()));
    const size_t checkSumAt = static_cast<size_t>(headers.OptionalOffset + kOptionalCheckSum);
    PutLE32(out.data() + checkSumAt, ComputePeCheckSum(out.data(), out.size(), checkSumAt));
    return out;
}

}  // namespace

bool operator<(const TResourceId& a, const TResourceId& b)
{
    if (a.IsName() != b.IsName()) return a.IsName();
    if (a.IsName()) return a.Name < b.Name;
    return a.Number < b.Number;
}

std::string ResourceIdText(const TResourceId& id)
{
    if (!id.IsName()) return "#" + std::to_string(id.Number);
    try {
        return "\"" + Utf8FromUtf16(id.Name) + "\"";
    } catch (const EInvalidText&) {
        return "\"(a name that is no valid UTF-16)\"";
    }
}

void SortResources(TResourceList& resources)
{
    auto key = [](const TResource& r) { return std::tie(r.Type, r.Name, r.Language); };
    std::stable_sort(resources.begin(), resources.end(),
                     [&](const TResource& a, const TResource& b) { return key(a) < key(b); });
    for (size_t i = 1; i < resources.size(); ++i) {
        if (key(resources[i - 1]) == key(resources[i])) {
            const TResource& r = resources[i];
            throw EResourceError("The resource of type " + ResourceIdText(r.Type) + ", name " + ResourceIdText(r.Name) +
                                 ", language " + std::to_string(r.Language) + " appears twice");
        }
    }
}

TResourceList ParseResourceSection(const uint8_t* section, size_t size, uint32_t sectionRva)
{
    const TSectionBytes bytes(section, size);
    TWalk walk {bytes, sectionRva, {}, 0, 0, {}};
    TResource path;
    WalkTable(walk, 0, 0, path);
    SortResources(walk.Resources);
    return std::move(walk.Resources);
}

std::vector<uint8_t> LayOutResourceSection(TResourceList resources, uint32_t sectionRva)
{
    SortResources(resources);
    // The tree: level 0 is the root alone, level 1 the types, level 2 the
    // (type, name) pairs; a level-2 node's children are resource indexes.
    std::vector<TLayoutNode> types;
    std::vector<TLayoutNode> names;
    for (size_t i = 0; i < resources.size(); ++i) {
        const TResource& r = resources[i];
        if (types.empty() || !(types.back().Id == r.Type)) types.push_back({r.Type, {}, 0});
        if (names.empty() || !(names.back().Id == r.Name) || types.back().Children.empty() ||
            types.back().Children.back() != names.size() - 1) {
            types.back().Children.push_back(names.size());
            names.push_back({r.Name, {}, 0});
        }
        names.back().Children.push_back(i);
    }

    auto tableSize = [](size_t entries) { return kDirectoryTableSize + uint64_t {entries} * kDirectoryEntrySize; };
    uint64_t at = tableSize(types.size());
    for (TLayoutNode& t : types) {
        t.Offset = at;
        at += tableSize(t.Children.size());
    }
    for (TLayoutNode& n : names) {
        n.Offset = at;
        at += tableSize(n.Children.size());
    }
    const uint64_t dataEntries = at;
    at += uint64_t {resources.size()} * kDataEntrySize;
    // Each name once per table that names it: type names, then resource names.
    std::vector<uint64_t> typeNameAt(types.size(), 0);
    std::vector<uint64_t> nameAt(names.size(), 0);
    auto placeName = [&](const TResourceId& id, uint64_t& where) {
        if (!id.IsName()) return;
        if (id.Name.size() > 0xFFFF)
            throw EResourceError("The resource name " + ResourceIdText(id) + " is longer than 65535 units");
        where = at;
        at += 2 + 2 * uint64_t {id.Name.size()};
    };
    for (size_t i = 0; i < types.size(); ++i) placeName(types[i].Id, typeNameAt[i]);
    for (size_t i = 0; i < names.size(); ++i) placeName(names[i].Id, nameAt[i]);
    std::vector<uint64_t> dataAt(resources.size(), 0);
    for (size_t i = 0; i < resources.size(); ++i) {
        at = AlignUp(at, kDataAlignment);
        dataAt[i] = at;
        at += resources[i].Data.size();
        if (at > kMaxSectionSize) {
            throw EResourceError("The resources take more than " + std::to_string(kMaxSectionSize) +
                                 " bytes, too many for a resource section");
        }
    }
    if (uint64_t {sectionRva} + at > 0xFFFFFFFFu)
        throw EResourceError("The resource section at RVA " + HexText(sectionRva) + " would end past 4 GiB");

    std::vector<uint8_t> out(static_cast<size_t>(at), 0);
    std::vector<TDirectoryEntry> entries;
    for (size_t i = 0; i < types.size(); ++i)
        entries.push_back({types[i].Id, typeNameAt[i], kHighBit | static_cast<uint32_t>(types[i].Offset)});
    PutDirectoryTable(out, 0, entries, "types");
    for (const TLayoutNode& t : types) {
        entries.clear();
        for (size_t n : t.Children)
            entries.push_back({names[n].Id, nameAt[n], kHighBit | static_cast<uint32_t>(names[n].Offset)});
        PutDirectoryTable(out, t.Offset, entries, "names");
    }
    for (const TLayoutNode& n : names) {
        entries.clear();
        for (size_t r : n.Children) {
            entries.push_back({TResourceId::Of(resources[r].Language), 0,
                               static_cast<uint32_t>(dataEntries + uint64_t {r} * kDataEntrySize)});
        }
        PutDirectoryTable(out, n.Offset, entries, "languages");
    }
    for (size_t r = 0; r < resources.size(); ++r) {
        uint8_t* entry = out.data() + dataEntries + r * kDataEntrySize;
        PutLE32(entry, static_cast<uint32_t>(sectionRva + dataAt[r]));
        PutLE32(entry + 4, static_cast<uint32_t>(resources[r].Data.size()));
        PutLE32(entry + 8, resources[r].CodePage);
        std::copy(resources[r].Data.begin(), resources[r].Data.end(), out.begin() + static_cast<ptrdiff_t>(dataAt[r]));
    }
    for (size_t i = 0; i < types.size(); ++i) {
        if (types[i].Id.IsName()) PutName(out, typeNameAt[i], types[i].Id.Name);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].Id.IsName()) PutName(out, nameAt[i], names[i].Id.Name);
    }
    return out;
}

TResourceList ReadImageResources(const std::vector<uint8_t>& image)
{
    const TImageView view = ViewImage(image);
    const uint32_t rva = view.ResourceDirectory[0];
    if (rva == 0 && view.ResourceDirectory[1] == 0) return {};
    const int index = SectionHolding(view.Sections, rva);
    if (index < 0) ThrowMalformed("the resource directory at RVA " + HexText(rva) + " lies in no section");
    const TPeSection& s = view.Sections[static_cast<size_t>(index)];
    // The section's bytes from the directory on: what the file holds of it,
    // and no more than its size in memory.
    uint64_t loaded = s.SizeOfRawData;
    if (s.VirtualSize != 0) loaded = std::min<uint64_t>(loaded, s.VirtualSize);
    const uint64_t skip = rva - s.VirtualAddress;
    if (skip >= loaded) {
        ThrowMalformed("the resource directory at RVA " + HexText(rva) + " lies past the data the file holds of " +
                       SectionName(s));
    }
    return ParseResourceSection(image.data() + s.PointerToRawData + skip, static_cast<size_t>(loaded - skip), rva);
}

std::vector<uint8_t> WriteImageResources(const std::vector<uint8_t>& image, const TResourceList& resources)
{
    const TImageView view = ViewImage(image);
    const TAlignments alignments = CheckImageTakesResources(image, view);
    const TSectionPlace place = PlaceResourceSection(image, view, alignments);
    return RewriteImage(image, view, alignments, place, LayOutResourceSection(resources, place.Section.VirtualAddress));
}

}  // namespace zki
