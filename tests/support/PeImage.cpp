/*
 * Builds synthetic PE images byte by byte for tests. SyntheticPeHeaders writes the DOS and PE
 * signatures, the file header and an optional header with 16 zeroed directories. SyntheticPeImage
 * pads that to 400 bytes around a marker, and AppendSignature and CertificateEntry add a
 * certificate table behind it. SyntheticSectionedImage adds a section table and file-aligned
 * section data, placing each section with SyntheticSectionRva, and HandBuiltResourceSection lays
 * out a resource tree for one such section. Field positions for PE32 and PE32+ differ through
 * DirectoriesOffset alone.
 */
#include "support/PeImage.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/ByteOrder.h"

namespace zki {

namespace {

constexpr int kDirectoryCount = 16;
constexpr size_t kImageSize = 400;

// The data directories start 96 bytes into a PE32 optional header and 112 into a PE32+ one, whose
// earlier fields take 16 more bytes.
size_t DirectoriesOffset(bool pe32Plus) { return pe32Plus ? 112 : 96; }

void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

// NumberOfRvaAndSizes is the 4 bytes just before the directories: 88 + 96 - 4 = 180 for PE32, 196
// for PE32+.
size_t PeRvaCountField(bool pe32Plus) { return kPeOptionalHeaderOffset + DirectoriesOffset(pe32Plus) - 4; }

// Each directory entry is 8 bytes, so entry 4 lies 32 bytes in: offset 216 for PE32.
size_t PeSecurityDirectoryField(bool pe32Plus) { return kPeOptionalHeaderOffset + DirectoriesOffset(pe32Plus) + 4 * 8; }

std::vector<uint8_t> SyntheticPeHeaders(bool pe32Plus)
{
    // 96 + 16 * 8 = 224 bytes for PE32 and 240 for PE32+, making the header block 312 or 328
    // bytes; every field not set below stays zero.
    const size_t optionalSize = DirectoriesOffset(pe32Plus) + kDirectoryCount * 8;
    std::vector<uint8_t> image(kPeOptionalHeaderOffset + optionalSize, 0);
    image[0] = 'M';
    image[1] = 'Z';
    PutLE32(image.data() + kPeLfanewField, kPeHeaderOffset);
    image[kPeHeaderOffset] = 'P';
    image[kPeHeaderOffset + 1] = 'E';
    Put16(image, kPeHeaderOffset + 4, pe32Plus ? 0x8664 : 0x14c);  // Machine: AMD64 or i386
    Put16(image, kPeSizeOfOptionalHeaderField, static_cast<uint16_t>(optionalSize));
    Put16(image, kPeOptionalHeaderOffset, pe32Plus ? 0x20b : 0x10b);
    PutLE32(image.data() + PeRvaCountField(pe32Plus), kDirectoryCount);
    return image;
}

std::vector<uint8_t> SyntheticPeImage(bool pe32Plus)
{
    std::vector<uint8_t> image = SyntheticPeHeaders(pe32Plus);
    const std::string marker = "ZKI_SIZEXXXX";
    // For PE32 the marker lands at 312 + 16 = 328 and ends at 340, inside the 400 bytes; for PE32+
    // it lands at 344.
    image.resize(image.size() + 16, 0x90);
    image.insert(image.end(), marker.begin(), marker.end());
    image.resize(kImageSize, 0x90);
    return image;
}

std::vector<uint8_t> CertificateEntry(uint32_t dwLength)
{
    std::vector<uint8_t> entry(dwLength, 0x30);
    PutLE32(entry.data(), dwLength);
    Put16(entry, 4, 0x0200);
    Put16(entry, 6, 0x0002);
    // Rounds up to a multiple of 8: dwLength 13 gives 16 bytes, the last three zero.
    entry.resize((dwLength + 7) / 8 * 8, 0);
    return entry;
}

void AppendSignature(std::vector<uint8_t>& package, size_t padding, const std::vector<uint8_t>& table, bool pe32Plus)
{
    package.insert(package.end(), padding, 0);
    const size_t field = PeSecurityDirectoryField(pe32Plus);
    // The security directory holds a file offset rather than an RVA, so it gets the package size
    // after the padding, which is where the table begins.
    PutLE32(package.data() + field, static_cast<uint32_t>(package.size()));
    PutLE32(package.data() + field + 4, static_cast<uint32_t>(table.size()));
    package.insert(package.end(), table.begin(), table.end());
}

// --- images with sections -----------------------------------------------------

namespace {

// AlignTo(700, 0x200) is 0x400; 0 stays 0.
uint32_t AlignTo(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

void PutText16(std::vector<uint8_t>& bytes, size_t at, const std::u16string& text)
{
    // A 16-bit count of UTF-16 units, then the units, with no terminator.
    Put16(bytes, at, static_cast<uint16_t>(text.size()));
    for (size_t i = 0; i < text.size(); ++i) Put16(bytes, at + 2 + 2 * i, text[i]);
}

}  // namespace

uint32_t SyntheticSectionRva(const std::vector<TSyntheticSection>& sections, size_t index)
{
    uint32_t rva = kSyntheticSectionAlignment;
    for (size_t i = 0; i < index; ++i)
        rva +=
            AlignTo(std::max<uint32_t>(static_cast<uint32_t>(sections[i].Data.size()), 1), kSyntheticSectionAlignment);
    return rva;
}

size_t PeResourceDirectoryField(bool pe32Plus) { return kPeOptionalHeaderOffset + DirectoriesOffset(pe32Plus) + 2 * 8; }

size_t PeSectionTableOffset(bool pe32Plus)
{
    return kPeOptionalHeaderOffset + DirectoriesOffset(pe32Plus) + kDirectoryCount * 8;
}

std::vector<uint8_t> SyntheticSectionedImage(const std::vector<TSyntheticSection>& sections, int resourceIndex,
                                             bool pe32Plus)
{
    std::vector<uint8_t> image = SyntheticPeHeaders(pe32Plus);
    Put16(image, kPeNumberOfSectionsField, static_cast<uint16_t>(sections.size()));
    // Characteristics: executable, and a 32-bit machine or one with large addresses.
    Put16(image, kPeHeaderOffset + 22, pe32Plus ? 0x0022 : 0x0102);
    PutLE32(image.data() + kPeSectionAlignmentField, kSyntheticSectionAlignment);
    PutLE32(image.data() + kPeFileAlignmentField, kSyntheticFileAlignment);
    PutLE32(image.data() + kPeSizeOfHeadersField, kSyntheticHeadersSize);
    PutLE32(image.data() + kPeCheckSumField, 0x12345678);
    // The section table is written inside these 0x400 header bytes, which leave room for 17
    // entries of 40 bytes in either layout.
    image.resize(kSyntheticHeadersSize, 0);

    uint32_t initialized = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        const TSyntheticSection& s = sections[i];
        const auto size = static_cast<uint32_t>(s.Data.size());
        // An empty section gets raw size 0 and, below, a zero data pointer.
        const uint32_t raw = AlignTo(size, kSyntheticFileAlignment);
        const auto offset = static_cast<uint32_t>(image.size());
        uint8_t* entry = image.data() + PeSectionTableOffset(pe32Plus) + i * kPeSectionHeaderSize;
        // Names longer than 8 bytes are cut; shorter ones keep the zeros already in the table.
        std::copy(s.Name.begin(), s.Name.begin() + static_cast<ptrdiff_t>(std::min<size_t>(s.Name.size(), 8)), entry);
        PutLE32(entry + 8, size);
        PutLE32(entry + 12, SyntheticSectionRva(sections, i));
        PutLE32(entry + 16, raw);
        PutLE32(entry + 20, raw == 0 ? 0 : offset);
        PutLE32(entry + 36, s.Characteristics);
        // Only sections with the initialized-data flag count: for SyntheticCodeAndData the .text
        // section's 0x400 raw bytes are left out and .data adds 0x200.
        if (s.Characteristics & kSyntheticInitializedData) initialized += raw;
        image.insert(image.end(), s.Data.begin(), s.Data.end());
        // Padding to raw keeps the next section file-aligned, e.g. .text at 0x400 and .data at
        // 0x800.
        image.resize(offset + raw, 0);
    }
    const uint32_t end = SyntheticSectionRva(sections, sections.size());
    PutLE32(image.data() + kPeSizeOfImageField, end);
    PutLE32(image.data() + kPeSizeOfInitializedDataField, initialized);
    if (resourceIndex >= 0) {
        const auto index = static_cast<size_t>(resourceIndex);
        const size_t field = PeResourceDirectoryField(pe32Plus);
        PutLE32(image.data() + field, SyntheticSectionRva(sections, index));
        // The directory gets the section's unpadded data size, not its raw size.
        PutLE32(image.data() + field + 4, static_cast<uint32_t>(sections[index].Data.size()));
    }
    return image;
}

std::vector<TSyntheticSection> SyntheticCodeAndData()
{
    const std::string marker = "ZKI_SIZEXXXX";
    std::vector<uint8_t> data(64, 0x11);
    data.insert(data.end(), marker.begin(), marker.end());
    // The marker sits at offset 64 of .data, which is file offset 0x840 in a
    // SyntheticSectionedImage of these two sections.
    data.resize(300, 0x22);
    return {{".text", std::vector<uint8_t>(700, 0xCC), kSyntheticCode}, {".data", data, kSyntheticData}};
}

std::vector<uint8_t> HandBuiltResourceSection(const std::vector<THandResource>& resources, uint32_t rva)
{
    // The tree's shape: types, each with its names, each with its languages.
    struct TName {
        size_t First = 0;
        size_t Count = 0;
    };
    struct TType {
        std::vector<TName> Names;
    };
    std::vector<TType> types;
    for (size_t i = 0; i < resources.size(); ++i) {
        const THandResource& r = resources[i];
        // A resource joins a group only when it matches its immediate predecessor, so equal types
        // and names must be adjacent in the input or they become separate entries.
        const bool sameType = i > 0 && resources[i - 1].TypeName == r.TypeName && resources[i - 1].Type == r.Type;
        const bool sameName = sameType && resources[i - 1].NameName == r.NameName && resources[i - 1].Name == r.Name;
        if (!sameType) types.emplace_back();
        if (!sameName) types.back().Names.push_back({i, 0});
        ++types.back().Names.back().Count;
    }
    auto tableSize = [](size_t entries) { return 16 + 8 * entries; };
    std::vector<uint8_t> out;
    // Appends zeroed bytes and returns their offset; every offset in the tree is relative to the
    // section start.
    auto grow = [&](size_t size) {
        const size_t at = out.size();
        out.resize(at + size, 0);
        return at;
    };
    // Every name is written at the end; remember where each entry wants one.
    std::vector<std::pair<size_t, std::u16string>> nameFields;
    auto putTable = [&](size_t at, size_t named, size_t numbered) {
        Put16(out, at + 12, static_cast<uint16_t>(named));
        Put16(out, at + 14, static_cast<uint16_t>(numbered));
    };
    std::vector<std::pair<size_t, size_t>> dataFields;  // data entry, resource
    const size_t root = grow(tableSize(types.size()));
    size_t namedTypes = 0;
    for (size_t t = 0; t < types.size(); ++t) {
        const THandResource& first = resources[types[t].Names.front().First];
        const size_t rootEntry = root + 16 + 8 * t;
        if (!first.TypeName.empty()) {
            ++namedTypes;
            nameFields.emplace_back(rootEntry, first.TypeName);
        } else {
            PutLE32(out.data() + rootEntry, first.Type);
        }
        const size_t typeTable = grow(tableSize(types[t].Names.size()));
        // The high bit marks an entry that points to another table rather than to a data entry.
        PutLE32(out.data() + rootEntry + 4, 0x80000000u | static_cast<uint32_t>(typeTable));
        size_t namedNames = 0;
        for (size_t n = 0; n < types[t].Names.size(); ++n) {
            const TName& name = types[t].Names[n];
            const THandResource& r = resources[name.First];
            const size_t typeEntry = typeTable + 16 + 8 * n;
            if (!r.NameName.empty()) {
                ++namedNames;
                nameFields.emplace_back(typeEntry, r.NameName);
            } else {
                PutLE32(out.data() + typeEntry, r.Name);
            }
            const size_t nameTable = grow(tableSize(name.Count));
            PutLE32(out.data() + typeEntry + 4, 0x80000000u | static_cast<uint32_t>(nameTable));
            putTable(nameTable, 0, name.Count);
            for (size_t l = 0; l < name.Count; ++l) {
                // Each data entry is 16 bytes whose RVA and size are filled in at the end. With
                // one resource of type 3 and name 1, the root is at 0, the type table at 24, the
                // name table at 48 and the data entry at 72, so the data starts at 88.
                const size_t dataEntry = grow(16);
                PutLE32(out.data() + nameTable + 16 + 8 * l, resources[name.First + l].Language);
                PutLE32(out.data() + nameTable + 16 + 8 * l + 4, static_cast<uint32_t>(dataEntry));
                dataFields.emplace_back(dataEntry, name.First + l);
            }
        }
        putTable(typeTable, namedNames, types[t].Names.size() - namedNames);
    }
    putTable(root, namedTypes, types.size() - namedTypes);
    // Names go after all tables and data entries; each waiting name field gets the name's offset
    // with the high bit set.
    for (const auto& [field, name] : nameFields) {
        const size_t at = grow(2 + 2 * name.size());
        PutText16(out, at, name);
        PutLE32(out.data() + field, 0x80000000u | static_cast<uint32_t>(at));
    }
    for (const auto& [entry, index] : dataFields) {
        // Pads to a 4-byte boundary: at 90 bytes it adds 2.
        grow((4 - out.size() % 4) % 4);
        const std::vector<uint8_t>& data = resources[index].Data;
        const size_t at = grow(data.size());
        std::copy(data.begin(), data.end(), out.begin() + static_cast<ptrdiff_t>(at));
        // Data entries hold RVAs, so the section's load address is added to the offset.
        PutLE32(out.data() + entry, rva + static_cast<uint32_t>(at));
        PutLE32(out.data() + entry + 4, static_cast<uint32_t>(data.size()));
    }
    return out;
}

}  // namespace zki
