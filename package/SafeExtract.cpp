#include "package/SafeExtract.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>

#include "package/DosDateTime.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Unicode.h"

namespace zki {

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool OnlyDotsAndSpaces(const std::string& part)
{
    return part.find_first_not_of(". ") == std::string::npos;
}

#ifdef _WIN32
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
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '0' && stem[3] <= '9';
}
#endif

// True when path lies inside root (both canonical), root itself excluded.
bool IsInside(const fs::path& root, const fs::path& path)
{
    const fs::path relative = path.lexically_relative(root);
    if (relative.empty() || relative == ".") return false;
    return *relative.begin() != "..";
}

fs::path Canonical(const fs::path& path)
{
    std::error_code error;
    fs::path result = fs::weakly_canonical(SystemPath(fs::absolute(path, error)), error);
    return error ? fs::absolute(path).lexically_normal() : result;
}

} // namespace

EUnsafeEntryName::EUnsafeEntryName(const std::string& name, const std::string& reason)
    : Exception("refused entry name \"" + DisplayEntryName(name) + "\": " + DisplayEntryName(reason))
{
}

std::vector<std::string> EntryNameParts(const std::string& nameBytes)
{
    // The one place where an entry name's bytes become text.
    const std::string name = NameTextFromBytes(nameBytes);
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
    while (true) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        std::string part = name.substr(start, end - start);
        if (part.empty()) throw EUnsafeEntryName(name, "the name has an empty part");
        if (part == "..") throw EUnsafeEntryName(name, "the name contains a \"..\" part");
        if (OnlyDotsAndSpaces(part)) throw EUnsafeEntryName(name, "the name has a part made only of dots");
#ifdef _WIN32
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
        default: {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", code);
            shown += escaped;
        }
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
    if (keep_) return;
    std::error_code ignored;
    fs::remove(SystemPath(path_), ignored);
}

fs::path TemporaryNameBeside(const fs::path& path)
{
    std::random_device seed;
    std::mt19937_64 random(static_cast<uint64_t>(seed()) << 32 ^ seed());
    for (;;) {
        char suffix[24];
        std::snprintf(suffix, sizeof(suffix), ".%012llx.zkitmp",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        fs::path candidate = path.parent_path() / PathFromText("." + TextFromPath(path.filename()) + suffix);
        std::error_code error;
        if (!fs::exists(fs::symlink_status(SystemPath(candidate), error))) return candidate;
    }
}

TSafeExtractor::TSafeExtractor(fs::path target) : target_(std::move(target))
{
    if (target_.empty()) target_ = ".";
}

fs::path TSafeExtractor::Destination(const std::string& name) const
{
    const std::vector<std::string> parts = EntryNameParts(name);
    const fs::path root = Canonical(target_);
    fs::path current = target_;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        current /= PathFromText(parts[i]);
        std::error_code error;
        const fs::file_status status = fs::symlink_status(SystemPath(current), error);
        if (!fs::exists(status)) break;  // the rest is created fresh
        if (fs::is_symlink(status)) {
            const fs::path resolved = Canonical(current);
            if (!IsInside(root, resolved))
                throw EUnsafeEntryName(name, "it would land outside the target directory through the symbolic link \"" +
                                                 TextFromPath(current) + "\"");
            if (!fs::is_directory(SystemPath(resolved)))
                throw EUnsafeEntryName(name, "\"" + TextFromPath(current) + "\" is not a directory");
        } else if (!fs::is_directory(status)) {
            throw EUnsafeEntryName(name, "\"" + TextFromPath(current) + "\" is in the way and is not a directory");
        }
    }
    fs::path destination = target_;
    for (const std::string& part : parts) destination /= PathFromText(part);
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(SystemPath(destination), error)))
        throw EUnsafeEntryName(name, "a directory \"" + TextFromPath(destination) + "\" stands where the file goes");
    return destination;
}

fs::path TSafeExtractor::Extract(TZKInstCompress& component, const TEntryHeader& header, const std::string& name,
                                 TStream& archive, const std::string& compressID) const
{
    std::vector<fs::path> created;
    const TStagedFile staged = Stage(component, header, name, archive, compressID, created);
    Commit(staged);
    return staged.Destination;
}

TSafeExtractor::TStagedFile TSafeExtractor::Stage(TZKInstCompress& component, const TEntryHeader& header,
                                                  const std::string& name, TStream& archive,
                                                  const std::string& compressID,
                                                  std::vector<fs::path>& createdDirectories) const
{
    TStagedFile staged;
    staged.Destination = Destination(name);
    staged.DateTime = header.DateTime;
    // The directories that do not exist yet, outermost first.
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path up = staged.Destination.parent_path(); !up.empty() && up != up.parent_path();
         up = up.parent_path()) {
        if (fs::exists(fs::symlink_status(SystemPath(up), error))) break;
        missing.insert(missing.begin(), up);
    }
    fs::create_directories(SystemPath(staged.Destination.parent_path()));
    createdDirectories.insert(createdDirectories.end(), missing.begin(), missing.end());
    staged.CreatedDirectories = missing;
    // The directories exist now; look once more in case one was a link.
    Destination(name);
    TTemporaryFile temporary(TemporaryNameBeside(staged.Destination));
    {
        TFileStream file(TextFromPath(temporary.Path()), TFileMode::CreateExclusive);
        ExpandAndVerify(component, file, header, archive, compressID);
    }
    temporary.Keep();
    staged.Temporary = temporary.Path();
    return staged;
}

void TSafeExtractor::Commit(const TStagedFile& staged)
{
    // Replaces an older file, or a symbolic link itself, never its target.
    fs::rename(SystemPath(staged.Temporary), SystemPath(staged.Destination));
    if (const auto when = UnixFromDosDateTime(staged.DateTime)) {
        using namespace std::chrono;
        std::error_code ignored;  // a file system without times keeps its own
        fs::last_write_time(SystemPath(staged.Destination), file_clock::from_sys(sys_seconds {seconds {*when}}),
                            ignored);
    }
}

void TSafeExtractor::Discard(const TStagedFile& staged)
{
    std::error_code ignored;
    fs::remove(SystemPath(staged.Temporary), ignored);
}

} // namespace zki
