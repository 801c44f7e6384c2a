// The resources of a PE image (PE32 or PE32+): the resource section's directory tree
// read into a flat list, and the list laid out again as a new resource
// section that becomes the image's last section.
//
// The tree has three levels, as the PE format lays it out: types, names
// and languages. Each directory table is 16 bytes (flags, time stamp,
// version, the count of named entries, the count of numbered entries)
// followed by 8-byte entries, named ones first (sorted by name), numbered
// ones after them (sorted by number). An entry's first word is a number, or
// with its high bit set the section offset of a name (a 16-bit length and
// that many UTF-16 units); its second word is, with its high bit set, the
// section offset of the next level's table, else (at the language level)
// the section offset of a 16-byte data entry: the data's RVA, its size, its
// code page and a reserved word.
//
// Everything read here is untrusted: every offset and count is checked
// against the section before it is used, a directory table may be reached
// only once (so a tree that points back into itself is refused, not
// walked), and the data entries may not claim more bytes in all than the
// section holds. A malformed tree raises EResourceError naming the offset
// and what is wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace zki {

// Resources that cannot be read or written; the message says why.
class EResourceError : public Exception {
public:
    using Exception::Exception;
};

// Resource types used here (numbered types of the PE format).
constexpr uint16_t kResourceTypeIcon = 3;
constexpr uint16_t kResourceTypeGroupIcon = 14;
constexpr uint16_t kResourceTypeVersion = 16;
constexpr uint16_t kResourceTypeManifest = 24;
constexpr uint16_t kLanguageEnglishUs = 0x0409;

// A type or a name: a number, or a UTF-16 name (never empty).
struct TResourceId {
    std::u16string Name;  // empty for a numbered entry
    uint16_t Number = 0;

    static TResourceId Of(uint16_t number) { return {{}, number}; }
    static TResourceId Of(std::u16string name) { return {std::move(name), 0}; }
    bool IsName() const { return !Name.empty(); }
    bool operator==(const TResourceId&) const = default;
};

// The directory order: names before numbers, names by their UTF-16 units,
// numbers ascending.
bool operator<(const TResourceId& a, const TResourceId& b);

// "#14" or "\"NAME\"" (the name as UTF-8), for messages.
std::string ResourceIdText(const TResourceId& id);

// One resource: its place in the tree and its bytes.
struct TResource {
    TResourceId Type;
    TResourceId Name;
    uint16_t Language = 0;
    uint32_t CodePage = 0;
    std::vector<uint8_t> Data;
};

// Resources in directory order (type, name, language), no key twice.
using TResourceList = std::vector<TResource>;

// Sorts resources into directory order. Raises EResourceError when two
// share type, name and language.
void SortResources(TResourceList& resources);

// The resources of a resource section: size bytes at section, loaded at
// sectionRva. Raises EResourceError when the tree is malformed.
TResourceList ParseResourceSection(const uint8_t* section, size_t size, uint32_t sectionRva);

// A resource section holding resources (sorted here), to be loaded at
// sectionRva: the directory tables breadth first, the data entries, the
// names, then each resource's data on an 8-byte boundary. Raises
// EResourceError when two resources share a key or the section would not
// fit the format's 31-bit offsets.
std::vector<uint8_t> LayOutResourceSection(TResourceList resources, uint32_t sectionRva);

// The resources of a PE image (empty when its resource directory is
// empty). Raises EPackageError when its headers do not read and
// EResourceError when the resource directory does not.
TResourceList ReadImageResources(const std::vector<uint8_t>& image);

// The image with its resource section replaced by one holding resources:
// the new section takes the old one's place, which must be the image's
// last section, or is added behind the last section when the image has
// none. Every other byte of the image stays as it was, except the fields
// that describe the section: its section table entry (and NumberOfSections
// for a new one), SizeOfImage, SizeOfInitializedData, the resource data
// directory and the CheckSum, computed again. Raises EResourceError (or
// EPackageError for headers that do not read) for an image it cannot
// change without harm: one that carries a certificate table,
// a resource section that is not the last section or does not start at its
// section's start, bytes behind the last section's data, no room for
// another section header, or alignments that are no powers of two.
std::vector<uint8_t> WriteImageResources(const std::vector<uint8_t>& image, const TResourceList& resources);

}  // namespace zki
