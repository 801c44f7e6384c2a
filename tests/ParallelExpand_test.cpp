// Expanding entries on several threads: testing, extracting and staging an
// archive give, for every job count, what one job gives - the same entries,
// the same bytes, the same failures in the same order, the same files left
// behind (none half-written), the same answer to a cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "instcompress/ArchiveWriter.h"
#include "package/ArchiveOperations.h"
#include "package/ParallelExpand.h"
#include "support/ScratchDirectory.h"
#include "support/TestData.h"

using namespace zki;
namespace fs = std::filesystem;

namespace {

// The vocabulary TextLike draws on, so the text entries compress while the random entry does not.
const char* const kWords[] = {"setup ", "files ", "the ", "install ", "folder ", "of ", "a ", ".\r\n"};

// One entry as the archive gets it: its name with backslash separators, its bytes and the
// compression method to try.
struct TSourceEntry {
    std::string Name;
    std::vector<uint8_t> Data;
    uint8_t Method;
};

// Nine entries of every method, in directories shared and not, some large
// enough for several engine blocks.
std::vector<TSourceEntry> SourceEntries()
{
    // Tests corrupt entries by position, so 0 is readme.txt, 1 the stored bin\tool.dat, 3
    // docs\a\guide.txt, 4 docs\b\notes.txt and 8 z.txt, while empty.txt at 5 has no data to
    // corrupt; every call must give the same bytes, since extracted files are compared with a
    // fresh call.
    return {
        {"readme.txt", TextLike(30000, 1, kWords), kMethodLH5},
        {"bin\\tool.dat", RandomBytes(9000, 2), kMethodLH5},  // does not shrink: stored
        {"bin\\tool.txt", TextLike(70000, 3, kWords), kMethodLZH},
        {"docs\\a\\guide.txt", TextLike(120000, 4, kWords), kMethodLH5},
        {"docs\\b\\notes.txt", TextLike(5000, 5, kWords), kMethodLZH},
        {"empty.txt", {}, kMethodLH5},
        {"late\\only\\here.txt", TextLike(40000, 6, kWords), kMethodLH5},
        {"docs\\a\\more.txt", TextLike(800, 7, kWords), kMethodNON},
        {"z.txt", TextLike(60000, 8, kWords), kMethodLH5},
    };
}

// The whole tree below root: "name/" for a directory, "name" -> bytes for a
// file (temporary files included, so that a leftover shows).
std::map<std::string, std::string> Tree(const fs::path& root)
{
    // Maps each path relative to root, with '/' separators on every platform through
    // generic_string, to its content; directories get a trailing '/' and no content, so an empty
    // directory left behind still shows.
    std::map<std::string, std::string> tree;
    // A root that was never made reads as an empty tree, the same as an emptied one.
    if (!fs::exists(root)) return tree;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(item.path(), root).generic_string();
        if (item.is_directory()) {
            tree[name + "/"] = {};
        } else {
            std::ifstream in(item.path(), std::ios::binary);
            tree[name] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return tree;
}

// Flattens failures to "name: message" in the order given, so two runs compare by entry, reason
// and order at once.
std::vector<std::string> Names(const std::vector<TEntryFailure>& failures)
{
    std::vector<std::string> names;
    for (const TEntryFailure& failure : failures) names.push_back(failure.Name + ": " + failure.Message);
    return names;
}

// Each test runs once per job count in the parameter and compares that run with a one-job run on
// the same archive.
class ParallelExpandTest : public ::testing::TestWithParam<int> {
protected:
    // Each test instance gets its own scratch directory, holding the archives and the targets.
    ParallelExpandTest() : scratch_("parallelexpand") {}

    // Writes the archive, keyed with key, and corrupts the data of the
    // entries numbered in corrupt (one byte in the middle of each).
    std::string MakeArchive(const std::string& file, const std::vector<size_t>& corrupt = {}, int32_t key = 0)
    {
        const std::string path = scratch_.P(file);
        // The key goes into the settings the writer uses; the readers set the same key on their
        // component before reading.
        TZKInstCompress settings;
        settings.SetKey(key);
        {
            TFileStream out(path, TFileMode::CreateExclusive);
            TArchiveWriter writer(out, settings);
            for (const TSourceEntry& entry : SourceEntries()) {
                writer.Add(PrepareEntry(settings, entry.Name, entry.Data.data(),
                                        static_cast<int32_t>(entry.Data.size()), entry.Method, 0x5A8C6000));
            }
            writer.Finish();
        }
        // The scan gives each entry's data offset and compressed size; the byte halfway through
        // the data is XORed with 0x5A, which always changes it, so for a compressed size of 9000
        // the byte at DataOffset + 4500 flips.
        if (!corrupt.empty()) {
            TFileStream in(path, TFileMode::OpenReadShared);
            TZKInstCompress component;
            const TArchiveScan scan = ScanArchive(component, in);
            std::fstream bytes(path, std::ios::in | std::ios::out | std::ios::binary);
            for (size_t index : corrupt) {
                const TEntryInfo& entry = scan.Entries.at(index);
                // An entry with no data has no middle byte to corrupt.
                EXPECT_GT(entry.Header.CompressedSize, 0);
                bytes.seekg(entry.DataOffset + entry.Header.CompressedSize / 2);
                const char byte = static_cast<char>(bytes.get() ^ 0x5A);
                // The get moved the shared file position one past the byte, so the write position
                // is set back before the put.
                bytes.seekp(entry.DataOffset + entry.Header.CompressedSize / 2);
                bytes.put(byte);
            }
        }
        return path;
    }

    // The job count together with a window over the whole archive file, from byte 0 to its size,
    // through which the workers reach the archive.
    static TExpandJobs Jobs(int jobs, const std::string& archive)
    {
        return {jobs, OpenFileWindow(archive, 0, static_cast<int64_t>(fs::file_size(archive)))};
    }

    fs::path Target(const std::string& name) const { return scratch_.Root() / name; }

    TScratchDirectory scratch_;
};

// Runs every TEST_P with 2 and with 4 jobs, named j2 and j4.
INSTANTIATE_TEST_SUITE_P(Jobs, ParallelExpandTest, ::testing::Values(2, 4),
                         [](const auto& test) { return "j" + std::to_string(test.param); });

// What one operation gave, to compare with one job.
struct TTestOutcome {
    std::vector<std::string> Started;
    std::vector<std::string> Failures;
};

// Two job counts must agree on the entries started, in order, and on the failures, in order.
void ExpectSame(const TTestOutcome& jobs, const TTestOutcome& one)
{
    EXPECT_EQ(jobs.Started, one.Started);
    EXPECT_EQ(jobs.Failures, one.Failures);
}

TEST_P(ParallelExpandTest, TestReportsWhatOneJobReports)
{
    struct TCase {
        const char* What;
        std::vector<size_t> Corrupt;
        int32_t Key;
    };
    // Corrupted indices are listed in rising order, the order their failures are expected in.
    const TCase cases[] = {
        {"sound", {}, 0},
        {"keyed: the workers use the component's key", {}, 0x1234567},
        {"one entry in the middle corrupted", {3}, 0},
        {"three entries corrupted, the first and the last among them", {0, 4, 8}, 0},
        {"stored entry corrupted", {1}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string archive = MakeArchive("test.zki", c.Corrupt, c.Key);
        // One TestArchive run with the given job count on a fresh stream and component, recording
        // each entry's name as it starts.
        const auto run = [&](int jobs) {
            TTestOutcome outcome;
            TFileStream in(archive, TFileMode::OpenReadShared);
            TZKInstCompress component;
            component.SetKey(c.Key);
            outcome.Failures = Names(TestArchive(
                component, in, [&](const TEntryInfo& entry) { outcome.Started.push_back(entry.Name); },
                Jobs(jobs, archive)));
            return outcome;
        };
        const TTestOutcome one = run(1);
        // Every entry starts, corrupted or not, and each corrupted entry yields exactly one
        // failure.
        EXPECT_EQ(one.Started.size(), SourceEntries().size());
        EXPECT_EQ(one.Failures.size(), c.Corrupt.size());
        // rfind at position 0 only tests whether the failure begins with the entry's name and ":
        // ", so failures must come in the order the corrupted entries lie in the archive.
        for (size_t i = 0; i < c.Corrupt.size() && i < one.Failures.size(); ++i)
            EXPECT_EQ(one.Failures[i].rfind(SourceEntries()[c.Corrupt[i]].Name + ": ", 0), 0u) << one.Failures[i];
        ExpectSame(run(GetParam()), one);
        // Removed so that the next case can write an archive under the same name.
        fs::remove(archive);
    }
}

TEST_P(ParallelExpandTest, TestWithTheWrongKeyFailsEveryCompressedEntryInOrder)
{
    // Written with key 77 and read with 78; the one-job run must report failures, and the parallel
    // run the same list in the same order.
    const std::string archive = MakeArchive("keyed.zki", {}, 77);
    const auto run = [&](int jobs) {
        TFileStream in(archive, TFileMode::OpenReadShared);
        TZKInstCompress component;
        component.SetKey(78);
        return Names(TestArchive(component, in, {}, Jobs(jobs, archive)));
    };
    const std::vector<std::string> one = run(1);
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(run(GetParam()), one);
}

struct TExtractOutcome {
    std::vector<std::string> Extracted;
    std::vector<std::string> Failures;
    std::map<std::string, std::string> Tree;
};

// Extraction must also leave identical trees, temporary files included, since Tree lists every
// file.
void ExpectSame(const TExtractOutcome& jobs, const TExtractOutcome& one)
{
    EXPECT_EQ(jobs.Extracted, one.Extracted);
    EXPECT_EQ(jobs.Failures, one.Failures);
    EXPECT_TRUE(jobs.Tree == one.Tree) << "the extracted trees differ";
}

TEST_P(ParallelExpandTest, ExtractWritesWhatOneJobWrites)
{
    struct TCase {
        const char* What;
        std::vector<size_t> Corrupt;
        std::vector<std::string> Names;
        bool StopAtFirstFailure;
    };
    // An empty name list extracts every entry; in the some-names cases one name is written in
    // capitals, and whatever one job makes of it the others must match.
    const TCase cases[] = {
        {"sound", {}, {}, false},
        {"corrupted entry skipped, the rest extracted", {3}, {}, false},
        // Entries after the failure may have been expanded already; none of
        // them, nor a directory made only for them, stays.
        {"stop at the first failure", {3}, {}, true},
        {"stop at a failure in the first entry", {0}, {}, true},
        {"some names", {}, {"z.txt", "DOCS\\A\\GUIDE.TXT", "bin\\tool.dat"}, false},
        {"some names, one of them corrupted", {8}, {"z.txt", "readme.txt", "late\\only\\here.txt"}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string archive = MakeArchive("extract.zki", c.Corrupt);
        const auto run = [&](int jobs) {
            // Each job count extracts into its own directory, which is removed once its tree is
            // taken.
            const fs::path target = Target("out" + std::to_string(jobs));
            TExtractOutcome outcome;
            TFileStream in(archive, TFileMode::OpenReadShared);
            TZKInstCompress component;
            const TExtractResult result = ExtractArchive(component, in, TSafeExtractor(target), c.Names,
                                                         c.StopAtFirstFailure, {}, Jobs(jobs, archive));
            outcome.Extracted = result.Extracted;
            outcome.Failures = Names(result.Failures);
            outcome.Tree = Tree(target);
            fs::remove_all(target);
            return outcome;
        };
        const TExtractOutcome one = run(1);
        // Even when stopping, one failure is expected per corrupted entry, since each stopping
        // case corrupts a single entry.
        EXPECT_EQ(one.Failures.size(), c.Corrupt.size());
        // No path in the one-job tree may contain .zkitmp, the mark of a temporary file; the
        // parallel trees must then equal it.
        for (const auto& [name, bytes] : one.Tree)
            EXPECT_EQ(name.find(".zkitmp"), std::string::npos) << "a temporary file stayed: " << name;
        ExpectSame(run(GetParam()), one);
        fs::remove(archive);
    }
}

// Checks content, not just agreement: with every entry selected, the parallel extraction must
// reproduce each source file byte for byte.
TEST_P(ParallelExpandTest, ExtractedFilesHoldTheEntries)
{
    const std::string archive = MakeArchive("all.zki");
    TFileStream in(archive, TFileMode::OpenReadShared);
    TZKInstCompress component;
    const fs::path target = Target("all");
    const TExtractResult result =
        ExtractArchive(component, in, TSafeExtractor(target), {}, false, {}, Jobs(GetParam(), archive));
    EXPECT_TRUE(result.Failures.empty());
    std::map<std::string, std::string> expected;
    for (const TSourceEntry& entry : SourceEntries()) {
        std::string name = entry.Name;
        std::replace(name.begin(), name.end(), '\\', '/');
        expected[name] = std::string(entry.Data.begin(), entry.Data.end());
        // Adds each parent directory the name implies: docs\a\guide.txt gives docs/, docs/a/ and
        // docs/a/guide.txt, in Tree's form.
        for (size_t cut = name.find('/'); cut != std::string::npos; cut = name.find('/', cut + 1))
            expected[name.substr(0, cut) + "/"] = {};
    }
    EXPECT_EQ(Tree(target), expected);
}

struct TStageOutcome {
    std::vector<std::string> Names;
    std::vector<std::string> Failures;
    bool Cancelled = false;
    std::map<std::string, std::string> Committed;  // the tree after committing every staged file
    std::map<std::string, std::string> Discarded;  // the tree after DiscardStaged
};

void ExpectSame(const TStageOutcome& jobs, const TStageOutcome& one)
{
    EXPECT_EQ(jobs.Names, one.Names);
    EXPECT_EQ(jobs.Failures, one.Failures);
    EXPECT_EQ(jobs.Cancelled, one.Cancelled);
    EXPECT_TRUE(jobs.Committed == one.Committed) << "the committed trees differ";
    EXPECT_TRUE(jobs.Discarded == one.Discarded) << "the trees after DiscardStaged differ";
}

TEST_P(ParallelExpandTest, StageLeavesWhatOneJobLeaves)
{
    struct TCase {
        const char* What;
        std::vector<size_t> Corrupt;
        int CancelAtAsk;  // cancelRequested answers true from this ask on (0: never)
    };
    // With CancelAtAsk 4 the first three asks answer false and every later one true; the
    // expectations demand a cancel even at 10, one ask beyond the nine entries.
    const TCase cases[] = {
        {"sound", {}, 0},
        {"corrupted entry in the middle", {4}, 0},
        {"corrupted first entry", {0}, 0},
        {"corrupted last entry", {8}, 0},
        {"cancel before the first entry", {}, 1},
        {"cancel before the fourth entry", {}, 4},
        {"cancel after the last entry", {}, 10},
        // A failure comes before a cancel that later entries were asked.
        {"corrupted entry before a cancel", {2}, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string archive = MakeArchive("stage.zki", c.Corrupt);
        // Each run stages, then either commits every staged file or calls DiscardStaged, and
        // records the tree left in its own directory.
        const auto run = [&](int jobs, bool commit) {
            const fs::path target = Target("stage" + std::to_string(jobs));
            TStageOutcome outcome;
            TFileStream in(archive, TFileMode::OpenReadShared);
            TZKInstCompress component;
            int asks = 0;
            const TStageResult result = StageArchive(
                component, in, TSafeExtractor(target), {}, [&] { return c.CancelAtAsk > 0 && ++asks >= c.CancelAtAsk; },
                Jobs(jobs, archive));
            outcome.Names = result.Names;
            outcome.Failures = Names(result.Failures);
            outcome.Cancelled = result.Cancelled;
            if (commit) {
                for (const TSafeExtractor::TStagedFile& file : result.Staged) TSafeExtractor::Commit(file);
                outcome.Committed = Tree(target);
            } else {
                DiscardStaged(result);
                outcome.Discarded = Tree(target);
            }
            fs::remove_all(target);
            return outcome;
        };
        // A result with a failure is discarded, never committed (entries
        // past the failure may have made directories, which only
        // DiscardStaged takes away again).
        for (bool commit : {true, false}) {
            if (commit && !c.Corrupt.empty()) continue;
            SCOPED_TRACE(commit ? "committed" : "discarded");
            const TStageOutcome one = run(1, commit);
            EXPECT_EQ(one.Failures.size(), c.Corrupt.size());
            // A cancel is expected only when nothing is corrupted, so the case with entry 2
            // corrupted and a cancel from the fifth ask must end with one failure and Cancelled
            // false.
            EXPECT_EQ(one.Cancelled, c.CancelAtAsk > 0 && c.Corrupt.empty());
            if (!commit) {
                EXPECT_TRUE(one.Discarded.empty()) << "staging left something behind";
            }
            ExpectSame(run(GetParam(), commit), one);
        }
        fs::remove(archive);
    }
}

// The archive is sound; only the workers' window names a file that does not exist, and the open
// error must escape as EFOpenError before any entry's callback runs.
TEST(ParallelExpand, AnArchiveThatCannotBeOpenedAgainFailsBeforeAnEntryStarts)
{
    const TScratchDirectory scratch("parallelexpand");
    const std::string archive = scratch.P("a.zki");
    {
        TZKInstCompress settings;
        TFileStream out(archive, TFileMode::CreateExclusive);
        TArchiveWriter writer(out, settings);
        for (const TSourceEntry& entry : SourceEntries())
            writer.Add(PrepareEntry(settings, entry.Name, entry.Data.data(), static_cast<int32_t>(entry.Data.size()),
                                    entry.Method, 0));
        writer.Finish();
    }
    TFileStream in(archive, TFileMode::OpenReadShared);
    TZKInstCompress component;
    int started = 0;
    EXPECT_THROW(TestArchive(component, in, [&](const TEntryInfo&) { ++started; },
                             {2, OpenFileWindow(scratch.P("missing.zki"), 0, 100)}),
                 EFOpenError);
    EXPECT_EQ(started, 0);
}

// Joined entries (the files of a solid block) go to one worker, in order,
// and what the calling thread sees stays in archive order.
TEST(ParallelExpand, JoinedEntriesGoToOneWorkerInOrder)
{
    const TScratchDirectory scratch("parallelexpand");
    const std::string archive = scratch.P("a.bin");
    // Ten bytes give the workers' window a file to open; Expand never reads them.
    std::ofstream(archive) << "0123456789";
    TZKInstCompress settings;
    std::map<size_t, const TStream*> worker;  // which worker's stream expanded each entry
    std::vector<size_t> order, finished;
    std::mutex lock;
    TEntryWork work;
    work.Begin = [&](size_t) { return true; };
    // Expand runs on the workers, so it records under the lock; Finish appends without one and is
    // expected to arrive in index order.
    work.Expand = [&](size_t index, TZKInstCompress&, TStream& stream) {
        const std::lock_guard<std::mutex> hold(lock);
        worker[index] = &stream;
        order.push_back(index);
    };
    work.Finish = [&](size_t index, std::exception_ptr) {
        finished.push_back(index);
        return true;
    };
    // Runs: 0-3, 4, 5-6, 7-9.
    work.JoinsNext = [](size_t index) { return index != 3 && index != 4 && index != 6; };
    TMemoryStream unused;
    ExpandEntries(settings, unused, {3, OpenFileWindow(archive, 0, 10)}, 10, work);
    // Finish must come for every entry in archive order, however the runs were spread over the
    // three jobs.
    EXPECT_EQ(finished, (std::vector<size_t> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Within each run of two or more, each entry must share the first entry's stream and be
    // expanded after its predecessor; entry 4 stands alone and is not checked.
    for (const auto& [first, last] : std::vector<std::pair<size_t, size_t>> {{0, 3}, {5, 6}, {7, 9}}) {
        for (size_t index = first + 1; index <= last; ++index) {
            EXPECT_EQ(worker[index], worker[first]) << index << " joins " << first;
            // The position of an index in the expansion order.
            const auto at = [&](size_t i) { return std::find(order.begin(), order.end(), i) - order.begin(); };
            EXPECT_LT(at(index - 1), at(index)) << "in order";
        }
    }
}

}  // namespace
