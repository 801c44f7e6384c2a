// Regression tests for fuzz findings: every input kept under
// tests/fixtures/fuzz/<target>/ runs through the same harness as the fuzz
// target of that name (fuzz/harness/*.h) and must end the way the table
// below says: a clean run ("") or the named exception class. Every seed of
// fuzz/corpus/ must also run without a violated invariant.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fuzz/harness/ArchiveHarness.h"
#include "fuzz/harness/CodecHarness.h"
#include "fuzz/harness/ExpandDifferentialHarness.h"
#include "fuzz/harness/LauncherHarness.h"
#include "fuzz/harness/Lh5LevelsHarness.h"
#include "fuzz/harness/Lh5MatchFinderHarness.h"
#include "fuzz/harness/ResourceHarness.h"
#include "fuzz/harness/SolidLzmaHarness.h"
#include "fuzz/harness/ToolsHarness.h"
#include "support/Fixtures.h"

using namespace zki;

namespace {

namespace fs = std::filesystem;

using THarness = std::function<std::string(const uint8_t*, size_t)>;

const std::map<std::string, THarness>& Harnesses()
{
    static const std::map<std::string, THarness> harnesses = {
        {"archive_walk", FuzzArchiveWalk},
        {"rle_expand", [](const uint8_t* d, size_t n) { return FuzzExpand(kMethodRLE, d, n); }},
        {"lzh_expand", [](const uint8_t* d, size_t n) { return FuzzExpand(kMethodLZH, d, n); }},
        {"lh5_expand", [](const uint8_t* d, size_t n) { return FuzzExpand(kMethodLH5, d, n); }},
        {"expand_differential", zki::FuzzExpandDifferential},
        {"codec_roundtrip", FuzzRoundTrip},
        {"lh5_match_finders", FuzzLh5MatchFinders},
        {"lh5_levels", FuzzLh5Levels},
        {"payload_search", FuzzPayloadSearch},
        {"package_layout", FuzzPackageLayout},
        {"manifest_text", FuzzManifestText},
        {"manifest_archive", FuzzManifestArchive},
        {"package_reader", FuzzPackageReader},
        {"entry_names", FuzzEntryNames},
        {"icon_file", FuzzIconFile},
        {"resource_directory", FuzzResourceDirectory},
        {"version_info", FuzzVersionInfo},
        {"solid_lzma", FuzzSolidLzma},
    };
    return harnesses;
}

// How each kept finding must end: target, file, outcome.
struct TFixture {
    const char* Target;
    const char* File;
    const char* Outcome;
};

const TFixture kFixtures[] = {
    // A manifest entry claiming 16 MiB of LH5 data that is not there: the
    // installer expanded all of it into memory (a 2 GiB claim took minutes
    // and all memory) before it looked at the text.
    {"manifest_archive", "huge-claim.bin", "EInstallError"},
};

std::string RunFixture(const std::string& target, const fs::path& file)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(file);
    return Harnesses().at(target)(bytes.data(), bytes.size());
}

TEST(FuzzRegression, EveryFindingEndsAsRecorded)
{
    for (const TFixture& f : kFixtures) {
        SCOPED_TRACE(std::string(f.Target) + "/" + f.File);
        const fs::path file = SourceDir() / "tests/fixtures/fuzz" / f.Target / f.File;
        ASSERT_TRUE(fs::exists(file));
        EXPECT_EQ(RunFixture(f.Target, file), f.Outcome);
    }
}

// A fixture on disk that the table does not name would never be checked.
TEST(FuzzRegression, EveryFixtureFileIsInTheTable)
{
    const fs::path root = SourceDir() / "tests/fixtures/fuzz";
    if (!fs::exists(root)) return;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string target = entry.path().parent_path().filename().string();
        const std::string file = entry.path().filename().string();
        bool listed = false;
        for (const TFixture& f : kFixtures) listed = listed || (target == f.Target && file == f.File);
        EXPECT_TRUE(listed) << target << "/" << file << " is not in kFixtures";
    }
}

TEST(FuzzRegression, EverySeedRunsWithoutViolation)
{
    const fs::path root = SourceDir() / "fuzz/corpus";
    ASSERT_TRUE(fs::exists(root));
    int seeds = 0;
    for (const auto& [target, harness] : Harnesses()) {
        if (!fs::exists(root / target)) continue;
        for (const auto& entry : fs::directory_iterator(root / target)) {
            SCOPED_TRACE(target + "/" + entry.path().filename().string());
            EXPECT_NO_THROW(RunFixture(target, entry.path()));
            ++seeds;
        }
    }
    EXPECT_GT(seeds, 0);
}

}  // namespace
