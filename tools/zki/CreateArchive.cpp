/*
 * Turns input paths into sorted, validated archive entries and writes them to an archive,
 * compressing on worker threads while the calling thread appends entries in input order.
 * CollectInputs resolves paths against a base directory and expands directories recursively. It
 * refuses anything outside the base or not a regular file, then drops repeated names and excluded
 * files. WriteArchive shares one TPipeline between workers and writer: workers claim indices in
 * order and stay at most jobs ahead of the next write. The writer waits for each Ready slot in
 * turn. The first failure stops the workers and is rethrown by the writer.
 */
#include "tools/zki/CreateArchive.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

#include "instcompress/ArchiveWriter.h"
#include "instcompress/CodecEngine.h"
#include "package/DosDateTime.h"
#include "package/SafeExtract.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

// Names are the UTF-8 bytes of the relative path with backslash separators: "doc/a.txt" becomes
// "doc\a.txt".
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
        // Runs the same name check extraction uses, so a name that extraction would refuse is
        // refused here, reported against the source file.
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
    // The error_code overloads turn every iteration error into an EInputError naming the
    // directory.
    fs::recursive_directory_iterator it(directory, error), end;
    if (error) throw EInputError(TextFromPath(directory) + ": " + error.message());
    for (; it != end; it.increment(error)) {
        if (error) throw EInputError(TextFromPath(directory) + ": " + error.message());
        const fs::directory_entry& entry = *it;
        // The link status marks a symlink to a directory as a link, not a directory. Such a link
        // is refused below, while a link to a regular file passes is_regular_file and is stored
        // under the link's path.
        const fs::file_status linkStatus = entry.symlink_status();
        if (fs::is_directory(linkStatus)) continue;
        if (entry.is_regular_file()) {
            const fs::path below = entry.path().lexically_relative(directory);
            // A relative of "." or empty means the directory is the base itself, so entry names
            // start below it.
            AddFile(files, entry.path(), relative.empty() || relative == "." ? below : relative / below);
        } else if (fs::is_symlink(linkStatus) && fs::is_directory(entry.status())) {
            throw EInputError(TextFromPath(entry.path()) + ": a symbolic link to a directory is not followed");
        } else {
            throw EInputError(TextFromPath(entry.path()) + ": not a regular file");
        }
    }
    if (error) throw EInputError(TextFromPath(directory) + ": " + error.message());
    // Sorting by entry name makes the archive's order independent of the order directories are
    // iterated in.
    std::sort(files.begin(), files.end(), [](const TInputFile& a, const TInputFile& b) { return a.Name < b.Name; });
    return files;
}

fs::path AbsoluteNormal(const fs::path& path) { return fs::absolute(path).lexically_normal(); }

} // namespace

std::vector<TInputFile> CollectInputs(const fs::path& baseDir, const std::vector<std::string>& paths,
                                      const std::vector<fs::path>& exclude)
{
    const fs::path base = AbsoluteNormal(baseDir.empty() ? fs::path(".") : baseDir);
    std::vector<TInputFile> all;
    for (const std::string& text : paths) {
        const fs::path full = AbsoluteNormal(base / PathFromText(text));
        std::error_code error;
        const fs::file_status status = fs::status(full, error);
        if (!fs::exists(status)) throw EInputError(text + ": no such file or directory");
        fs::path relative = full.lexically_relative(base);
        // An empty relative path means the two paths share no root; one starting with ".." leads
        // out of the base. Either way the name could not be taken from the base.
        if (relative.empty() || *relative.begin() == "..")
            throw EInputError(text + ": outside the directory " + TextFromPath(base) + " that names are taken from");
        if (fs::is_directory(status)) {
            std::vector<TInputFile> files = FilesBelow(full, relative);
            all.insert(all.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
        } else if (fs::is_regular_file(status)) {
            if (relative == ".") throw EInputError(text + ": not a directory");
            AddFile(all, full, relative);
        } else {
            throw EInputError(text + ": not a regular file");
        }
    }
    std::vector<TInputFile> unique;
    std::set<std::string> seen;
    for (TInputFile& input : all) {
        // The first occurrence of a name wins: giving both "docs" and "docs/readme" adds
        // docs\readme once.
        if (!seen.insert(input.Name).second) continue;
        bool excluded = false;
        for (const fs::path& other : exclude) {
            std::error_code error;
            // equivalent compares the files themselves, so an excluded file is skipped even when
            // named by another path. An error, such as an archive not yet created, counts as not
            // equivalent.
            excluded = excluded || fs::equivalent(input.Source, other, error);
        }
        if (!excluded) unique.push_back(std::move(input));
    }
    return unique;
}

// Uses the modification time in Unix seconds, lowered to SOURCE_DATE_EPOCH when that is given.
// With epoch 1500, a file written at 2000 gets 1500 and one written at 1000 keeps 1000. An
// unreadable time gives the epoch, or 0 without one.
uint32_t EntryDateTime(const fs::path& file, const std::optional<int64_t>& sourceDateEpoch)
{
    using namespace std::chrono;
    std::error_code error;
    const auto written = fs::last_write_time(file, error);
    int64_t seconds = 0;
    if (!error) seconds = duration_cast<std::chrono::seconds>(file_clock::to_sys(written).time_since_epoch()).count();
    if (sourceDateEpoch && (error || seconds > *sourceDateEpoch)) seconds = *sourceDateEpoch;
    return DosDateTimeFromUnix(seconds);
}

std::vector<uint8_t> ReadWholeFile(const fs::path& file)
{
    TFileStream stream(TextFromPath(file), TFileMode::OpenReadShared);
    const int64_t size = stream.Size();
    // Entry sizes are int32_t, so anything over INT32_MAX bytes is refused before it is read.
    if (size < 0 || size > INT32_MAX) throw EInputError(TextFromPath(file) + ": larger than an entry can hold (2 GiB)");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.ReadBuffer(bytes.data(), static_cast<int32_t>(size));
    return bytes;
}

namespace {

// The shared state of one parallel write: which entry is taken next, which
// are ready, and the first failure.
struct TPipeline {
    std::mutex Lock;
    std::condition_variable Changed;
    // The next index a worker claims; indices below it are taken or done.
    size_t NextToTake = 0;
    // The next index the writer appends; every index below it is already in the archive.
    size_t NextToWrite = 0;
    // Slot i holds entry i from when a worker prepares it until the writer takes it, and is reset
    // then to free the prepared data.
    std::vector<std::optional<TPreparedEntry>> Ready;
    std::exception_ptr Failure;
    // Progress: bytes of entries written, plus the share done of those in work.
    int64_t BytesWritten = 0;
    // For each entry in work, its size scaled by its latest reported percent.
    std::vector<int64_t> Partial;
};

TPreparedEntry PrepareInput(const TInputFile& input, const TCreateOptions& options,
                            const TShowProgressEvent& onProgress)
{
    // Each call builds its own component, so concurrent workers share no compression state.
    const std::vector<uint8_t> data = ReadWholeFile(input.Source);
    TZKInstCompress settings;
    settings.SetKey(options.Key);
    settings.SetOnShowProgress(onProgress);
    return PrepareEntry(settings, input.Name, data.data(), static_cast<int32_t>(data.size()), options.Method,
                        EntryDateTime(input.Source, options.SourceDateEpoch));
}

} // namespace

TCreateSummary WriteArchive(TStream& dest, const std::vector<TInputFile>& inputs, const TCreateOptions& options,
                            const TCreateProgress& progress)
{
    // RLE is refused before anything is written to dest.
    if (options.Method == kMethodRLE)
        throw EUnrecognizedCompressionMethod(EUnrecognizedCompressionMethod::TRleDisabled {});
    TZKInstCompress settings;
    settings.SetKey(options.Key);
    TArchiveWriter writer(dest, settings, kMethodIDs[options.Method]);
    TCreateSummary summary;

    // Sizes are read once up front, and a file that cannot be sized counts as 0. They only weight
    // progress.
    std::vector<int64_t> sizes(inputs.size(), 0);
    int64_t totalBytes = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::error_code error;
        const auto size = fs::file_size(inputs[i].Source, error);
        sizes[i] = error ? 0 : static_cast<int64_t>(size);
        totalBytes += sizes[i];
    }

    TPipeline pipe;
    pipe.Ready.resize(inputs.size());
    pipe.Partial.assign(inputs.size(), 0);
    // Adds the partial shares of entries claimed but not yet written, then caps the sum at the
    // total because files may have grown. With a total of 1000, 600 written and a 200-byte entry
    // at 50%, it reports 700.
    auto report = [&]() {  // with pipe.Lock held
        if (!progress) return;
        int64_t done = pipe.BytesWritten;
        for (size_t i = pipe.NextToWrite; i < pipe.NextToTake && i < inputs.size(); ++i) done += pipe.Partial[i];
        progress(std::min(done, totalBytes), totalBytes);
    };
    auto progressOf = [&](size_t index) -> TShowProgressEvent {
        if (!progress) return {};
        // index is captured by value because this callback outlives the call that made it.
        return [&, index](int32_t& percent) {
            std::lock_guard<std::mutex> hold(pipe.Lock);
            pipe.Partial[index] = sizes[index] * std::clamp(percent, 0, 100) / 100;
            report();
        };
    };

    const size_t jobs = static_cast<size_t>(std::max(1, options.Jobs));
    auto work = [&]() {
        for (;;) {
            size_t index;
            {
                std::unique_lock<std::mutex> hold(pipe.Lock);
                // A worker waits while it is jobs entries ahead of the writer, which bounds the
                // prepared entries held in memory. With jobs 4 and NextToWrite 2, indices up to 5
                // may be claimed.
                pipe.Changed.wait(hold, [&] {
                    return pipe.Failure || pipe.NextToTake >= inputs.size() ||
                           pipe.NextToTake < pipe.NextToWrite + jobs;
                });
                if (pipe.Failure || pipe.NextToTake >= inputs.size()) return;
                index = pipe.NextToTake++;
            }
            try {
                TPreparedEntry entry = PrepareInput(inputs[index], options, progressOf(index));
                std::lock_guard<std::mutex> hold(pipe.Lock);
                pipe.Ready[index] = std::move(entry);
            } catch (...) {
                std::lock_guard<std::mutex> hold(pipe.Lock);
                // Only the first failure is kept; later ones are dropped.
                if (!pipe.Failure) pipe.Failure = std::current_exception();
            }
            // Wakes the writer waiting on this slot and any worker blocked by the lead limit.
            pipe.Changed.notify_all();
        }
    };

    // Runs only on the calling thread and in index order. summary is touched only here, so only
    // the pipeline fields need the lock.
    auto writeNext = [&](TPreparedEntry entry) {
        writer.Add(entry);
        ++summary.Entries;
        summary.ExpandedBytes += entry.Header.ExpandedSize;
        summary.StoredBytes += entry.Header.CompressedSize;
        std::lock_guard<std::mutex> hold(pipe.Lock);
        // Writes go in index order, so sizes[NextToWrite] belongs to the entry just added.
        pipe.BytesWritten += sizes[pipe.NextToWrite];
        ++pipe.NextToWrite;
        report();
    };

    if (jobs == 1) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            // Claiming the index first lets report count this entry's partial share while it is
            // prepared.
            pipe.NextToTake = i + 1;
            writeNext(PrepareInput(inputs[i], options, progressOf(i)));
        }
    } else {
        std::vector<std::thread> workers;
        // No more workers than inputs, but at least one.
        const size_t count = std::min(jobs, std::max<size_t>(inputs.size(), 1));
        // Stops and joins the workers on every path out, exceptions included.
        struct TJoin {
            TPipeline& Pipe;
            std::vector<std::thread>& Workers;
            ~TJoin()
            {
                {
                    std::lock_guard<std::mutex> hold(Pipe.Lock);
                    // Setting a Failure when there is none makes every waiting worker return;
                    // after a normal run all inputs are already taken, so nothing is lost.
                    if (!Pipe.Failure) Pipe.Failure = std::make_exception_ptr(std::runtime_error("stopped"));
                }
                Pipe.Changed.notify_all();
                for (std::thread& worker : Workers) worker.join();
            }
        } join {pipe, workers};
        for (size_t i = 0; i < count; ++i) workers.emplace_back(work);
        for (size_t i = 0; i < inputs.size(); ++i) {
            TPreparedEntry entry;
            {
                std::unique_lock<std::mutex> hold(pipe.Lock);
                pipe.Changed.wait(hold, [&] { return pipe.Failure || pipe.Ready[i].has_value(); });
                // When a failure wakes the writer before this slot is ready, it rethrows the first
                // failure. A ready slot is still written even if another entry failed.
                if (!pipe.Ready[i]) std::rethrow_exception(pipe.Failure);
                entry = std::move(*pipe.Ready[i]);
                pipe.Ready[i].reset();
            }
            writeNext(std::move(entry));
            // NextToWrite moved, so workers held back by the lead limit may claim more.
            pipe.Changed.notify_all();
        }
    }
    writer.Finish();
    return summary;
}
