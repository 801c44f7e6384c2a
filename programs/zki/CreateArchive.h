// Building archives from files: collecting the inputs in a fixed order,
// preparing their entries (in parallel when asked) and writing them in
// order through TArchiveWriter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "instcompress/InstCompress.h"
#include "platform/Exception.h"

namespace zki {

// An input that cannot go into an archive (missing, outside the base
// directory, not a regular file, too large, a name extraction would refuse).
class EInputError : public Exception {
public:
    using Exception::Exception;
};

struct TInputFile {
    std::filesystem::path Source;  // where the bytes come from
    std::string Name;              // the entry name, parts separated by backslashes
};

// Collects the files named by paths, each taken relative to baseDir unless
// absolute, in the order given; directories are recursed and their files
// taken in the byte order of their entry names. Names are the paths relative
// to baseDir. A file met twice is taken once; files equivalent to one in
// exclude are left out. Empty files come first (in that order among
// themselves): readers stop at the archive's total size, so an empty entry
// behind the last one with data would never be read. Raises EInputError.
std::vector<TInputFile> CollectInputs(const std::filesystem::path& baseDir, const std::vector<std::string>& paths,
                                      const std::vector<std::filesystem::path>& exclude = {});

// TCreateOptions::Method for solid LZMA archives (instcompress/lzma/
// SolidLzma.h): no method of the table, whose entries are method 3 (and 0)
// in an archive with the ID "LZM".
constexpr uint8_t kMethodSolidLzma = 0xF0;
// The default expanded size of a solid block, and the largest allowed.
constexpr int64_t kDefaultSolidBlock = 16 << 20;
constexpr int64_t kMaxSolidBlock = 1 << 30;

// zki's LH5 level when none is asked for: 5, the lazy parse. On 12 MB of
// text and 12 MB of binaries it runs at 3 to 2 times the speed of level 6
// (the component's default, which its other callers keep) and ahead of
// gzip -6, with archives within 0.03% of level 6's (bench/compare).
constexpr int32_t kZkiDefaultLh5Level = 5;

// The level asked for, or the method's default when none was (0): zki's LH5
// level, and LZMA's smallest (its coder at level 9 is within a fifth of
// level 6's time and the defaults' build stays ahead of the usual tools).
constexpr int32_t LevelFor(uint8_t method, int32_t asked)
{
    return asked != 0 ? asked : method == kMethodSolidLzma ? kMaxCompressLevel : kZkiDefaultLh5Level;
}

struct TCreateOptions {
    uint8_t Method = kMethodLH5;             // 0, 2, 4 or kMethodSolidLzma; 1 is refused by the component
    int32_t Level = kZkiDefaultLh5Level;     // LH5's compression level, 1..9
    int32_t Key = 0;                         // 0: entries are not keyed
    int Jobs = 1;                            // entries prepared at once
    std::optional<int64_t> SourceDateEpoch;  // entry times are clamped to it
    // With Jobs above 1: the bytes one job's compressed entry may hold in
    // memory; a longer one goes on in a temporary file in SpillDirectory
    // (the system's temporary directory when empty).
    int32_t JobMemory = 4 << 20;
    std::filesystem::path SpillDirectory;
    // The position in dest the written bytes may not pass (a package's
    // offsets are signed 32-bit); checked after each entry.
    std::optional<int64_t> MaxEnd;
    // Solid LZMA: the expanded bytes a block holds at most (a larger file
    // is a block of its own), and the dictionary (0: the level's, never
    // above the block).
    int64_t SolidBlock = kDefaultSolidBlock;
    uint32_t Dictionary = 0;
};

// Reports bytes of input done so far out of the total; may be called from
// several threads, never at once.
using TCreateProgress = std::function<void(int64_t done, int64_t total)>;

struct TCreateSummary {
    int32_t Entries = 0;
    int64_t ExpandedBytes = 0;
    int64_t StoredBytes = 0;
};

// The DOS date and time of a file: its modification time, clamped to
// sourceDateEpoch when that is given.
uint32_t EntryDateTime(const std::filesystem::path& file, const std::optional<int64_t>& sourceDateEpoch);

// Reads a whole file (at most 2 GiB - 1 bytes). Raises EFOpenError,
// EReadError or EInputError. For small files (a launcher, an icon).
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& file);

// The sizes of inputs, in their order. Raises EInputError, naming the file
// and the limit, for a file of more than 2 GiB - 1 bytes (an entry's sizes
// are signed 32-bit) and for the first file with which the sizes add up to
// more (the archive's TotalSize is too), so that an archive that cannot be
// written is refused before anything is written.
std::vector<int64_t> CheckInputSizes(const std::vector<TInputFile>& inputs);

// Writes an archive of inputs at dest's position: the archive header, the
// entries in input order, TotalSize patched at the end. With Jobs 1 each
// file is compressed straight from its file into dest (TArchiveWriter::
// AddFromStream), so memory does not grow with the files. With Jobs above 1
// up to Jobs entries are compressed at once on their own threads, each into
// JobMemory bytes of memory and a temporary file behind them, and no more
// than Jobs compressed entries wait to be written; the bytes written are the
// same for every Jobs. Refuses inputs CheckInputSizes refuses before
// writing anything.
// REQUIRES: dest's position is its end, and dest may seek.
TCreateSummary WriteArchive(TStream& dest, const std::vector<TInputFile>& inputs, const TCreateOptions& options,
                            const TCreateProgress& progress = {});

// WriteArchive for kMethodSolidLzma: empty files first (method 0), then the
// others sorted by extension, then name, so that alike files share blocks,
// in blocks of up to SolidBlock expanded bytes; up to Jobs blocks are
// compressed at once, each in memory (its files' bytes and their stream).
// The same inputs give the same bytes for every Jobs. Refuses a Key.
TCreateSummary WriteSolidArchive(TStream& dest, const std::vector<TInputFile>& inputs, const TCreateOptions& options,
                                 const TCreateProgress& progress = {});

}  // namespace zki
