// zki create, list, test and extract.
#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "instcompress/ArchiveWriter.h"
#include "instcompress/DosDateTime.h"
#include "instcompress/lzma/SolidLzma.h"
#include "package/ArchiveStreams.h"
#include "package/SafeExtract.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "programs/zki/CommandSupport.h"
#include "programs/zki/CreateArchive.h"

namespace zki {

namespace fs = std::filesystem;

uint8_t MethodFromOption(const std::string& text)
{
    const std::string upper = [&] {
        std::string s = text;
        for (char& c : s) c = UpCaseAscii(c);
        return s;
    }();
    // Should the component accept RLE and not raise, the text falls through to the unknown-method
    // error at the end, since RLE is in neither match below.
    if (upper == "RLE") {
        // Ask the component, so the refusal reads exactly as it words it.
        try {
            // A throwaway settings object and the name "-" are enough here; only the refusal of
            // kMethodRLE is wanted, and its message becomes a usage error.
            TZKInstCompress settings;
            PrepareEntry(settings, "-", nullptr, 0, kMethodRLE, 0);
        } catch (const Exception& error) {
            throw EUsageError(error.Message());
        }
    }
    // "LZMA" is matched by name rather than through kMethodIDs, and it chooses the solid method.
    if (upper == "LZMA") return kMethodSolidLzma;
    // Only these three methods can be chosen by their ID text; any other entry of kMethodIDs, and
    // any text at all that is not matched, ends at the error below.
    for (uint8_t method : {kMethodLH5, kMethodLZH, kMethodNON}) {
        if (upper == kMethodIDs[method]) return method;
    }
    throw EUsageError("unknown method \"" + text + "\" (use lzma, lh5, lzh or non)");
}

std::optional<int64_t> SourceDateEpochOf(const TZkiEnvironment& env)
{
    // An unset variable means no fixed time; an empty value is not the same and is refused below.
    if (!env.SourceDateEpoch) return std::nullopt;
    const std::string& text = *env.SourceDateEpoch;
    // At most 18 decimal digits stay below 2^63 (about 9.22e18), so std::stoll cannot overflow;
    // signs, spaces and fractions are refused by the digit check.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        throw EUsageError("SOURCE_DATE_EPOCH must be a number of seconds, not \"" + text + "\"");
    return std::stoll(text);
}

namespace {

// The job count of an expanding command: 0 asks for the default.
int JobsOf(int asked) { return asked > 0 ? asked : DefaultExpandJobs(); }

}  // namespace

// Inputs are collected and checked before anything is written, and the archive is built under a
// temporary name and renamed over command.Archive only when WriteArchive returns, so a failed run
// does not leave a half-written archive at that name.
int RunCreate(const TCreateCommand& command, TZkiContext& context)
{
    return Guarded(context, command.Archive, [&] {
        TCreateOptions options;
        options.Method = MethodFromOption(command.Method);
        options.Level = LevelFor(options.Method, command.Level);
        options.Key = command.Key;
        options.Jobs = command.Jobs;
        options.SourceDateEpoch = SourceDateEpochOf(context.Env);
        const fs::path archive = PathFromText(command.Archive);
        // The archive itself is passed as excluded, so writing into the directory being archived
        // does not pick up its own output.
        const std::vector<TInputFile> inputs = CollectInputs(PathFromText(command.Directory), command.Paths, {archive});
        CheckInputSizes(inputs);  // before the output is created
        // Spilled data goes to the archive's own directory.
        options.SpillDirectory = fs::absolute(archive).parent_path();

        // The temporary name is taken beside the archive, in the same directory, so the rename
        // below stays within one directory.
        TTemporaryFile temporary(TemporaryNameBeside(TextFromPath(fs::absolute(archive))));
        TCreateSummary summary;
        {
            // CreateExclusive does not open a file that exists already. The inner scope closes the
            // stream and the progress bar before the rename.
            TFileStream out(temporary.Path(), TFileMode::CreateExclusive);
            TProgressBar bar(context.Err, context.Env.StderrIsTerminal && !command.Quiet, command.Archive);
            summary = WriteArchive(out, inputs, options, [&](int64_t done, int64_t total) { bar.Update(done, total); });
        }
        fs::rename(SystemPath(PathFromText(temporary.Path())), SystemPath(archive));
        // Keep is reached only after the rename succeeded; anything raised earlier leaves the
        // temporary file to its owner object.
        temporary.Keep();
        if (!command.Quiet) {
            std::string ratio = Ratio(summary.StoredBytes, summary.ExpandedBytes);
            // Ratio pads to a fixed width for tables; in a sentence the leading spaces go, e.g. "
            // 12.3%" becomes "12.3%".
            ratio.erase(0, ratio.find_first_not_of(' '));
            context.Out << command.Archive << ": " << CountOf(summary.Entries, "entry", "entries") << ", "
                        << CountOf(summary.ExpandedBytes, "byte", "bytes") << " stored in " << summary.StoredBytes
                        << " (" << ratio << ")\n";
        }
        return kExitSuccess;
    });
}

int RunList(const TListCommand& command, TZkiContext& context)
{
    return Guarded(context, command.File, [&] {
        TArchiveSet set = OpenArchiveSet(command.File);
        // --payload takes the archive for payload work, as extract does: of
        // a plain archive, the archive itself.
        if (command.Scope == TListScope::Installer && !set.Package)
            throw EUsageError(command.File + ": --installer lists archive 1 of a package; this file is an archive");
        // Each part is listed even after an earlier one fails; sound only records that some part
        // had problems.
        bool sound = true;
        for (const TArchivePart& part : set.Parts) {
            // Of a package, the first part is archive 1, the installer; a plain archive has no
            // installer part.
            const bool installer = set.Package && &part == &set.Parts.front();
            if ((command.Scope == TListScope::Installer && !installer) ||
                (command.Scope == TListScope::Payload && installer))
                continue;
            // ListArchivePart comes first so that && cannot skip it once sound is false.
            sound = ListArchivePart(context, command.File, set, part, command.Verbose) && sound;
        }
        // One archive of a package's two shown: say how to see the other.
        if (set.Package && command.Scope == TListScope::Installer)
            context.Out << "(the payload, archive 2: zki list --payload " << DisplayEntryName(command.File) << ")\n";
        if (set.Package && command.Scope == TListScope::Payload)
            context.Out << "(the installer, archive 1: zki list --installer " << DisplayEntryName(command.File)
                        << ")\n";
        return sound ? kExitSuccess : kExitDataError;
    });
}

int RunTest(const TTestCommand& command, TZkiContext& context)
{
    return Guarded(context, command.File, [&] {
        TArchiveSet set = OpenArchiveSet(command.File);
        TProgressBar bar(context.Err, context.Env.StderrIsTerminal && !command.Quiet, command.File);
        bool failed = false;
        int tested = 0;
        for (const TArchivePart& part : set.Parts)
            tested += TestArchivePart(context, command.File, set, part, command.Key, bar, failed, JobsOf(command.Jobs));
        // A failure gives kExitDataError and no summary line; the failures were already reported
        // by TestArchivePart.
        if (failed) return kExitDataError;
        if (!command.Quiet) context.Out << command.File << ": " << CountOf(tested, "entry", "entries") << " OK\n";
        return kExitSuccess;
    });
}

int RunExtract(const TExtractCommand& command, TZkiContext& context)
{
    return Guarded(context, command.File, [&] {
        TArchiveSet set = OpenArchiveSet(command.File);
        // Only the payload is extracted, of a package archive 2 and of a plain archive the archive
        // itself.
        const TArchivePart& part = set.Payload();
        TStreamWindow window(*set.File, part.Offset, part.Size);
        TZKInstCompress component = SolidLzmaReader(command.Key);
        TProgressBar bar(context.Err, context.Env.StderrIsTerminal && !command.Quiet, command.File);
        int64_t done = 0, entrySize = 0;
        component.SetOnShowProgress(
            [&](int32_t& percent) { bar.Update(done + entrySize * std::clamp(percent, 0, 100) / 100, part.Size); });
        // An empty target means the current directory.
        const TSafeExtractor extractor(command.Directory.empty() ? std::string(".") : command.Directory);
        const TExtractResult result =
            ExtractArchive(component, window, extractor, command.Names, false,
                           [&](const TEntryInfo& entry) {
                               // Each new entry moves the base of the progress to its data offset
                               // within the part, so the bar advances entry by entry.
                               done = entry.DataOffset;
                               entrySize = entry.Header.CompressedSize;
                               bar.Update(done, part.Size);
                           },
                           {JobsOf(command.Jobs), OpenFileWindow(command.File, part.Offset, part.Size)});
        bar.Finish();
        const std::string where = set.Package ? command.File + " (" + part.Label + ")" : command.File;
        // Failed entries are reported one by one, but the extraction goes on; only the exit code
        // and the summary show them afterwards.
        for (const TEntryFailure& failure : result.Failures) ReportError(context, where, failure.Name, failure.Message);
        if (!command.Quiet) {
            context.Out << where << ": " << CountOf(static_cast<int64_t>(result.Extracted.size()), "file", "files")
                        << " extracted into " << extractor.Target();
            if (!result.Failures.empty()) context.Out << ", " << result.Failures.size() << " failed";
            context.Out << '\n';
        }
        return result.Failures.empty() ? kExitSuccess : kExitDataError;
    });
}

}  // namespace zki
