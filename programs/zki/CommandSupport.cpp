// The pieces the zki commands share (CommandSupport.h): reporting failures,
// listing and testing the archives of an opened file.
#include "programs/zki/CommandSupport.h"

#include <cstdio>
#include <iomanip>

#include "instcompress/DosDateTime.h"
#include "instcompress/lzma/SolidLzma.h"
#include "package/ArchiveStreams.h"
#include "package/SafeExtract.h"
#include "package/SolidBlocks.h"
#include "platform/Strings.h"

namespace zki {

namespace {

std::string Hex32(int32_t value)
{
    char text[16];
    // The value goes through uint32_t so a negative checksum prints as its eight hex digits, e.g.
    // -1 as FFFFFFFF, not with a sign.
    std::snprintf(text, sizeof(text), "%08X", static_cast<unsigned>(static_cast<uint32_t>(value)));
    return text;
}

// The method of an entry as a person knows it: method 3 of a solid LZMA
// archive is LZMA.
std::string MethodName(uint8_t method, const std::string& compressID)
{
    // kMethodCUS is only called LZMA inside a solid LZMA archive; elsewhere it keeps its own ID
    // text.
    if (method == kMethodCUS && compressID == kSolidLzmaId) return "LZMA";
    // A method number beyond the table is shown as "#" and its number, e.g. "#9", rather than
    // indexing past kMethodIDs.
    return method < kMethodCount ? kMethodIDs[method] : "#" + std::to_string(method);
}

}  // namespace

// The text is six characters wide for ratios under 1000%: stored 50 of 200 gives " 25.0%". A size
// of 0 or below, whose ratio would mean dividing by zero, gets a dash of the same width.
std::string Ratio(int64_t stored, int64_t size)
{
    if (size <= 0) return "   -  ";
    char text[16];
    std::snprintf(text, sizeof(text), "%5.1f%%", 100.0 * static_cast<double>(stored) / static_cast<double>(size));
    return text;
}

// Only exactly 1 takes the singular: "1 entry", "0 entries", "2 entries".
std::string CountOf(int64_t count, const char* one, const char* many)
{
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

void ReportError(TZkiContext& context, const std::string& file, const std::string& entry, const std::string& message)
{
    // Messages quote names and paths taken from archives: all of it is shown
    // escaped (DisplayEntryName leaves text that is escaped already alone).
    context.Err << "zki: ";
    // The file and the entry are each left out when empty, so a message may have one prefix, two
    // or none beyond "zki: ".
    if (!file.empty()) context.Err << DisplayEntryName(file) << ": ";
    if (!entry.empty()) context.Err << DisplayEntryName(entry) << ": ";
    context.Err << DisplayEntryName(message) << '\n';
}

namespace {

// The text a listing gives a stretch of bytes.
std::string SizeText(int64_t bytes)
{
    // A whole number of MiB is named in MiB, else a whole number of KiB in KiB, else bytes:
    // 8388608 is "8 MiB", 3072 is "3 KiB", 1536 is "1536 bytes".
    if (bytes >= (int64_t {1} << 20) && bytes % (int64_t {1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return CountOf(bytes, "byte", "bytes");
}

// A solid block's own line, behind its files: what the files hold, what the
// block takes in the archive (its records and its stream), and the ratio.
void ListSolidBlock(std::ostream& out, const TSolidBlockInfo& block, size_t number, int64_t partOffset, bool verbose)
{
    // The columns match the entry lines of ListArchivePart: a six-wide label, then two ten-wide
    // numbers, then the ratio.
    out << "  " << std::left << std::setw(6) << "Block" << std::right << ' ' << std::setw(10) << block.FilesSize << ' '
        << std::setw(10) << block.StoredSize << ' ' << Ratio(block.StoredSize, block.FilesSize) << "  block " << number
        << ", " << CountOf(block.Files, "file", "files");
    if (verbose) {
        // The offset is counted from the start of the whole file: the part's offset, plus the
        // block's record within the part, plus kSolidStartSize before its stream begins.
        out << "; LZMA stream of " << block.StreamSize << " bytes at offset "
            << partOffset + block.Record + kSolidStartSize << ", dictionary " << SizeText(block.Dictionary);
    }
    out << '\n';
}

}  // namespace

std::string ArchivePartTitle(const std::string& file, const TArchiveSet& set, const TArchivePart& part)
{
    if (!set.Package) return file;
    // The first part of a package is archive 1, which holds the installer; any other part is named
    // the payload.
    const char* holds = &part == &set.Parts.front() ? "the installer" : "the payload";
    return file + " (" + part.Label + ", " + holds + ", " + std::to_string(part.Size) + " bytes at offset " +
           std::to_string(part.Offset) + ")";
}

bool ListArchivePart(TZkiContext& context, const std::string& file, TArchiveSet& set, const TArchivePart& part,
                     bool verbose)
{
    // A separate window and reader are made for each call, so listing one part leaves the others
    // untouched.
    TStreamWindow window(*set.File, part.Offset, part.Size);
    TZKInstCompress component = SolidLzmaReader();
    const TArchiveScan scan = ScanArchive(component, window);
    const TSolidLayout solid = ReadSolidLayout(window, scan);
    std::ostream& out = context.Out;
    out << ArchivePartTitle(file, set, part) << ":\n";
    if (verbose) {
        out << "  method ID " << scan.CompressID << ", total size " << scan.Header.TotalSize << ", key flag "
            << scan.Header.KeyFlag << "\n";
    }
    out << "  Method       Size     Stored  Ratio  Checksum  Date       Time      Key";
    if (verbose) out << "  Attr      Offset";
    out << "  Name\n";
    int64_t size = 0, stored = 0;
    for (size_t i = 0; i < scan.Entries.size(); ++i) {
        const TEntryInfo& entry = scan.Entries[i];
        const TEntryHeader& h = entry.Header;
        out << "  " << std::left << std::setw(6) << MethodName(h.Method, scan.CompressID) << std::right << ' '
            << std::setw(10) << h.ExpandedSize << ' ';
        // Only method kMethodCUS in a solid LZMA archive is a file inside a block; other entries
        // show their own stored size and ratio.
        const bool inBlock = scan.CompressID == kSolidLzmaId && h.Method == kMethodCUS;
        if (!inBlock) {
            out << std::setw(10) << h.CompressedSize << ' ' << Ratio(h.CompressedSize, h.ExpandedSize);
        } else {
            // A solid file's bytes are compressed with its block's, which
            // the block's own line below shows.
            const size_t block = solid.BlockOf[i];
            // Blocks are numbered from 1 on screen, as in ListSolidBlock; an entry that the layout
            // could not place in any block shows "block ?".
            out << std::setw(10) << ("block " + (block == TSolidLayout::kNoBlock ? "?" : std::to_string(block + 1)))
                << ' ' << std::string(6, ' ');
        }
        out << "  " << Hex32(h.Checksum) << "  " << FormatDosDateTime(h.DateTime) << "  "
            << (h.KeyFlag > 0 ? "yes" : "no ");
        if (verbose) {
            char attr[8];
            std::snprintf(attr, sizeof(attr), "%04X", h.Attributes);
            out << "  " << attr << "  " << std::setw(10) << part.Offset + entry.DataOffset;
        }
        out << "  " << DisplayEntryName(entry.Name) << '\n';
        for (size_t b = 0; b < solid.Blocks.size(); ++b) {
            // A block's line comes right after the entry it starts with, so each block heads the
            // files it holds.
            if (solid.Blocks[b].StartEntry == i) ListSolidBlock(out, solid.Blocks[b], b + 1, part.Offset, verbose);
        }
        size += h.ExpandedSize;
        stored += h.CompressedSize;
    }
    out << "  " << std::left << std::setw(6) << "Total" << std::right << ' ' << std::setw(10) << size << ' '
        << std::setw(10) << stored << ' ' << Ratio(stored, size) << "  "
        << CountOf(static_cast<int64_t>(scan.Entries.size()), "entry", "entries");
    if (scan.CompressID == kSolidLzmaId)
        out << ", " << CountOf(static_cast<int64_t>(solid.Blocks.size()), "solid block", "solid blocks");
    out << '\n';
    // Scan problems are labelled with the part's label as the entry, layout failures with the
    // failing entry's name.
    for (const std::string& problem : scan.Problems) ReportError(context, file, part.Label, problem);
    for (const TEntryFailure& failure : solid.Failures)
        ReportError(context, set.Package ? file + " (" + part.Label + ")" : file, failure.Name, failure.Message);
    // The listing is printed in full either way; the result only says whether it was free of
    // problems.
    return scan.Problems.empty() && solid.Failures.empty();
}

int TestArchivePart(TZkiContext& context, const std::string& file, TArchiveSet& set, const TArchivePart& part,
                    int32_t key, TProgressBar& bar, bool& failed, int jobs)
{
    TStreamWindow window(*set.File, part.Offset, part.Size);
    TZKInstCompress component = SolidLzmaReader(key);
    int64_t done = 0;
    int64_t entrySize = 0;
    component.SetOnShowProgress(
        [&](int32_t& percent) { bar.Update(done + entrySize * std::clamp(percent, 0, 100) / 100, part.Size); });
    int tested = 0;
    const std::vector<TEntryFailure> failures = TestArchive(component, window,
                                                            [&](const TEntryInfo& entry) {
                                                                done = entry.DataOffset;
                                                                entrySize = entry.Header.CompressedSize;
                                                                bar.Update(done, part.Size);
                                                                ++tested;
                                                            },
                                                            {jobs, OpenFileWindow(file, part.Offset, part.Size)});
    bar.Finish();
    const std::string where = set.Package ? file + " (" + part.Label + ")" : file;
    for (const TEntryFailure& failure : failures) ReportError(context, where, failure.Name, failure.Message);
    // failed is only ever set here, never cleared, so a caller looping over parts keeps an earlier
    // failure.
    failed = failed || !failures.empty();
    return tested;
}

// Parts[0] is read without a check, so the set needs at least one part. The manifest is looked up
// only in archive 1.
std::optional<std::string> ReadManifestText(TArchiveSet& set, TEntrySizes* entries)
{
    TStreamWindow archive1(*set.File, set.Parts[0].Offset, set.Parts[0].Size);
    TZKInstCompress component = SolidLzmaReader();
    TMemoryStream text;
    bool found = false;
    component.WalkArchive(
        archive1, [&](const TEntryHeader& h, const std::string& name, TStream& stream, const std::string& compressID) {
            // Every entry is recorded in entries, also after the manifest was found, so the list
            // covers the whole archive.
            if (entries != nullptr) entries->emplace_back(name, h.ExpandedSize);
            // Only the first entry whose name matches kManifestEntryName in ASCII case-insensitive
            // comparison is expanded; later matches are ignored.
            if (found || !SameTextAscii(name, kManifestEntryName)) return;
            // The claimed size is checked before anything is expanded, so an oversized entry is
            // refused without reading its data.
            if (h.ExpandedSize > kManifestMaxSize)
                throw EInvalidManifest("the entry claims " + std::to_string(h.ExpandedSize) +
                                       " bytes, more than a manifest may hold");
            found = true;
            ExpandAndVerify(component, text, h, stream, compressID);
        });
    // No manifest entry gives no value, not an empty text.
    if (!found) return std::nullopt;
    return std::string(text.Bytes().begin(), text.Bytes().end());
}

}  // namespace zki
