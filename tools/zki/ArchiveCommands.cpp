// zki create, list, test and extract.
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "instcompress/ArchiveWriter.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "package/ArchiveStreams.h"
#include "tools/zki/CommandSupport.h"
#include "tools/zki/CreateArchive.h"
#include "package/DosDateTime.h"

namespace fs = std::filesystem;

namespace {

// Prints the 32-bit pattern as eight uppercase hex digits, so -1 shows as "FFFFFFFF".
std::string Hex32(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", static_cast<unsigned>(static_cast<uint32_t>(value)));
    return text;
}

// Gives stored as a percentage of size to one decimal in a 6-character column: 250 of 1000 gives "
// 25.0%". A size of zero or less shows a dash of the same width instead of dividing.
std::string Ratio(int64_t stored, int64_t size)
{
    if (size <= 0) return "   -  ";
    char text[16];
    std::snprintf(text, sizeof(text), "%5.1f%%", 100.0 * static_cast<double>(stored) / static_cast<double>(size));
    return text;
}

// A code at or past kMethodCount has no ID to show, so it appears as "#" and its number.
std::string MethodName(uint8_t method)
{
    return method < kMethodCount ? kMethodIDs[method] : "#" + std::to_string(method);
}

} // namespace

// Writes "zki: file: entry: message" to Err and drops the file or entry part when it is empty.
void ReportError(TZkiContext& context, const std::string& file, const std::string& entry, const std::string& message)
{
    // Messages quote names and paths taken from archives: all of it is shown
    // escaped (DisplayEntryName leaves text that is escaped already alone).
    context.Err << "zki: ";
    if (!file.empty()) context.Err << DisplayEntryName(file) << ": ";
    if (!entry.empty()) context.Err << DisplayEntryName(entry) << ": ";
    context.Err << DisplayEntryName(message) << '\n';
}

// Matching ignores case, so "Lh5" selects LH5. Only LH5, LZH and NON are accepted. RLE either
// raises the component's own refusal, rewrapped as a usage error, or falls through to "unknown
// method".
uint8_t MethodFromOption(const std::string& text)
{
    const std::string upper = [&] {
        std::string s = text;
        for (char& c : s) c = UpCaseAscii(c);
        return s;
    }();
    if (upper == "RLE") {
        // Ask the component, so the refusal reads exactly as it words it.
        try {
            TZKInstCompress settings;
            PrepareEntry(settings, "-", nullptr, 0, kMethodRLE, 0);
        } catch (const Exception& error) {
            throw EUsageError(error.Message());
        }
    }
    for (uint8_t method : {kMethodLH5, kMethodLZH, kMethodNON}) {
        if (upper == kMethodIDs[method]) return method;
    }
    throw EUsageError("unknown method \"" + text + "\" (use lh5, lzh or non)");
}

std::optional<int64_t> SourceDateEpochOf(const TZkiEnvironment& env)
{
    if (!env.SourceDateEpoch) return std::nullopt;
    const std::string& text = *env.SourceDateEpoch;
    // Accepts 1 to 18 decimal digits only, so std::stoll always fits in int64_t; a sign, a space
    // or an empty value is refused. "12345" gives 12345.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        throw EUsageError("SOURCE_DATE_EPOCH must be a number of seconds, not \"" + text + "\"");
    return std::stoll(text);
}

// Collects the inputs, checks their sizes, writes to a temporary file beside the archive, and
// renames it over the archive only after the write completes. A failure anywhere leaves any
// existing archive untouched.
int RunCreate(const TCreateCommand& command, TZkiContext& context)
{
    return Guarded(context, command.Archive, [&] {
        TCreateOptions options;
        options.Method = MethodFromOption(command.Method);
        options.Key = command.Key;
        options.Jobs = command.Jobs;
        options.SourceDateEpoch = SourceDateEpochOf(context.Env);
        const fs::path archive = PathFromText(command.Archive);
        // Passing the archive as an exclusion keeps an archive placed inside the input directory
        // from being packed into itself.
        const std::vector<TInputFile> inputs = CollectInputs(PathFromText(command.Directory), command.Paths, {archive});
        CheckInputSizes(inputs);  // before the output is created
        options.SpillDirectory = fs::absolute(archive).parent_path();

        TTemporaryFile temporary(TemporaryNameBeside(fs::absolute(archive)));
        TCreateSummary summary;
        {
            TFileStream out(TextFromPath(temporary.Path()), TFileMode::CreateExclusive);
            TProgressBar bar(context.Err, context.Env.StderrIsTerminal && !command.Quiet, command.Archive);
            summary = WriteArchive(out, inputs, options,
                                   [&](int64_t done, int64_t total) { bar.Update(done, total); });
        }
        fs::rename(SystemPath(temporary.Path()), SystemPath(archive));
        temporary.Keep();
        if (!command.Quiet) {
            context.Out << command.Archive << ": " << summary.Entries << " entries, " << summary.ExpandedBytes
                        << " bytes stored in " << summary.StoredBytes << " (" << Ratio(summary.StoredBytes,
                                                                                       summary.ExpandedBytes)
                        << ")\n";
        }
        return kExitSuccess;
    });
}

// Prints one part's table: a heading with the part's label, offset and size when the file is a
// package, one row per entry, and a total row. Scan problems are reported after the table, and the
// result is false when there are any.
bool ListArchivePart(TZkiContext& context, const std::string& file, TArchiveSet& set, const TArchivePart& part,
                     bool verbose)
{
    TStreamWindow window(*set.File, part.Offset, part.Size);
    TZKInstCompress component;
    const TArchiveScan scan = ScanArchive(component, window);
    std::ostream& out = context.Out;
    out << file;
    if (set.Package) out << " (" << part.Label << ", " << part.Size << " bytes at offset " << part.Offset << ")";
    out << ":\n";
    if (verbose) {
        out << "  method ID " << scan.CompressID << ", total size " << scan.Header.TotalSize << ", key flag "
            << scan.Header.KeyFlag << "\n";
    }
    out << "  Method       Size     Stored  Ratio  Checksum  Date       Time      Key";
    if (verbose) out << "  Attr      Offset";
    out << "  Name\n";
    int64_t size = 0, stored = 0;
    for (const TEntryInfo& entry : scan.Entries) {
        const TEntryHeader& h = entry.Header;
        out << "  " << std::left << std::setw(6) << MethodName(h.Method) << std::right << ' ' << std::setw(10)
            << h.ExpandedSize << ' ' << std::setw(10) << h.CompressedSize << ' ' << Ratio(h.CompressedSize,
                                                                                            h.ExpandedSize)
            << "  " << Hex32(h.Checksum) << "  " << FormatDosDateTime(h.DateTime) << "  "
            << (h.KeyFlag > 0 ? "yes" : "no ");
        if (verbose) {
            char attr[8];
            std::snprintf(attr, sizeof(attr), "%04X", h.Attributes);
            // The offset is absolute in the file: the part's offset plus the entry's data offset
            // within the part.
            out << "  " << attr << "  " << std::setw(10) << part.Offset + entry.DataOffset;
        }
        out << "  " << DisplayEntryName(entry.Name) << '\n';
        size += h.ExpandedSize;
        stored += h.CompressedSize;
    }
    out << "  " << std::left << std::setw(6) << "Total" << std::right << ' ' << std::setw(10) << size << ' '
        << std::setw(10) << stored << ' ' << Ratio(stored, size) << "  " << scan.Entries.size()
        << (scan.Entries.size() == 1 ? " entry" : " entries") << '\n';
    for (const std::string& problem : scan.Problems) ReportError(context, file, part.Label, problem);
    return scan.Problems.empty();
}

// Tests one part and returns how many entries were visited. Progress is a position within the
// part. done is the current entry's data offset; on top of it comes the component's percent of
// that entry's compressed size. An entry at 1000 with 400 compressed bytes at 50% shows 1200 of
// part.Size.
int TestArchivePart(TZkiContext& context, const std::string& file, TArchiveSet& set, const TArchivePart& part,
                    int32_t key, TProgressBar& bar, bool& failed)
{
    TStreamWindow window(*set.File, part.Offset, part.Size);
    TZKInstCompress component;
    component.SetKey(key);
    int64_t done = 0;
    int64_t entrySize = 0;
    component.SetOnShowProgress([&](int32_t& percent) {
        // The percent is clamped to 0..100, so the bar never goes past the current entry.
        bar.Update(done + entrySize * std::clamp(percent, 0, 100) / 100, part.Size);
    });
    int tested = 0;
    const std::vector<TEntryFailure> failures = TestArchive(component, window, [&](const TEntryInfo& entry) {
        done = entry.DataOffset;
        entrySize = entry.Header.CompressedSize;
        bar.Update(done, part.Size);
        ++tested;
    });
    bar.Finish();
    const std::string where = set.Package ? file + " (" + part.Label + ")" : file;
    for (const TEntryFailure& failure : failures) ReportError(context, where, failure.Name, failure.Message);
    // failed is only ever set, never cleared, so a bad part makes the whole test fail even when
    // later parts pass.
    failed = failed || !failures.empty();
    return tested;
}

int RunList(const TListCommand& command, TZkiContext& context)
{
    return Guarded(context, command.File, [&] {
        TArchiveSet set = OpenArchiveSet(command.File);
        bool sound = true;
        for (const TArchivePart& part : set.Parts) {
            // The call stays before "&& sound" so that every part is listed after an earlier part
            // fails; the other order would short-circuit it.
            sound = ListArchivePart(context, command.File, set, part, command.Verbose) && sound;
        }
        return sound ? kExitSuccess : kExitDataError;
    });
}

// Sums the entries tested over all parts. The OK line is printed only when no part had a failure;
// otherwise the exit code is kExitDataError.
int RunTest(const TTestCommand& command, TZkiContext& context)
{
    return Guarded(context, command.File, [&] {
        TArchiveSet set = OpenArchiveSet(command.File);
        TProgressBar bar(context.Err, context.Env.StderrIsTerminal && !command.Quiet, command.File);
        bool failed = false;
        int tested = 0;
        for (const TArchivePart& part : set.Parts) tested += TestArchivePart(context, command.File, set, part,
                                                                             command.Key, bar, failed);
        if (failed) return kExitDataError;
        if (!command.Quiet) context.Out << command.File << ": " << tested << " entries OK\n";
        return kExitSuccess;
    });
}

int RunExtract(const TExtractCommand& command, TZkiContext& context)
{
    return Guarded(context, command.File, [&] {
        TArchiveSet set = OpenArchiveSet(command.File);
        // Only the payload part is extracted, even from a package with several parts.
        const TArchivePart& part = set.Payload();
        TStreamWindow window(*set.File, part.Offset, part.Size);
        TZKInstCompress component;
        component.SetKey(command.Key);
        TProgressBar bar(context.Err, context.Env.StderrIsTerminal && !command.Quiet, command.File);
        int64_t done = 0, entrySize = 0;
        component.SetOnShowProgress([&](int32_t& percent) {
            bar.Update(done + entrySize * std::clamp(percent, 0, 100) / 100, part.Size);
        });
        // An empty directory option extracts into the current directory.
        const TSafeExtractor extractor(command.Directory.empty() ? fs::path(".") : PathFromText(command.Directory));
        const TExtractResult result = ExtractArchive(component, window, extractor, command.Names, false,
                                                     [&](const TEntryInfo& entry) {
                                                         done = entry.DataOffset;
                                                         entrySize = entry.Header.CompressedSize;
                                                         bar.Update(done, part.Size);
                                                     });
        bar.Finish();
        const std::string where = set.Package ? command.File + " (" + part.Label + ")" : command.File;
        for (const TEntryFailure& failure : result.Failures) ReportError(context, where, failure.Name, failure.Message);
        if (!command.Quiet) {
            context.Out << where << ": " << result.Extracted.size() << " files extracted into "
                        << TextFromPath(extractor.Target());
            if (!result.Failures.empty()) context.Out << ", " << result.Failures.size() << " failed";
            context.Out << '\n';
        }
        // One failed entry is enough to return kExitDataError, even when others were extracted.
        return result.Failures.empty() ? kExitSuccess : kExitDataError;
    });
}
