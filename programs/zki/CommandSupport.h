// Pieces the zki commands share: reporting failures, listing and testing the
// archives of an opened file, writing an output file through a temporary
// name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "package/ArchiveOperations.h"
#include "package/PackageFile.h"
#include "programs/zki/Progress.h"
#include "programs/zki/ZkiCommands.h"

namespace zki {

// stored / size as a percentage with one decimal, as the listings show it
// ("   -  " for an empty size).
std::string Ratio(int64_t stored, int64_t size);

// "1 entry", "2 entries": count with the noun that agrees with it.
std::string CountOf(int64_t count, const char* one, const char* many);

// "zki: <file>: <entry>: <message>" on the error stream; parts left out when
// empty, each shown as DisplayEntryName shows it.
void ReportError(TZkiContext& context, const std::string& file, const std::string& entry, const std::string& message);

// What a listing calls one archive of set: the file's name, and for a
// package which archive, what it holds, its size and its offset.
std::string ArchivePartTitle(const std::string& file, const TArchiveSet& set, const TArchivePart& part);

// The listing of one archive of set: a line per entry and a total. A file
// of a solid LZMA archive shows its own size and its block in place of a
// stored size; each block follows its last file with a line of its own:
// the files' size, what the block takes in the archive (records and
// stream) and the ratio. -v adds each block's stream and dictionary.
// Returns false (after reporting) when the archive's structure is damaged
// or a solid file's record does not read.
bool ListArchivePart(TZkiContext& context, const std::string& file, TArchiveSet& set, const TArchivePart& part,
                     bool verbose);

// Tests every entry of one archive of set, reporting each failure. Returns
// the number of entries tested and sets failed.
int TestArchivePart(TZkiContext& context, const std::string& file, TArchiveSet& set, const TArchivePart& part,
                    int32_t key, TProgressBar& bar, bool& failed, int jobs = 1);

// Runs body, turning its exceptions into a report and exit code 1
// (EUsageError: 2).
template <typename Body>
int Guarded(TZkiContext& context, const std::string& file, Body body)
{
    try {
        return body();
    } catch (const EUsageError& error) {
        ReportError(context, {}, {}, error.Message());
        return kExitUsageError;
    } catch (...) {
        ReportError(context, file, {}, CurrentExceptionMessage());
        return kExitDataError;
    }
}

// The size of every entry of an archive, by name, in archive order.
using TEntrySizes = std::vector<std::pair<std::string, int64_t>>;

// The installer manifest's text from archive 1 of set; nothing when archive
// 1 holds none. entries, when given, receives the size of every entry of
// archive 1. Raises EInvalidManifest for a manifest entry that claims more
// than a manifest may hold, and the component's exceptions.
std::optional<std::string> ReadManifestText(TArchiveSet& set, TEntrySizes* entries = nullptr);

}  // namespace zki
