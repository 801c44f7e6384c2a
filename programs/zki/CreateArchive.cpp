/*
 * Collects the input files of an archive and writes them as one archive's entries. CollectInputs
 * resolves each named path against the base directory and walks directories. It then drops
 * repeated entry names and excluded files, and puts empty files first. WriteArchive checks every
 * size before creating the writer, then drives TOrderedWork. With one job, each entry is
 * compressed from its file straight into the writer. With several, workers compress into
 * TSpillStreams and Finish hands the entries to the writer in input order. A mutex-guarded
 * TWriteProgress combines the bytes of finished entries with the reported share of entries still
 * in work.
 */
#include "programs/zki/CreateArchive.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <set>

#include "instcompress/ArchiveWriter.h"
#include "instcompress/CodecEngine.h"
#include "instcompress/DosDateTime.h"
#include "package/OrderedWork.h"
#include "package/SafeExtract.h"
#include "platform/Paths.h"

namespace zki {

namespace fs = std::filesystem;

namespace {

// The generic form separates parts with '/' and is copied byte for byte as UTF-8; "docs/a.txt"
// becomes "docs\a.txt".
std::string EntryNameOf(const fs::path& relative)
{
    const std::u8string generic = relative.generic_u8string();
    std::string name(reinterpret_cast<const char*>(generic.data()), generic.size());
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

void AddFile(std::vector<TInputFile>& out, const fs::path& source, const fs::path& relative)
{
    TInputFile input {source, EntryNameOf(relative)};
    try {
        // Called only for its check: a name that extraction would refuse raises EUnsafeEntryName,
        // which is raised again as EInputError naming the source file.
        EntryNameParts(input.Name);
    } catch (const EUnsafeEntryName& error) {
        throw EInputError(TextFromPath(source) + ": " + error.Message());
    }
    out.push_back(std::move(input));
}

// Regular files below directory, sorted by entry name.
std::vector<TInputFile> FilesBelow(const fs::path& directory, const fs::path& relative)
{
    std::vector<TInputFile> files;
    std::error_code error;
    // The error_code overloads let failures be reported with the directory's name instead of as
    // filesystem_error.
    fs::recursive_directory_iterator it(directory, error), end;
    if (error) throw EInputError(TextFromPath(directory) + ": " + error.message());
    for (; it != end; it.increment(error)) {
        if (error) throw EInputError(TextFromPath(directory) + ": " + error.message());
        const fs::directory_entry& entry = *it;
        const fs::file_status linkStatus = entry.symlink_status();
        // symlink_status does not follow links, so only real directories are skipped here; the
        // iterator descends into them itself.
        if (fs::is_directory(linkStatus)) continue;
        // This test follows links, so a symbolic link to a regular file is taken as that file.
        if (entry.is_regular_file()) {
            const fs::path below = entry.path().lexically_relative(directory);
            // relative is empty or "." when the directory is the base itself; otherwise the path
            // below is prefixed, e.g. "docs" and "a.txt" give "docs/a.txt".
            AddFile(files, entry.path(), relative.empty() || relative == "." ? below : relative / below);
        } else if (fs::is_symlink(linkStatus) && fs::is_directory(entry.status())) {
            throw EInputError(TextFromPath(entry.path()) + ": a symbolic link to a directory is not followed");
        } else {
            throw EInputError(TextFromPath(entry.path()) + ": not a regular file");
        }
    }
    // A failing increment can leave the iterator equal to end, so the error is checked once more
    // after the loop.
    if (error) throw EInputError(TextFromPath(directory) + ": " + error.message());
    // Byte order of the entry names makes the result independent of the order the system lists the
    // directory in.
    std::sort(files.begin(), files.end(), [](const TInputFile& a, const TInputFile& b) { return a.Name < b.Name; });
    return files;
}

// Normalizing is purely textual: "." and ".." are removed without resolving symbolic links.
fs::path AbsoluteNormal(const fs::path& path) { return fs::absolute(path).lexically_normal(); }

}  // namespace

std::vector<TInputFile> CollectInputs(const fs::path& baseDir, const std::vector<std::string>& paths,
                                      const std::vector<fs::path>& exclude)
{
    // An empty baseDir means the current directory.
    const fs::path base = AbsoluteNormal(baseDir.empty() ? fs::path(".") : baseDir);
    std::vector<TInputFile> all;
    for (const std::string& text : paths) {
        // If the named path is absolute, appending it to base yields that path itself.
        const fs::path full = AbsoluteNormal(base / PathFromText(text));
        std::error_code error;
        const fs::file_status status = fs::status(full, error);
        // A status that could not be read has type none, which exists() treats as missing.
        if (!fs::exists(status)) throw EInputError(text + ": no such file or directory");
        fs::path relative = full.lexically_relative(base);
        // An empty result (another root) or a leading ".." means the path does not lie below base.
        if (relative.empty() || *relative.begin() == "..")
            throw EInputError(text + ": outside the directory " + TextFromPath(base) + " that names are taken from");
        if (fs::is_directory(status)) {
            std::vector<TInputFile> files = FilesBelow(full, relative);
            all.insert(all.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
        } else if (fs::is_regular_file(status)) {
            // "." here means the base itself is a regular file, so no entry name can be formed.
            if (relative == ".") throw EInputError(text + ": not a directory");
            AddFile(all, full, relative);
        } else {
            throw EInputError(text + ": not a regular file");
        }
    }
    std::vector<TInputFile> unique;
    std::set<std::string> seen;
    for (TInputFile& input : all) {
        // The first input with a name is kept and later ones are skipped, even when the first is
        // then excluded.
        if (!seen.insert(input.Name).second) continue;
        bool excluded = false;
        for (const fs::path& other : exclude) {
            std::error_code error;
            // An equivalence test that fails counts as not equal, so the file is kept.
            excluded = excluded || fs::equivalent(input.Source, other, error);
        }
        if (!excluded) unique.push_back(std::move(input));
    }
    std::stable_partition(unique.begin(), unique.end(), [](const TInputFile& input) {
        std::error_code error;
        // A file whose size cannot be read counts as non-empty; stable_partition keeps the input
        // order within both groups.
        return fs::file_size(input.Source, error) == 0 && !error;
    });
    return unique;
}

uint32_t EntryDateTime(const fs::path& file, const std::optional<int64_t>& sourceDateEpoch)
{
    using namespace std::chrono;
    std::error_code error;
    const auto written = fs::last_write_time(file, error);
    int64_t seconds = 0;
    // file_clock times are converted to system time before counting seconds since the Unix epoch;
    // an unreadable time leaves 0.
    if (!error) seconds = duration_cast<std::chrono::seconds>(file_clock::to_sys(written).time_since_epoch()).count();
    // The clamp only lowers the time: with an epoch of 1600000000, a file time of 1700000000
    // becomes 1600000000, while an earlier time stays. An unreadable time takes the epoch.
    if (sourceDateEpoch && (error || seconds > *sourceDateEpoch)) seconds = *sourceDateEpoch;
    return DosDateTimeFromUnix(seconds);
}

std::vector<uint8_t> ReadWholeFile(const fs::path& file)
{
    TFileStream stream(TextFromPath(file), TFileMode::OpenReadShared);
    const int64_t size = stream.Size();
    // Checked before allocating, so an oversized file never reserves its size in memory.
    if (size < 0 || size > INT32_MAX) throw EInputError(TextFromPath(file) + ": larger than an entry can hold (2 GiB)");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.ReadBuffer(bytes.data(), static_cast<int32_t>(size));
    return bytes;
}

std::vector<int64_t> CheckInputSizes(const std::vector<TInputFile>& inputs)
{
    std::vector<int64_t> sizes(inputs.size(), 0);
    int64_t total = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::error_code error;
        const auto size = fs::file_size(SystemPath(inputs[i].Source), error);
        if (error) continue;  // reported with the file's name when it is opened
        sizes[i] = static_cast<int64_t>(size);
        // The limit applies both to each file and to the running total; with two files of 1.5 GiB
        // the first passes, and the second is named with a total of about 3 GiB.
        if (sizes[i] > INT32_MAX)
            throw EInputError(TextFromPath(inputs[i].Source) + ": larger than an entry can hold (" +
                              std::to_string(sizes[i]) + " bytes; at most 2 GiB - 1 = 2147483647)");
        total += sizes[i];
        if (total > INT32_MAX)
            throw EInputError(TextFromPath(inputs[i].Source) +
                              ": with this file the entries add up to more than an archive can hold (" +
                              std::to_string(total) + " bytes; at most 2 GiB - 1 = 2147483647)");
    }
    return sizes;
}

namespace {

// An input file open for reading, with its size as an entry's size.
struct TOpenInput {
    // Stream must be declared before Size: members are initialized in declaration order, and
    // SizeOf reads Stream.
    TFileStream Stream;
    int32_t Size;

    explicit TOpenInput(const fs::path& file)
            : Stream(TextFromPath(file), TFileMode::OpenReadShared), Size(SizeOf(Stream, file))
    {
    }

    static int32_t SizeOf(TStream& stream, const fs::path& file)
    {
        const int64_t size = stream.Size();
        if (size < 0 || size > INT32_MAX)
            throw EInputError(TextFromPath(file) + ": larger than an entry can hold (" + std::to_string(size) +
                              " bytes; at most 2 GiB - 1 = 2147483647)");
        return static_cast<int32_t>(size);
    }
};

// A stream that keeps its first bytes in memory and the rest in a temporary
// file, created when the memory is full and removed with the stream. Written
// front to back, then read back from the start.
class TSpillStream final : public TStream {
public:
    // A limit of 0 spills on the first write of any bytes; CompressInput never passes a negative
    // one.
    TSpillStream(fs::path directory, int32_t memoryLimit) : directory_(std::move(directory)), limit_(memoryLimit) {}

    int32_t Read(void* buffer, int32_t count) override { return Active().Read(buffer, count); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return Active().Seek(offset, origin); }
    int32_t Write(const void* buffer, int32_t count) override
    {
        // Spilling happens before the write that would pass the limit, so memory holds at most
        // limit bytes, and it happens only once, because file_ stays set afterwards.
        if (!file_ && memory_.Position() + count > limit_) Spill();
        return Active().Write(buffer, count);
    }

private:
    TStream& Active() { return file_ ? static_cast<TStream&>(*file_) : memory_; }

    void Spill()
    {
        const fs::path directory = directory_.empty() ? fs::temp_directory_path() : directory_;
        // The name is made beside "zki-entry" in the chosen directory; CreateExclusive refuses to
        // open an existing file.
        temporary_ = std::make_unique<TTemporaryFile>(TemporaryNameBeside(TextFromPath(directory / "zki-entry")));
        file_ = std::make_unique<TFileStream>(temporary_->Path(), TFileMode::CreateExclusive);
        const int64_t position = memory_.Position();
        file_->WriteBuffer(memory_.Bytes().data(), static_cast<int32_t>(memory_.Bytes().size()));
        // Later writes continue at the same offset in the file that they had in memory.
        file_->SetPosition(position);
        // Swapping with an empty vector releases the buffer's storage, which Clear alone does not
        // promise.
        std::vector<uint8_t>().swap(memory_.Bytes());
        memory_.Clear();
    }

    fs::path directory_;
    int32_t limit_;
    TMemoryStream memory_;
    std::unique_ptr<TTemporaryFile> temporary_;  // before file_: the file is closed, then removed
    std::unique_ptr<TFileStream> file_;
};

// An entry compressed by a job, waiting to be written.
struct TJobEntry {
    TCompressedEntry Compressed;
    // Null when compression did not shrink the entry; the writer then reads the file again.
    std::unique_ptr<TSpillStream> Stored;
    int32_t Size = 0;
    uint32_t DateTime = 0;
};

// The progress of one write: bytes of entries written, plus the share done
// of those in work (NextToWrite up to NextToTake); workers report too.
struct TWriteProgress {
    std::mutex Lock;
    size_t NextToTake = 0;
    size_t NextToWrite = 0;
    int64_t BytesWritten = 0;
    // Indexed by input; the bytes done so far of each entry in work.
    std::vector<int64_t> Partial;
};

// Each entry gets its own settings, so its progress callback reports for that entry alone.
TZKInstCompress SettingsOf(const TCreateOptions& options, const TShowProgressEvent& onProgress)
{
    TZKInstCompress settings;
    settings.SetKey(options.Key);
    settings.SetCompressLevel(options.Level);
    settings.SetOnShowProgress(onProgress);
    return settings;
}

TJobEntry CompressInput(const TInputFile& input, const TCreateOptions& options, const TShowProgressEvent& onProgress)
{
    TOpenInput source(input.Source);
    TJobEntry entry;
    entry.Size = source.Size;
    entry.DateTime = EntryDateTime(input.Source, options.SourceDateEpoch);
    // Runs on a worker thread when Jobs is above 1; each entry has its own spill stream.
    entry.Stored = std::make_unique<TSpillStream>(options.SpillDirectory, std::max(options.JobMemory, 0));
    entry.Compressed = CompressEntry(SettingsOf(options, onProgress), input.Name, source.Stream, source.Size,
                                     options.Method, *entry.Stored);
    if (!entry.Compressed.Shrunk)
        entry.Stored.reset();  // stored from the file when written
    else
        entry.Stored->SetPosition(0);
    return entry;
}

}  // namespace

TCreateSummary WriteArchive(TStream& dest, const std::vector<TInputFile>& inputs, const TCreateOptions& options,
                            const TCreateProgress& progress)
{
    if (options.Method == kMethodRLE)
        throw EUnrecognizedCompressionMethod(EUnrecognizedCompressionMethod::TRleDisabled {});
    if (options.Method == kMethodSolidLzma) return WriteSolidArchive(dest, inputs, options, progress);
    // Sizes are checked before the writer is created, so a refused input leaves dest untouched.
    const std::vector<int64_t> sizes = CheckInputSizes(inputs);
    int64_t totalBytes = 0;
    for (int64_t size : sizes) totalBytes += size;
    TZKInstCompress settings;
    settings.SetKey(options.Key);
    TArchiveWriter writer(dest, settings, kMethodIDs[options.Method]);
    TCreateSummary summary;

    TWriteProgress state;
    state.Partial.assign(inputs.size(), 0);
    // For example, with sizes 100, 200 and 300, the first written, the second at 50% and the third
    // just taken, done is 100 + 100 + 0 = 200 of 600.
    auto report = [&]() {  // with state.Lock held
        if (!progress) return;
        int64_t done = state.BytesWritten;
        for (size_t i = state.NextToWrite; i < state.NextToTake && i < inputs.size(); ++i) done += state.Partial[i];
        progress(std::min(done, totalBytes), totalBytes);
    };
    auto progressOf = [&](size_t index) -> TShowProgressEvent {
        if (!progress) return {};
        // index is captured by value, everything else by reference; the callbacks run only while
        // WriteArchive is running.
        return [&, index](int32_t& percent) {
            std::lock_guard<std::mutex> hold(state.Lock);
            // For example, a 300-byte entry at 40% has 120 bytes done; a size below 2^31 times 100
            // fits in int64.
            state.Partial[index] = sizes[index] * std::clamp(percent, 0, 100) / 100;
            report();
        };
    };
    auto account = [&](const TEntryHeader& header) {
        // Entries are written in index order, so NextToWrite names the file just written; the
        // check comes after the entry, so dest has already passed MaxEnd when this raises.
        if (options.MaxEnd && dest.Position() > *options.MaxEnd)
            throw EInputError(TextFromPath(inputs[state.NextToWrite].Source) +
                              ": with this file the output passes 2 GiB - 1 = 2147483647 bytes, the most a "
                              "package can hold");
        ++summary.Entries;
        summary.ExpandedBytes += header.ExpandedSize;
        summary.StoredBytes += header.CompressedSize;
        // The lock covers only the fields that the progress callbacks read.
        std::lock_guard<std::mutex> hold(state.Lock);
        state.BytesWritten += sizes[state.NextToWrite];
        ++state.NextToWrite;
        report();
    };
    // An entry that did not shrink is streamed from its file with method 0.
    auto writeFromFile = [&](size_t index, uint8_t method, const TShowProgressEvent& onProgress) {
        // Reopened here, so with one job memory does not grow with the file. Method is the
        // requested one with one job, and 0 for an entry that did not shrink.
        TOpenInput source(inputs[index].Source);
        account(writer.AddFromStream(SettingsOf(options, onProgress), inputs[index].Name, source.Stream, source.Size,
                                     method, EntryDateTime(inputs[index].Source, options.SourceDateEpoch)));
    };

    // One job streams each file through the writer; several compress
    // entries into memory (or a spill file) and the writer takes them in
    // order.
    const size_t jobs = static_cast<size_t>(std::max(1, options.Jobs));
    // One slot per input: Do fills it and Finish empties it.
    std::vector<std::optional<TJobEntry>> ready(inputs.size());
    TOrderedWork work;
    work.Window = jobs;
    work.Begin = [&](size_t index) {
        std::lock_guard<std::mutex> hold(state.Lock);
        // Lets report count the partial share of every entry taken but not yet written.
        state.NextToTake = index + 1;
        return true;
    };
    work.Do = [&](size_t index, size_t) {
        // With one job Do does nothing; the whole entry is written in Finish on the writer's side.
        if (jobs > 1) ready[index] = CompressInput(inputs[index], options, progressOf(index));
    };
    work.Finish = [&](size_t index, std::exception_ptr failure) {
        // A worker's failure is raised again here and ends the write.
        if (failure) std::rethrow_exception(failure);
        if (jobs == 1) {
            writeFromFile(index, options.Method, progressOf(index));
            return true;
        }
        TJobEntry entry = std::move(*ready[index]);
        // Emptying the slot right away frees its memory and removes its spill file once the entry
        // is handed over.
        ready[index].reset();
        if (entry.Compressed.Shrunk)
            account(writer.AddCompressed(settings, inputs[index].Name, entry.Compressed, *entry.Stored, entry.Size,
                                         options.Method, entry.DateTime));
        else
            writeFromFile(index, kMethodNON, {});
        return true;
    };
    RunOrderedWork(jobs, inputs.size(), work);
    writer.Finish();
    return summary;
}

}  // namespace zki
