// Safe extraction of archive entries into a directory, shared by zki and the
// installer.
//
// An entry name is a relative path with backslashes. Before anything is
// written, a name is refused when it is empty, absolute, carries a drive
// letter or stream designator (':'), contains a "..", "." or empty part or a
// control character, or would land outside the target directory through a
// symbolic link that already stands in the target tree. Each file is
// expanded under a temporary name in its final directory and renamed to its
// final name only when its checksum and size hold, so a failed entry never
// leaves a half-written file under its final name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "instcompress/InstCompress.h"
#include "platform/Exception.h"

namespace zki {

// An entry name that extraction refuses, or an entry that cannot be placed
// (a file stands where a directory must go). Message: the name and why,
// both as DisplayEntryName shows them.
class EUnsafeEntryName : public Exception {
public:
    EUnsafeEntryName(const std::string& name, const std::string& reason);
};

// The parts of an entry name as text, split at backslashes (and slashes, which every
// system the tools run on also takes as separators). Raises
// EUnsafeEntryName for every name described above; on Windows builds also
// for parts ending in a dot or space and for reserved device names.
// The name's bytes become text in one way everywhere: valid UTF-8 as it is,
// anything else as Windows-1252 (NameTextFromBytes); the parts are UTF-8.
std::vector<std::string> EntryNameParts(const std::string& name);

// An entry name as a terminal, a window or a log may show it, so that a
// name can neither recolour nor rewrite what is around it. The bytes are
// decoded as EntryNameParts decodes them (valid UTF-8 as it is, anything
// else as Windows-1252), so no invalid byte reaches the output; then every
// control character is written as an escape:
//   ESC \e    TAB \t    LF \n    CR \r
//   any other C0 (U+0000..U+001F), DEL (U+007F) and C1 (U+0080..U+009F)
//   as \xNN, two upper-case hex digits of the code point.
// Everything else is kept, the backslash too: it is the separator of entry
// names, so the result is for reading, not for parsing back. The result
// holds no control character and shows the same again (applying the
// function twice changes nothing), which lets a message that quotes a name,
// or a path built from one, go through it whole.
std::string DisplayEntryName(const std::string& name);

// Expands one entry whose data starts at the archive's position into dest
// and checks it: the component's checked expansion,
// TZKInstCompress::ExpandAndVerifyEntry (key and checksum, the sum of a
// method 0 entry, the count of bytes against ExpandedSize). Raises the
// component's exceptions, EEntryNotExpandable among them.
void ExpandAndVerify(TZKInstCompress& component, TStream& dest, const TEntryHeader& header, TStream& archive,
                     const std::string& compressID);

// What the extractor does with links (junctions, symbolic links) that stand
// in the target tree: StayInside takes one whose destination stays inside
// the target; Refuse takes none, at the target or on the way.
enum class TLinkPolicy { StayInside, Refuse };

// Places entries under one target directory. Paths are UTF-8 text
// (platform/PathText.h).
class TSafeExtractor {
public:
    // The target directory need not exist yet; it is created with the first
    // file.
    explicit TSafeExtractor(std::string target, TLinkPolicy links = TLinkPolicy::StayInside);

    const std::string& Target() const { return target_; }

    // Where the entry would be written, after checking its name and every
    // directory on the way as it stands now. Raises EUnsafeEntryName.
    std::string Destination(const std::string& name) const;

    // Checks the name again, creates the directories, expands the entry at
    // the archive's position into a temporary file beside its destination,
    // verifies it (ExpandAndVerify) and renames it to its final name,
    // replacing an older file. Sets the file's modification time from the
    // entry's date. On any failure the temporary file is removed and the
    // exception goes on. Returns the destination.
    std::string Extract(TZKInstCompress& component, const TEntryHeader& header, const std::string& name,
                        TStream& archive, const std::string& compressID) const;

    // A file expanded and verified under its temporary name, not yet in
    // place; the directories made for it that did not exist before.
    struct TStagedFile {
        std::string Temporary;
        std::string Destination;
        uint32_t DateTime = 0;
        std::vector<std::string> CreatedDirectories;  // outermost first
    };

    // Extract's first half: everything up to the rename. On failure the
    // temporary file is removed (the directories made stay recorded in
    // createdDirectories, which Stage appends to before it writes).
    TStagedFile Stage(TZKInstCompress& component, const TEntryHeader& header, const std::string& name, TStream& archive,
                      const std::string& compressID, std::vector<std::string>& createdDirectories) const;

    // Extract's second half: renames the staged file to its destination,
    // replacing an older file, and sets its modification time.
    static void Commit(const TStagedFile& staged);

    // Removes a staged file that will not be committed.
    static void Discard(const TStagedFile& staged);

private:
    std::string target_;
    TLinkPolicy links_;
};

// Removes a file when it goes out of scope unless Keep() was called.
class TTemporaryFile {
public:
    explicit TTemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TTemporaryFile();
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    const std::string& Path() const { return path_; }
    void Keep() { keep_ = true; }

private:
    std::string path_;
    bool keep_ = false;
};

// A name for a temporary file beside path that does not exist yet:
// ".<file name>.<random>.zkitmp" in the same directory.
std::string TemporaryNameBeside(const std::string& path);

}  // namespace zki
