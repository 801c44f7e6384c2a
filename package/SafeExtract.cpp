/*
 * Turns an entry name's bytes into checked path parts, maps them under the extractor's target
 * while inspecting every existing directory on the way, and writes each entry through a temporary
 * file beside its destination. Stage creates the missing directories, checks the path again,
 * expands and verifies into a file opened with CreateExclusive, and only then keeps that file.
 * Commit renames it over the destination and sets its time, and Discard removes it. Extract is
 * Stage followed by Commit.
 */
#include "package/SafeExtract.h"

#include "instcompress/DosDateTime.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Strings.h"
#include "platform/Unicode.h"

namespace zki {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool OnlyDotsAndSpaces(const std::string& part) { return part.find_first_not_of(". ") == std::string::npos; }

#ifdef _WIN32
// The stem is cut at the first dot, stripped of trailing spaces and upper-cased, so "com1 .log"
// gives "COM1" and is refused, while "COM10" has five characters and passes.
bool IsReservedDeviceName(const std::string& part)
{
    // The device names stay devices with any extension: "nul.txt" is NUL.
    std::string stem = part.substr(0, part.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = UpCaseAscii(c);
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices) {
        if (stem == device) return true;
    }
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '0' &&
           stem[3] <= '9';
}
#endif

// Two hex digits of a byte below 0x100.
void AppendHexByte(std::string& out, unsigned byte)
{
    // Upper-case digits; TemporaryNameBeside lowers them afterwards for its suffix.
    constexpr const char* kDigits = "0123456789ABCDEF";
    out += kDigits[(byte >> 4) & 0xF];
    out += kDigits[byte & 0xF];
}

}  // namespace

// The reason goes through DisplayEntryName too, since reasons quote paths built from the name.
EUnsafeEntryName::EUnsafeEntryName(const std::string& name, const std::string& reason)
        : Exception("refused entry name \"" + DisplayEntryName(name) + "\": " + DisplayEntryName(reason))
{
}

std::vector<std::string> EntryNameParts(const std::string& nameBytes)
{
    // The one place where an entry name's bytes become text.
    const std::string name = NameTextFromBytes(nameBytes);
    // These checks run on the whole name before splitting, so a colon or control character
    // anywhere refuses it.
    if (name.empty()) throw EUnsafeEntryName(name, "the name is empty");
    if (IsSeparator(name.front())) throw EUnsafeEntryName(name, "the name is an absolute path");
    if (name.find(':') != std::string::npos)
        throw EUnsafeEntryName(name, "the name carries a drive letter or stream name (':')");
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            throw EUnsafeEntryName(name, "the name contains a control character");
    }
    std::vector<std::string> parts;
    size_t start = 0;
    // Either separator ends a part, so "a\\\\b" or a trailing "a/" yields an empty part and is
    // refused.
    while (true) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        std::string part = name.substr(start, end - start);
        if (part.empty()) throw EUnsafeEntryName(name, "the name has an empty part");
        if (part == "..") throw EUnsafeEntryName(name, "the name contains a \"..\" part");
        // Besides "." and "...", this also refuses parts made only of spaces, under the same
        // message.
        if (OnlyDotsAndSpaces(part)) throw EUnsafeEntryName(name, "the name has a part made only of dots");
#ifdef _WIN32
        // Windows drops trailing dots and spaces from names, so "a." and "a" would name the same
        // file.
        if (part.back() == '.' || part.back() == ' ')
            throw EUnsafeEntryName(name, "a part of the name ends in a dot or space");
        if (IsReservedDeviceName(part)) throw EUnsafeEntryName(name, "a part of the name is a device name");
#endif
        parts.push_back(std::move(part));
        if (end == name.size()) break;
        start = end + 1;
    }
    return parts;
}

std::string DisplayEntryName(const std::string& name)
{
    const std::string text = NameTextFromBytes(name);
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // 0x100 lies outside every byte value and marks a byte that is copied unchanged.
        unsigned code = 0x100;  // none
        if (byte < 0x20 || byte == 0x7F) {
            code = byte;
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            code = static_cast<unsigned char>(text[i + 1]);  // U+0080..U+009F
            ++i;
        }
        if (code == 0x100) {
            shown += text[i];
            continue;
        }
        switch (code) {
        case 0x1B: shown += "\\e"; break;
        case '\t': shown += "\\t"; break;
        case '\n': shown += "\\n"; break;
        case '\r': shown += "\\r"; break;
        default: shown += "\\x"; AppendHexByte(shown, code);
        }
    }
    return shown;
}

void ExpandAndVerify(TZKInstCompress& component, TStream& dest, const TEntryHeader& header, TStream& archive,
                     const std::string& compressID)
{
    component.ExpandAndVerifyEntry({dest, archive, header, compressID});
}

TTemporaryFile::~TTemporaryFile()
{
    if (!keep_) RemovePath(path_);
}

std::string TemporaryNameBeside(const std::string& path)
{
    const std::string directory = ParentPath(path);
    const std::string prefix = "." + FileNameOf(path) + ".";
    // Each miss advances a 64-bit linear congruential step, and the loop runs until a missing name
    // turns up. The CreateExclusive open in Stage fails rather than reuse a file that appeared
    // after this check.
    for (uint64_t random = SystemRandom();; random = random * 6364136223846793005ull + 1442695040888963407ull) {
        // Twelve hex digits of the random number.
        std::string suffix;
        // Shifts 40 down to 0 take the low six bytes, which gives twelve hex digits, for example
        // "dir/.app.exe.0123456789ab.zkitmp".
        for (int shift = 40; shift >= 0; shift -= 8)
            AppendHexByte(suffix, static_cast<unsigned>(random >> shift) & 0xFF);
        for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
        std::string candidate = JoinPath(directory, prefix + suffix + ".zkitmp");
        if (PathKindOf(candidate) == TPathKind::Missing) return candidate;
    }
}

TSafeExtractor::TSafeExtractor(std::string target, TLinkPolicy links) : target_(std::move(target)), links_(links)
{
    // An empty target becomes ".", so destinations are built relative to the working directory.
    if (target_.empty()) target_ = ".";
}

std::string TSafeExtractor::Destination(const std::string& name) const
{
    const std::vector<std::string> parts = EntryNameParts(name);
    const auto refuseLink = [&](const std::string& link) {
        throw EUnsafeEntryName(name,
                               "\"" + link + "\" is a link (a junction or a symbolic link), which is not followed");
    };
    // Under StayInside a target that is itself a link is followed: root is its resolved path.
    if (links_ == TLinkPolicy::Refuse && PathKindOf(target_) == TPathKind::SymbolicLink) refuseLink(target_);
    const std::string root = ResolvedPath(target_);
    std::string current = target_;
    // Only the parent parts are walked here; the last part is checked at the destination below.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        current = JoinPath(current, parts[i]);
        const TPathKind kind = PathKindOf(current);
        // Once a part is missing, no deeper part can exist.
        if (kind == TPathKind::Missing) break;  // the rest is created fresh
        if (kind == TPathKind::SymbolicLink) {
            if (links_ == TLinkPolicy::Refuse) refuseLink(current);
            const std::string resolved = ResolvedPath(current);
            if (!IsPathInside(root, resolved))
                throw EUnsafeEntryName(name, "it would land outside the target directory through the symbolic link \"" +
                                                 current + "\"");
            if (!IsDirectoryPath(resolved)) throw EUnsafeEntryName(name, "\"" + current + "\" is not a directory");
        } else if (kind != TPathKind::Directory) {
            throw EUnsafeEntryName(name, "\"" + current + "\" is in the way and is not a directory");
        }
    }
    std::string destination = target_;
    for (const std::string& part : parts) destination = JoinPath(destination, part);
    const TPathKind there = PathKindOf(destination);
    if (there == TPathKind::Directory)
        throw EUnsafeEntryName(name, "a directory \"" + destination + "\" stands where the file goes");
    // Under StayInside a link at the destination is accepted, and Commit's rename replaces the
    // link itself.
    if (there == TPathKind::SymbolicLink && links_ == TLinkPolicy::Refuse) refuseLink(destination);
    return destination;
}

std::string TSafeExtractor::Extract(TZKInstCompress& component, const TEntryHeader& header, const std::string& name,
                                    TStream& archive, const std::string& compressID) const
{
    // Extract does not use the directory list that Stage appends to.
    std::vector<std::string> created;
    const TStagedFile staged = Stage(component, header, name, archive, compressID, created);
    Commit(staged);
    return staged.Destination;
}

TSafeExtractor::TStagedFile TSafeExtractor::Stage(TZKInstCompress& component, const TEntryHeader& header,
                                                  const std::string& name, TStream& archive,
                                                  const std::string& compressID,
                                                  std::vector<std::string>& createdDirectories) const
{
    TStagedFile staged;
    staged.Destination = Destination(name);
    staged.DateTime = header.DateTime;
    // The directories that do not exist yet, outermost first.
    std::vector<std::string> missing;
    // The walk climbs until an existing path or the root (where ParentPath returns its argument).
    // Inserting at the front keeps the list outermost first.
    for (std::string up = ParentPath(staged.Destination); !up.empty() && up != ParentPath(up); up = ParentPath(up)) {
        if (PathKindOf(up) != TPathKind::Missing) break;
        missing.insert(missing.begin(), up);
    }
    CreateDirectories(ParentPath(staged.Destination));
    // The directories are recorded before anything is written, so a later failure still reports
    // them to the caller.
    createdDirectories.insert(createdDirectories.end(), missing.begin(), missing.end());
    staged.CreatedDirectories = missing;
    // The directories exist now; look once more in case one was a link.
    Destination(name);
    // Until Keep, the destructor removes this file, so a throw from the open or the expansion
    // leaves no temporary file behind.
    TTemporaryFile temporary(TemporaryNameBeside(staged.Destination));
    {
        // The inner scope closes the file before it is kept and later renamed.
        TFileStream file(temporary.Path(), TFileMode::CreateExclusive);
        ExpandAndVerify(component, file, header, archive, compressID);
    }
    temporary.Keep();
    staged.Temporary = temporary.Path();
    return staged;
}

// The rename comes before the time is set, so the time lands on the file at its final name.
void TSafeExtractor::Commit(const TStagedFile& staged)
{
    // Replaces an older file, or a symbolic link itself, never its target.
    RenameReplacing(staged.Temporary, staged.Destination);
    // A file system without times keeps its own.
    if (const auto when = UnixFromDosDateTime(staged.DateTime)) SetModificationTime(staged.Destination, *when);
}

void TSafeExtractor::Discard(const TStagedFile& staged) { RemovePath(staged.Temporary); }

}  // namespace zki
