// Reading and writing version resources. Reading goes block by block, each
// block's length checked against its parent's end before anything inside
// it is read; every loop over children advances by a block's length of at
// least its 6-byte header, so a malformed tree ends the walk, never
// stalls it.
#include "package/VersionInfo.h"

#include <algorithm>

#include "platform/ByteOrder.h"
#include "platform/Unicode.h"

namespace zki {

namespace {

// Every block starts with these three 16-bit fields, so a valid block is at least 6 bytes long;
// the child loops depend on that to always move forward.
constexpr size_t kBlockHeaderSize = 6;  // wLength, wValueLength, wType
// 13 fields of 32 bits: the signature, the structure version, then the eleven fields of
// TFixedFileInfo (13 × 4 = 52).
constexpr size_t kFixedSize = 52;       // VS_FIXEDFILEINFO
constexpr uint32_t kFixedSignature = 0xFEEF04BDu;
constexpr uint32_t kFixedStructVersion = 0x00010000u;
constexpr uint16_t kTypeBinary = 0;
constexpr uint16_t kTypeText = 1;
// End refuses any block longer than this, since wLength could not hold it.
constexpr size_t kMaxResourceSize = 0xFFFF;  // a 16-bit wLength
// Four 5-digit parts and three dots make 23 characters, so any longer text cannot parse;
// ParseVersionNumber rejects it before scanning.
constexpr size_t kMaxVersionText = 23;       // "65535.65535.65535.65535"
const std::u16string kRootKey = u"VS_VERSION_INFO";
const std::u16string kStringFileInfo = u"StringFileInfo";
const std::u16string kVarFileInfo = u"VarFileInfo";
const std::u16string kTranslation = u"Translation";
// The only table WriteVersionInfo writes, and the one ReadVersionInfo prefers; when reading, it is
// matched with the hex letters folded to upper case.
const std::u16string kStringTable = u"040904B0";  // English (United States), UTF-16
constexpr uint16_t kTableLanguage = 0x0409;
constexpr uint16_t kTableCodePage = 0x04B0;

// Rounds up to a multiple of 4, for example 13 to 16; 16 stays 16.
size_t Align4(size_t offset) { return (offset + 3) & ~size_t {3}; }

[[noreturn]] void ThrowMalformed(const std::string& what)
{
    throw EVersionInfoError("The launcher image's version information is malformed: " + what);
}

// Offsets into the resource bytes. ReadBlock guarantees Start + 6 <= End <= the parent's end and
// ValueStart <= End, so readers bounded by End never leave the vector.
struct TBlock {
    size_t Start = 0;
    size_t End = 0;  // Start + wLength
    uint16_t ValueLength = 0;
    std::u16string Key;
    size_t ValueStart = 0;  // behind the key and its padding; at most End
};

// The checks run in order: the header must fit before limit before wLength is read, wLength must
// cover at least the header, and the block must end within its parent. Only then is the key read,
// unit by unit up to its NUL, and never past End.
TBlock ReadBlock(const std::vector<uint8_t>& bytes, size_t start, size_t limit)
{
    const std::string where = "the block at offset " + std::to_string(start);
    // start > limit is tested first so that limit - start cannot wrap around.
    if (start > limit || limit - start < kBlockHeaderSize) ThrowMalformed(where + " is cut short by its parent's end");
    TBlock block;
    block.Start = start;
    const size_t length = GetLE16(bytes.data() + start);
    // A length below 6 would put End before the key; it would also let a child loop fail to
    // advance.
    if (length < kBlockHeaderSize) ThrowMalformed(where + " gives length " + std::to_string(length));
    if (length > limit - start) {
        ThrowMalformed(where + " gives length " + std::to_string(length) + ", past its parent's end at offset " +
                       std::to_string(limit));
    }
    block.End = start + length;
    block.ValueLength = GetLE16(bytes.data() + start + 2);
    size_t at = start + kBlockHeaderSize;
    bool terminated = false;
    // A single odd byte left before End is not read, and a key that runs to End without a NUL is
    // rejected below.
    while (at + 2 <= block.End) {
        const char16_t unit = static_cast<char16_t>(GetLE16(bytes.data() + at));
        at += 2;
        if (unit == 0) {
            terminated = true;
            break;
        }
        block.Key += unit;
    }
    if (!terminated) ThrowMalformed(where + " has a key without its terminating NUL");
    // Clamped so that value readers never start past the block: with Start 0, length 10 and key
    // "A" ending at 10, Align4 gives 12, so ValueStart becomes 10.
    block.ValueStart = std::min(Align4(at), block.End);
    return block;
}

// Calls visit for each child of parent, the first at or behind `from`.
// Zero bytes where a child would start end the children (padding).
template <typename Visit>
void ForEachChild(const std::vector<uint8_t>& bytes, const TBlock& parent, size_t from, Visit visit)
{
    // from is usually the parent's value end, so the first child starts at the next 4-byte
    // boundary behind the value.
    size_t at = Align4(from);
    // The header must fit before the parent's end. Since ReadBlock makes child.End at least at +
    // 6, the next at is always further on, so the loop ends on any input.
    while (at + kBlockHeaderSize <= parent.End) {
        // A zero wLength is taken as trailing padding and ends the children without an error.
        if (GetLE16(bytes.data() + at) == 0) break;
        // A child that runs past its parent throws, which aborts the whole ReadVersionInfo.
        const TBlock child = ReadBlock(bytes, at, parent.End);
        visit(child);
        at = Align4(child.End);
    }
}

// A string's value: the UTF-16 units behind its key, up to the first NUL.
std::u16string ReadText(const std::vector<uint8_t>& bytes, const TBlock& block)
{
    // wValueLength is not used here; the text runs to its NUL or to the block's end, whichever
    // comes first.
    std::u16string text;
    for (size_t at = block.ValueStart; at + 2 <= block.End; at += 2) {
        const char16_t unit = static_cast<char16_t>(GetLE16(bytes.data() + at));
        if (unit == 0) break;
        text += unit;
    }
    return text;
}

// Only a to f are folded to upper case, so "040904b0" matches "040904B0"; other characters must
// match exactly.
bool SameKeyFoldingHex(const std::u16string& a, const std::u16string& b)
{
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'f' ? static_cast<char16_t>(c - u'a' + u'A') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

// Writes blocks one after another; Begin and End bracket a block.
class TBlockWriter {
public:
    // Writes a header whose length is a placeholder of 0, to be filled in by End, then the key.
    // The padding before the header puts the block on a 4-byte boundary, and the padding after the
    // key aligns the value. The returned start must go to End, and Begin and End calls must nest
    // like the blocks they write.
    size_t Begin(const std::u16string& key, uint16_t type, uint16_t valueLength)
    {
        Pad();
        const size_t start = bytes_.size();
        Put16(0);
        Put16(valueLength);
        Put16(type);
        PutText(key);
        Pad();
        return start;
    }
    // The length covers everything written since start, children included, so each child's End
    // must come before its parent's End.
    void End(size_t start)
    {
        const size_t length = bytes_.size() - start;
        if (length > kMaxResourceSize) {
            throw EVersionInfoError("The version information would take " + std::to_string(length) +
                                    " bytes, more than its format's 65535");
        }
        // The length is patched in place at the block's start, over the 0 that Begin wrote.
        PutLE16(bytes_.data() + start, static_cast<uint16_t>(length));
    }
    void Put16(uint16_t value)
    {
        bytes_.push_back(static_cast<uint8_t>(value));
        bytes_.push_back(static_cast<uint8_t>(value >> 8));
    }
    void Put32(uint32_t value)
    {
        Put16(static_cast<uint16_t>(value));
        Put16(static_cast<uint16_t>(value >> 16));
    }
    // The units and a NUL.
    void PutText(const std::u16string& text)
    {
        for (char16_t unit : text) Put16(unit);
        Put16(0);
    }
    // Moves the bytes out, so it is meant to be the writer's last call.
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    // Aligns to the whole output's size; the root starts at offset 0, so this is also alignment
    // within the resource.
    void Pad()
    {
        while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    }
    std::vector<uint8_t> bytes_;
};

// The UTF-8 text of a key for a message, lone surrogates shown as '?'.
std::string KeyText(const std::u16string& key)
{
    // Every unit in the surrogate range, paired or not, becomes '?', so the UTF-8 conversion is
    // given no surrogate units.
    std::u16string clean = key;
    for (char16_t& unit : clean) {
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = u'?';
    }
    return Utf8FromUtf16(clean);
}

// A key or value fit for the table: no NUL, not too long.
void CheckText(const std::u16string& text, const std::u16string& key, bool isKey)
{
    // Both messages name the key: a bad key reads as the string name, a bad value as the string of
    // that key.
    const std::string what = isKey ? "string name \"" + KeyText(key) + "\"" : "string " + KeyText(key);
    if (text.find(u'\0') != std::u16string::npos) throw EVersionInfoError("The version " + what + " holds a NUL");
    if (text.size() > kVersionTextMaxUnits) {
        throw EVersionInfoError("The version " + what + " is " + std::to_string(text.size()) +
                                " UTF-16 units long, more than " + std::to_string(kVersionTextMaxUnits));
    }
}

}  // namespace

// The loop runs to i == size, so the end of the text closes the last part as a dot would. For
// example, "1.2" gives [1,2,0,0] and "1..2" fails on empty part 2. Because value stays at most
// 65535 before each multiplication, the uint32_t never overflows.
TVersionNumber ParseVersionNumber(const std::string& text)
{
    const std::string quoted = "The version \"" + text + "\" ";
    if (text.size() > kMaxVersionText) {
        throw EVersionInfoError("The version text (" + std::to_string(text.size()) +
                                " characters) is longer than 65535.65535.65535.65535");
    }
    if (text.empty()) throw EVersionInfoError("The version text is empty; give 1 to 4 numbers such as 1.2.0");
    TVersionNumber version {};
    size_t part = 0;
    uint32_t value = 0;
    bool digits = false;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            if (!digits) throw EVersionInfoError(quoted + "has an empty part " + std::to_string(part + 1));
            // The fifth part of "1.2.3.4.5" closes with part already 4 and is rejected.
            if (part == version.size()) throw EVersionInfoError(quoted + "has more than 4 parts");
            version[part++] = static_cast<uint16_t>(value);
            value = 0;
            digits = false;
            continue;
        }
        if (text[i] < '0' || text[i] > '9') {
            throw EVersionInfoError(quoted + "holds '" + std::string(1, text[i]) + "', neither a digit nor a dot");
        }
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
        digits = true;
        // "65536" grows 6, 65, 655, 6553, 65536 and is rejected on its fifth digit.
        if (value > 0xFFFF) throw EVersionInfoError(quoted + "has part " + std::to_string(part + 1) + " above 65535");
    }
    return version;
}

std::string VersionNumberText(const TVersionNumber& version)
{
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]) + "." +
           std::to_string(version[3]);
}

// The first exact match wins; a missing key and an empty value both return empty.
std::u16string TVersionInfo::String(const std::u16string& key) const
{
    for (const auto& [k, v] : Strings) {
        if (k == key) return v;
    }
    return {};
}

void TVersionInfo::SetString(const std::u16string& key, const std::u16string& value)
{
    // Only the first string with that key is replaced; any later duplicates keep their values.
    for (auto& [k, v] : Strings) {
        if (k == key) {
            v = value;
            return;
        }
    }
    Strings.emplace_back(key, value);
}

void TVersionInfo::SetVersion(const TVersionNumber& version)
{
    // [1,2,3,4] gives MS 0x00010002 and LS 0x00030004; the product version is set to the same
    // values.
    Fixed.FileVersionMS = static_cast<uint32_t>(version[0]) << 16 | version[1];
    Fixed.FileVersionLS = static_cast<uint32_t>(version[2]) << 16 | version[3];
    Fixed.ProductVersionMS = Fixed.FileVersionMS;
    Fixed.ProductVersionLS = Fixed.FileVersionLS;
}

TVersionInfo ReadVersionInfo(const std::vector<uint8_t>& resource)
{
    const TBlock root = ReadBlock(resource, 0, resource.size());
    if (root.Key != kRootKey) ThrowMalformed("its root block is not \"VS_VERSION_INFO\"");
    TVersionInfo info;
    // A ValueLength of 0 means there is no fixed part, and Fixed keeps the defaults of
    // TFixedFileInfo.
    if (root.ValueLength != 0) {
        // Both the declared length and the bytes actually in the block must reach 52.
        if (root.ValueLength < kFixedSize || root.End - root.ValueStart < kFixedSize) {
            const size_t held = std::min<size_t>(root.ValueLength, root.End - root.ValueStart);
            ThrowMalformed("its fixed part has " + std::to_string(held) + " bytes, fewer than 52");
        }
        const uint8_t* fixed = resource.data() + root.ValueStart;
        if (GetLE32(fixed) != kFixedSignature) ThrowMalformed("its fixed part lacks the signature 0xfeef04bd");
        uint32_t* fields[] = {&info.Fixed.FileVersionMS,    &info.Fixed.FileVersionLS, &info.Fixed.ProductVersionMS,
                              &info.Fixed.ProductVersionLS, &info.Fixed.FileFlagsMask, &info.Fixed.FileFlags,
                              &info.Fixed.FileOS,           &info.Fixed.FileType,      &info.Fixed.FileSubtype,
                              &info.Fixed.FileDateMS,       &info.Fixed.FileDateLS};
        // The fields start at offset 8, behind the signature and the structure version; the
        // structure version is skipped.
        for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = GetLE32(fixed + 8 + 4 * i);
    }
    // The 040904B0 table when there is one, else the first.
    bool haveTable = false;
    // Once a preferred table is taken, every later table is ignored.
    bool havePreferred = false;
    // For the binary root, ValueLength counts bytes, so children start behind the value. If that
    // offset lies past End, ForEachChild finds no children.
    ForEachChild(resource, root, root.ValueStart + root.ValueLength, [&](const TBlock& child) {
        if (child.Key != kStringFileInfo) return;
        ForEachChild(resource, child, child.ValueStart, [&](const TBlock& table) {
            const bool preferred = SameKeyFoldingHex(table.Key, kStringTable);
            // A later preferred table replaces an earlier other table, which is why the strings
            // are cleared first. For example, tables "040704B0" then "040904B0" yield the second
            // table's strings.
            if (havePreferred || (haveTable && !preferred)) return;
            info.Strings.clear();
            ForEachChild(resource, table, table.ValueStart,
                         [&](const TBlock& entry) { info.Strings.emplace_back(entry.Key, ReadText(resource, entry)); });
            haveTable = true;
            havePreferred = preferred;
        });
    });
    return info;
}

std::vector<uint8_t> WriteVersionInfo(const TVersionInfo& info)
{
    TBlockWriter writer;
    // The root's value length is given in bytes, the 52 bytes written just below.
    const size_t root = writer.Begin(kRootKey, kTypeBinary, kFixedSize);
    const TFixedFileInfo& f = info.Fixed;
    // The signature, the structure version and the eleven fields make the 13 words of kFixedSize.
    for (uint32_t field : {kFixedSignature, kFixedStructVersion, f.FileVersionMS, f.FileVersionLS, f.ProductVersionMS,
                           f.ProductVersionLS, f.FileFlagsMask, f.FileFlags, f.FileOS, f.FileType, f.FileSubtype,
                           f.FileDateMS, f.FileDateLS}) {
        writer.Put32(field);
    }
    // The container blocks are text blocks with no value, only children.
    const size_t stringFileInfo = writer.Begin(kStringFileInfo, kTypeText, 0);
    const size_t table = writer.Begin(kStringTable, kTypeText, 0);
    for (const auto& [key, value] : info.Strings) {
        // The checks run before the entry's Begin, so a throw leaves nothing half-written that
        // could be used.
        CheckText(key, key, true);
        CheckText(value, key, false);
        // Counted in UTF-16 units with the NUL: "abc" gives 4. CheckText keeps this below 65535.
        const size_t entry = writer.Begin(key, kTypeText, static_cast<uint16_t>(value.size() + 1));
        writer.PutText(value);
        writer.End(entry);
    }
    // The blocks are closed in the reverse order of their Begin, so each length includes its
    // children.
    writer.End(table);
    writer.End(stringFileInfo);
    const size_t varFileInfo = writer.Begin(kVarFileInfo, kTypeText, 0);
    // The value length is in bytes here: two 16-bit values make 4.
    const size_t translation = writer.Begin(kTranslation, kTypeBinary, 4);
    writer.Put16(kTableLanguage);
    writer.Put16(kTableCodePage);
    writer.End(translation);
    writer.End(varFileInfo);
    // The root is closed last, so its length covers the whole resource, and End raises if that
    // passes 65535.
    writer.End(root);
    return writer.Take();
}

std::u16string VersionTextFromUtf8(const std::string& text, const std::string& what)
{
    // Validity is checked before conversion, so Utf16FromUtf8 is given only valid UTF-8.
    if (!IsValidUtf8(text)) throw EVersionInfoError(what + ": the text is not valid UTF-8");
    const std::u16string units = Utf16FromUtf8(text);
    for (char16_t unit : units) {
        // NUL falls under 0x20, so text that passes here also passes WriteVersionInfo's NUL check.
        if (unit < 0x20 || unit == 0x7F) {
            throw EVersionInfoError(what + ": the text holds a control character (code " +
                                    std::to_string(static_cast<unsigned>(unit)) + ")");
        }
    }
    // The length is counted in UTF-16 units, so a character outside the Basic Multilingual Plane
    // counts as 2.
    if (units.size() > kVersionTextMaxUnits) {
        throw EVersionInfoError(what + ": the text is " + std::to_string(units.size()) +
                                " UTF-16 units long, more than " + std::to_string(kVersionTextMaxUnits));
    }
    return units;
}

}  // namespace zki
