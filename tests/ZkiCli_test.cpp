// zki's command line, called through RunZki with argv tables: each command's
// success path, usage errors (exit 2), data errors (exit 1), the entry names
// extraction refuses, atomic output, and reproducible output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <tuple>

#include "instcompress/ArchiveWriter.h"
#include "package/ArchiveOperations.h"
#include "programs/zki/CreateArchive.h"
#include "programs/zki/ZkiCommands.h"
#include "programs/zki/ZkiConfig.h"
#include "support/ScratchDirectory.h"
#include "support/ZkiRun.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

// The environment with SOURCE_DATE_EPOCH set to text.
TZkiEnvironment WithSourceDateEpoch(const std::string& text)
{
    // Only SourceDateEpoch is set; every other field keeps its default.
    TZkiEnvironment env;
    env.SourceDateEpoch = text;
    return env;
}

// A fresh directory per test, removed afterwards.
class ZkiCli : public ::testing::Test, public TScratchDirectory {
protected:
    // Each test works in its own directory made from this prefix, so archives and extracted files
    // from other tests never show up.
    ZkiCli() : TScratchDirectory("zki-cli-") {}
    // Three files at depths 0, 1 and 2: a.txt of 6 bytes, b.txt of 26 × 400 = 10400 bytes of
    // repeating text that compresses, and c.bin of 4 bytes. c.bin's length is passed explicitly
    // because its literal starts with a NUL.
    void SetUp() override
    {
        Write("src/a.txt", "hello\n");
        Write("src/sub/b.txt", Repeated("line of text that repeats\n", 400));
        Write("src/sub/deeper/c.bin", std::string("\x00\x01\x02\xff", 4));
    }

    static std::string Repeated(const std::string& s, int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    }
    // Without an environment from the test, each run gets a default one, so SOURCE_DATE_EPOCH is
    // unset.
    TRun Run(std::vector<std::string> args, TZkiEnvironment env = {}) const { return RunZkiArgs(std::move(args), env); }
    // Names of every file below the scratch directory, relative to it.
    std::vector<std::string> FilesUnder(const std::string& relative) const
    {
        std::vector<std::string> names;
        // A directory that was never made gives an empty list instead of an exception.
        if (!fs::exists(Root() / relative)) return names;
        for (const auto& entry : fs::recursive_directory_iterator(Root() / relative)) {
            // symlink_status does not follow links, so a link to a directory is listed like a file
            // and never entered. That is why target/link and target/innerlink appear in later
            // expectations.
            if (!fs::is_directory(entry.symlink_status()))
                names.push_back(entry.path().lexically_relative(Root()).generic_string());
        }
        // The names are sorted so comparisons do not depend on the directory iteration order.
        std::sort(names.begin(), names.end());
        return names;
    }
    // An archive with the given entry names, each holding "data of " and its name.
    void CraftArchive(const std::string& relative, const std::vector<std::string>& names) const
    {
        TZKInstCompress settings;
        TMemoryStream out;
        TArchiveWriter writer(out, settings, "NON");
        for (const std::string& name : names) {
            const std::string data = "data of " + name;
            // PrepareEntry takes each name as given, so a test can put names into an archive that
            // create would never make. Each entry's data names its entry, so a test can tell where
            // an extracted file came from.
            writer.Add(PrepareEntry(settings, name, reinterpret_cast<const uint8_t*>(data.data()),
                                    static_cast<int32_t>(data.size()), kMethodNON, 0x5A210000u));
        }
        writer.Finish();
        std::ofstream(Root() / relative, std::ios::binary)
            .write(reinterpret_cast<const char*>(out.Bytes().data()), static_cast<std::streamsize>(out.Size()));
    }
};

// test and extract receive only the key. Method, level and job count are given to create alone,
// and a negative key such as -7 is accepted.
TEST_F(ZkiCli, RoundTripEveryMethodAndKey)
{
    struct TCase {
        std::vector<std::string> Options;
        std::vector<std::string> ReadOptions;
    };
    const TCase cases[] = {
        {{}, {}},
        {{"-m", "lzh"}, {}},
        {{"-m", "NON"}, {}},
        {{"-m", "lh5", "-k", "12345"}, {"-k", "12345"}},
        {{"-m", "lzh", "-k", "-7"}, {"-k", "-7"}},
        {{"-j", "3"}, {}},
        {{"-l", "1"}, {}},
        {{"--level", "9", "-j", "2"}, {}},
        {{"-m", "lzh", "-l", "9"}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Options));
        // Clearing out each round means FilesUnder sees only this round's extraction.
        fs::remove_all(Root() / "out");
        // With -C src and the path ".", entry names are relative to src, so extraction rebuilds
        // the same three paths under out.
        std::vector<std::string> create = {"create", "-q", "-C", P("src")};
        create.insert(create.end(), c.Options.begin(), c.Options.end());
        create.insert(create.end(), {P("a.zki"), "."});
        TRun r = Run(create);
        ASSERT_EQ(r.Code, 0) << r.Err;

        std::vector<std::string> test = {"test"};
        test.insert(test.end(), c.ReadOptions.begin(), c.ReadOptions.end());
        test.push_back(P("a.zki"));
        r = Run(test);
        EXPECT_EQ(r.Code, 0) << r.Err;
        EXPECT_NE(r.Out.find("3 entries OK"), std::string::npos) << r.Out;

        std::vector<std::string> extract = {"extract", "-C", P("out")};
        extract.insert(extract.end(), c.ReadOptions.begin(), c.ReadOptions.end());
        extract.push_back(P("a.zki"));
        r = Run(extract);
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_EQ(FilesUnder("out"), (std::vector<std::string> {"out/a.txt", "out/sub/b.txt", "out/sub/deeper/c.bin"}));
        // Each extracted file must equal its source byte for byte, including c.bin's NUL and 0xFF
        // bytes.
        for (const char* name : {"a.txt", "sub/b.txt", "sub/deeper/c.bin"})
            EXPECT_EQ(Read(std::string("out/") + name), Read(std::string("src/") + name)) << name;
    }
}

// Readers stop at the archive's total size, so empty files go first: none
// is lost wherever it sorts, for every method. An archive of empty files
// only could show none of them and is refused, naming the file.
TEST_F(ZkiCli, EmptyFilesAreNeverLost)
{
    // Three of the four files are empty, and they sort first, in the middle and last.
    Write("empties/0first", "");
    Write("empties/a.txt", "data\n");
    Write("empties/m/between", "");
    Write("empties/zz/last", "");
    Write("alone/pydoc_data/__init__.py", "");
    for (const char* method : {"lh5", "lzh", "non"}) {
        SCOPED_TRACE(method);
        fs::remove_all(Root() / "out");
        // Method names are accepted in lowercase.
        TRun r = Run({"create", "-q", "-m", method, "-C", P("empties"), P("e.zki"), "."});
        ASSERT_EQ(r.Code, 0) << r.Err;
        r = Run({"test", P("e.zki")});
        // "4 entries OK" counts the three empty files too.
        EXPECT_NE(r.Out.find("4 entries OK"), std::string::npos) << r.Out;
        ASSERT_EQ(Run({"extract", "-q", "-C", P("out"), P("e.zki")}).Code, 0);
        EXPECT_EQ(FilesUnder("out"),
                  (std::vector<std::string> {"out/0first", "out/a.txt", "out/m/between", "out/zz/last"}));
    }
    // A directory holding only an empty file is refused with exit 1. The error names the file with
    // a backslash, as entry names are written, and no archive is left behind.
    const TRun r = Run({"create", "-q", "-C", P("alone"), P("alone.zki"), "pydoc_data"});
    EXPECT_EQ(r.Code, 1);
    EXPECT_NE(r.Err.find("pydoc_data\\__init__.py"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(Root() / "alone.zki"));
}

TEST_F(ZkiCli, ListShowsEntriesMethodsAndTotal)
{
    // -k 9 sets a key, which the list shows against the compressed entry only.
    ASSERT_EQ(Run({"create", "-q", "-C", P("src"), "-k", "9", P("a.zki"), "."}).Code, 0);
    const TRun r = Run({"list", P("a.zki")});
    ASSERT_EQ(r.Code, 0) << r.Err;
    // Entries in sorted order with backslashes; the text compresses (keyed),
    // the tiny files are stored (never keyed).
    const size_t a = r.Out.find("a.txt"), b = r.Out.find("sub\\b.txt"), c = r.Out.find("sub\\deeper\\c.bin");
    ASSERT_NE(a, std::string::npos) << r.Out;
    ASSERT_NE(b, std::string::npos) << r.Out;
    ASSERT_NE(c, std::string::npos) << r.Out;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // rfind gives the newline before b.txt's name, so this substring holds the columns of that row
    // before the name. If the name were on the first line, rfind would give npos, and npos + 1
    // wraps to 0, so the row would still start at the beginning.
    const std::string lineB = r.Out.substr(r.Out.rfind('\n', b) + 1, b - r.Out.rfind('\n', b) - 1);
    EXPECT_NE(lineB.find("LH5"), std::string::npos) << lineB;
    EXPECT_NE(lineB.find("yes"), std::string::npos) << lineB;
    // 10400 is b.txt's original size: 26 bytes × 400.
    EXPECT_NE(lineB.find("10400"), std::string::npos) << lineB;
    const std::string lineA = r.Out.substr(r.Out.rfind('\n', a) + 1, a - r.Out.rfind('\n', a) - 1);
    EXPECT_NE(lineA.find("NON"), std::string::npos) << lineA;
    EXPECT_NE(lineA.find("no"), std::string::npos) << lineA;
    EXPECT_NE(r.Out.find("3 entries"), std::string::npos) << r.Out;
    // The total is the sum of the original sizes: 6 + 10400 + 4 = 10410.
    EXPECT_NE(r.Out.find("10410"), std::string::npos) << "total of 6 + 10400 + 4 bytes: " << r.Out;
}

TEST_F(ZkiCli, SummariesCountInTheRightNumber)
{
    Write("one/x.txt", "x");
    struct TCase {
        std::vector<std::string> Args;
        std::string Expected;
    };
    // The cases run in order and build on one another: the test, extract and list cases read
    // archives that earlier create cases wrote. A count of 1 takes the singular word ("entry",
    // "byte", "file"), and 1 byte stored in 1 byte prints as 100.0%.
    const TCase cases[] = {
        {{"create", "-C", P("one"), P("one.zki"), "x.txt"}, "one.zki: 1 entry, 1 byte stored in 1 (100.0%)\n"},
        {{"test", P("one.zki")}, "one.zki: 1 entry OK\n"},
        {{"extract", "-C", P("out1"), P("one.zki")}, "one.zki: 1 file extracted into " + P("out1") + "\n"},
        {{"list", P("one.zki")}, "100.0%  1 entry\n"},
        {{"create", "-C", P("src"), P("three.zki"), "."}, "three.zki: 3 entries, 10410 bytes stored in "},
        {{"test", P("three.zki")}, "three.zki: 3 entries OK\n"},
        {{"extract", "-C", P("out3"), P("three.zki")}, "three.zki: 3 files extracted into "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        const TRun r = Run(c.Args);
        ASSERT_EQ(r.Code, 0) << r.Err;
        // Without -q, each command's summary goes to stdout.
        EXPECT_NE(r.Out.find(c.Expected), std::string::npos) << r.Out;
    }
}

TEST_F(ZkiCli, ExtractNamedEntriesFoldingOnlyAsciiLetters)
{
    ASSERT_EQ(Run({"create", "-q", "-C", P("src"), P("a.zki"), "."}).Code, 0);
    // "SUB\B.TXT" matches the entry sub\b.txt when ASCII letters are compared without case. Only
    // that entry is written.
    TRun r = Run({"extract", "-q", "-C", P("out"), P("a.zki"), "SUB\\B.TXT"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(FilesUnder("out"), (std::vector<std::string> {"out/sub/b.txt"}));
    // a.txt exists but missing.txt does not. The run must exit 1 and leave out2 empty, so a name
    // that is not found stops even the names that are.
    r = Run({"extract", "-q", "-C", P("out2"), P("a.zki"), "a.txt", "missing.txt"});
    EXPECT_EQ(r.Code, 1);
    EXPECT_NE(r.Err.find("missing.txt: no such entry"), std::string::npos) << r.Err;
    EXPECT_TRUE(FilesUnder("out2").empty()) << "a missing name writes nothing";
}

// The level changes LH5 entries only; level 5 is the default, and every
// level gives the same archive with any number of jobs.
TEST_F(ZkiCli, LevelsGiveTheSameBytesWithAnyJobs)
{
    // A fixed epoch keeps the timestamps equal across runs, so archives made in separate runs can
    // match byte for byte.
    const TZkiEnvironment env = WithSourceDateEpoch("1700000000");
    // A second large text gives the levels more to work on.
    Write("src/sub/more.txt", Repeated("another line, with other words in it\n", 900));
    // Runs create with the given options and returns the archive's bytes.
    const auto create = [&](std::vector<std::string> options, const std::string& archive) {
        std::vector<std::string> args = {"create", "-q", "-C", P("src")};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {P(archive), "."});
        const TRun r = Run(args, env);
        EXPECT_EQ(r.Code, 0) << r.Err;
        return Read(archive);
    };
    const std::string byDefault = create({}, "default.zki");
    // -l 5 must give the same bytes as giving no level at all.
    EXPECT_EQ(create({"-l", "5"}, "five.zki"), byDefault);
    for (const char* level : {"1", "4", "6", "7", "9"}) {
        SCOPED_TRACE(level);
        // For each level, one job and three jobs must give identical bytes.
        const std::string one = create({"-l", level, "-j", "1"}, std::string("l") + level + "j1.zki");
        EXPECT_EQ(create({"-l", level, "-j", "3"}, std::string("l") + level + "j3.zki"), one);
    }
    // The level reaches the compressor: the fastest and the smallest differ from the default.
    EXPECT_NE(Read("l1j1.zki"), byDefault);
    EXPECT_NE(Read("l9j1.zki"), byDefault);
    // LZH at level 2 must equal LZH with no level, so the level leaves LZH entries alone.
    EXPECT_EQ(create({"-m", "lzh", "-l", "2"}, "lzh2.zki"), create({"-m", "lzh"}, "lzh6.zki"));
}

TEST_F(ZkiCli, HelpForEveryCommand)
{
    // zki alone is a usage error that shows what to do: the help, on stderr.
    const TRun alone = Run({});
    // Exit 2, and stderr carries exactly the text that --help prints on stdout.
    EXPECT_EQ(alone.Code, 2);
    EXPECT_EQ(alone.Err, Run({"--help"}).Out);
    EXPECT_TRUE(alone.Out.empty()) << alone.Out;
    // Each command's own --help exits 0 and starts its text with a usage line.
    for (const char* command : {"create", "list", "test", "extract", "package", "info"}) {
        const TRun r = Run({command, "--help"});
        EXPECT_EQ(r.Code, 0) << command;
        EXPECT_NE(r.Out.find("Usage"), std::string::npos) << command << ": " << r.Out;
    }
    const TRun r = Run({"--help"});
    EXPECT_EQ(r.Code, 0);
    EXPECT_NE(r.Out.find("Exit codes"), std::string::npos);
    // Both commands that compress document --level and note that LZH has one level.
    for (const char* command : {"create", "package"}) {
        const TRun help = Run({command, "--help"});
        EXPECT_NE(help.Out.find("-l,--level"), std::string::npos) << help.Out;
        EXPECT_NE(help.Out.find("LZH has one level"), std::string::npos) << help.Out;
    }
}

// zki --version: the build's version (project(zki VERSION ...)), alone on
// stdout, with or without a command after it.
TEST_F(ZkiCli, VersionIsTheBuildsVersion)
{
    // --version wins over a command after it. The output is exactly "zki ", the version and a
    // newline, with nothing on stderr.
    for (const std::vector<std::string>& args : {std::vector<std::string> {"--version"}, {"--version", "list"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const TRun r = Run(args);
        EXPECT_EQ(r.Code, 0) << r.Err;
        EXPECT_EQ(r.Out, std::string("zki ") + kZkiVersion + "\n");
        EXPECT_TRUE(r.Err.empty()) << r.Err;
    }
    // kZkiVersion must be three dot-separated numbers.
    EXPECT_TRUE(std::regex_match(kZkiVersion, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << kZkiVersion;
}

TEST_F(ZkiCli, UsageErrorsExitWith2)
{
    struct TCase {
        std::vector<std::string> Args;
        std::string Message;
        TZkiEnvironment Env;
    };
    // The cases cover unknown commands and options (with a suggestion when one is close, also for
    // the --name=value form), an unexpected extra argument, options that exclude each other, and
    // missing arguments. They also cover disabled or unknown methods, jobs of 0 or 257, levels 0
    // and 10, a non-numeric key, and a SOURCE_DATE_EPOCH that is not a number.
    const TCase cases[] = {
        {{"frobnicate"},
         "zki: unknown command \"frobnicate\"; the commands are: create, list, test, extract, package, info, winget, "
         "choco\n",
         {}},
        {{"lsit", P("x.zki")}, "zki: unknown command \"lsit\" (did you mean list?); the commands are: create,", {}},
        {{"--versoin"}, "zki: unknown option --versoin; did you mean --version?\n", {}},
        {{"-x", "list"}, "zki: unknown option -x\n", {}},
        {{"package", "--licence", "COPYING", "-o", P("x.zki"), P("src")},
         "zki: unknown option --licence; did you mean --license?\nzki: see \"zki package --help\"\n",
         {}},
        {{"create", "--leve=3", P("x.zki"), P("src")}, "zki: unknown option --leve; did you mean --level?\n", {}},
        {{"create", "--frobnicate", P("x.zki"), P("src")}, "zki: unknown option --frobnicate\n", {}},
        {{"list", P("x.zki"), "more"}, "zki: unexpected argument \"more\"\n", {}},
        {{"package", "--config", "zki.toml", "--no-config"}, "zki: --config excludes --no-config\n", {}},
        {{"create", P("x.zki")}, "PATH is required", {}},
        {{"create", "-m", "rle", P("x.zki"), P("src")}, "zki: RLE compression disabled in this build", {}},
        {{"create", "-m", "cus", P("x.zki"), P("src")}, "unknown method", {}},
        {{"create", "-j", "0", P("x.zki"), P("src")}, "", {}},
        {{"create", "-l", "0", P("x.zki"), P("src")}, "--level", {}},
        {{"create", "-l", "10", P("x.zki"), P("src")}, "--level", {}},
        {{"package", "-o", P("x.zki"), "--launcher", "l", "--installer", "i", "-l", "10", P("src")}, "--level", {}},
        {{"test", "-j", "0", P("x.zki")}, "", {}},
        {{"extract", "--jobs", "257", P("x.zki")}, "", {}},
        {{"create", "-k", "many", P("x.zki"), P("src")}, "", {}},
        {{"create", "--bogus", P("x.zki"), P("src")}, "", {}},
        {{"create", P("x.zki"), P("src")}, "SOURCE_DATE_EPOCH", WithSourceDateEpoch("yesterday")},
        {{"list"}, "", {}},
        {{"extract"}, "", {}},
        {{"package", "--launcher", "l", "--installer", "i", P("src")}, "output", {}},
        {{"package", "-o", P("p"), "--launcher", "l", "--installer", "i", "-m", "rle", P("src")},
         "RLE compression disabled in this build",
         {}},
        {{"info"}, "", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        const TRun r = Run(c.Args, c.Env);
        EXPECT_EQ(r.Code, 2) << r.Err;
        // find("") returns 0, so cases with an empty Message check only the exit code, the empty
        // stdout and the prefix on each line.
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        EXPECT_TRUE(r.Out.empty()) << r.Out;
        // Every line is zki's, CLI11's own messages too.
        std::istringstream lines(r.Err);
        // rfind with start position 0 can only match at the very beginning, which makes it a
        // starts-with test.
        for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("zki: ", 0), 0u) << r.Err;
        // No usage error may create the archive.
        EXPECT_FALSE(fs::exists(Root() / "x.zki"));
    }
}

// Flips one byte of a file.
void Damage(const fs::path& file, int64_t offset)
{
    // Opened for reading and writing so a single byte can change in place.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(offset);
    char c = 0;
    f.get(c);
    // get moved the position past the byte, so the position has to go back before the new byte is
    // put.
    f.seekp(offset);
    // XOR with 0x41 flips bits 0 and 6, so the byte always differs from what it was.
    f.put(static_cast<char>(c ^ 0x41));
}

TEST_F(ZkiCli, DataErrorsExitWith1NamingFileAndEntry)
{
    ASSERT_EQ(Run({"create", "-q", "-C", P("src"), P("a.zki"), "."}).Code, 0);
    // keyed.zki holds only sub/b.txt, locked with key 77.
    ASSERT_EQ(Run({"create", "-q", "-k", "77", "-C", P("src"), P("keyed.zki"), "sub/b.txt"}).Code, 0);
    fs::copy_file(Root() / "a.zki", Root() / "damaged.zki");
    // The last byte of the stored text data of sub\b.txt (the second of three entries).
    fs::copy_file(Root() / "a.zki", Root() / "cut.zki");
    // Cutting the last 30 bytes leaves an archive that ends short of its recorded contents.
    fs::resize_file(Root() / "cut.zki", fs::file_size(Root() / "a.zki") - 30);
    // 64 bytes of 'z' that are not an archive.
    Write("notarchive.bin", std::string(64, 'z'));
    {
        // Damage a byte inside b.txt's data: behind the archive header, a.txt's
        // entry (25 + 5 + 6 bytes) and b.txt's header and name (25 + 9).
        Damage(Root() / "damaged.zki", 21 + 36 + 34 + 40);
    }
    struct TCase {
        std::vector<std::string> Args;
        std::vector<std::string> Messages;
    };
    // Reading keyed.zki without a key, or with the wrong key 78, reports the entry as locked.
    // create refuses a path outside its -C directory, and info refuses a plain archive that is not
    // a package.
    const TCase cases[] = {
        {{"list", P("none.zki")}, {"none.zki", "Cannot open file"}},
        {{"test", P("damaged.zki")}, {"damaged.zki: sub\\b.txt: "}},
        {{"test", P("cut.zki")}, {"cut.zki"}},
        {{"test", P("keyed.zki")}, {"keyed.zki: sub\\b.txt: File locked -- valid key required"}},
        {{"test", "-k", "78", P("keyed.zki")}, {"sub\\b.txt: File locked -- valid key required"}},
        {{"list", P("notarchive.bin")}, {"notarchive.bin: Can't recognize compressed file header"}},
        {{"extract", "-C", P("out"), P("damaged.zki")}, {"damaged.zki: sub\\b.txt: "}},
        {{"create", P("x.zki"), P("nonexistent")}, {"nonexistent: no such file or directory"}},
        {{"create", "-C", P("src"), P("x.zki"), P("a.zki")}, {"outside the directory"}},
        {{"info", P("a.zki")}, {"not a package"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        const TRun r = Run(c.Args);
        EXPECT_EQ(r.Code, 1) << r.Err;
        // Every listed fragment must appear on stderr, so file and entry are both named.
        for (const std::string& message : c.Messages) EXPECT_NE(r.Err.find(message), std::string::npos) << r.Err;
    }
    // The damaged entry left nothing under its final name and no temporary
    // file; the sound entries around it were extracted.
    EXPECT_EQ(FilesUnder("out"), (std::vector<std::string> {"out/a.txt", "out/sub/deeper/c.bin"}));
    EXPECT_FALSE(fs::exists(Root() / "x.zki"));
}

TEST_F(ZkiCli, FailingEntryStopsEveryJobAndLeavesNoArchive)
{
    // Twelve text files plus the sparse file below give several entries to be in progress when the
    // big one fails.
    for (int i = 0; i < 12; ++i) Write("jobs/f" + std::to_string(i) + ".txt", Repeated("text ", 3000 + i));
    // Sparse: an entry cannot hold 2 GiB, and reading stops at the size.
    std::ofstream(Root() / "jobs" / "f05-big.bin").close();
    // 3 << 30 is 3221225472 bytes, past INT32_MAX. resize_file makes the file without writing its
    // data.
    fs::resize_file(Root() / "jobs" / "f05-big.bin", int64_t {3} << 30);
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        // The same failure is expected with one job and with four: exit 1, the file named, and no
        // archive.
        const TRun r = Run({"create", "-q", "-j", jobs, "-C", P("jobs"), P("x.zki"), "."});
        EXPECT_EQ(r.Code, 1);
        EXPECT_NE(r.Err.find("f05-big.bin: larger than an entry can hold"), std::string::npos) << r.Err;
        EXPECT_FALSE(fs::exists(Root() / "x.zki"));
    }
}

TEST_F(ZkiCli, FailedCreateLeavesNoArchive)
{
    // An older file already sits where the new archive would go.
    Write("x.zki", "older archive");
    const TRun r = Run({"create", "-C", P("src"), P("x.zki"), "a.txt", "missing.txt"});
    EXPECT_EQ(r.Code, 1);
    // The output is written under a temporary name ending in ".zkitmp". The check below expects no
    // such file to remain after the failure.
    EXPECT_EQ(Read("x.zki"), "older archive") << "the old file stays until a new one is complete";
    for (const auto& entry : fs::directory_iterator(Root()))
        EXPECT_EQ(entry.path().string().find(".zkitmp"), std::string::npos) << entry.path();
}

TEST_F(ZkiCli, RefusesUnsafeNamesWithoutWritingAnything)
{
    fs::create_directories(Root() / "target");
    fs::create_directories(Root() / "outside");
    // target/link leads outside the target, while target/innerlink below leads to target/inner,
    // inside it.
    fs::create_symlink(Root() / "outside", Root() / "target" / "link");
    fs::create_directories(Root() / "target" / "inner");
    fs::create_directory_symlink(Root() / "target" / "inner", Root() / "target" / "innerlink");
    // Each name escapes the target or cannot be a plain relative path. The list covers parent
    // steps, a trailing "..", absolute paths with either slash, a drive letter with or without a
    // backslash, an empty component, a trailing separator, an empty name, a path through a link
    // leading outside, a "..." component and a control character.
    const std::string cases[] = {
        "..\\evil.txt",
        "a\\..\\..\\evil.txt",
        "a\\..",
        "\\absolute.txt",
        "/absolute.txt",
        "C:\\windows\\evil.txt",
        "C:evil.txt",
        "a\\\\b.txt",
        "trailing\\",
        "",
        "link\\evil.txt",
        "a\\...\\b",
        std::string("ctl\x01name", 8),
    };
    for (const std::string& bad : cases) {
        SCOPED_TRACE(bad);
        // A sound entry first: it must not be written either.
        CraftArchive("bad.zki", {"good.txt", bad});
        const TRun r = Run({"extract", "-C", P("target"), P("bad.zki")});
        EXPECT_EQ(r.Code, 1);
        EXPECT_NE(r.Err.find("refused entry name"), std::string::npos) << r.Err;
        // Only the two links remain, which FilesUnder lists as files.
        EXPECT_EQ(FilesUnder("target"), (std::vector<std::string> {"target/innerlink", "target/link"}));
        EXPECT_TRUE(FilesUnder("outside").empty());
        EXPECT_FALSE(fs::exists(Root() / "evil.txt"));
        EXPECT_FALSE(fs::exists(Root() / "absolute.txt"));
    }
    // A file that is also a directory on the way to another file.
    CraftArchive("clash.zki", {"docs", "DOCS\\guide.txt"});
    TRun clash = Run({"extract", "-C", P("target"), P("clash.zki")});
    EXPECT_EQ(clash.Code, 1);
    EXPECT_NE(clash.Err.find("is a file but also a directory"), std::string::npos) << clash.Err;
    EXPECT_EQ(FilesUnder("target"), (std::vector<std::string> {"target/innerlink", "target/link"}));
    // A link that stays inside the target is fine.
    CraftArchive("ok.zki", {"innerlink\\fine.txt"});
    const TRun r = Run({"extract", "-q", "-C", P("target"), P("ok.zki")});
    EXPECT_EQ(r.Code, 0) << r.Err;
    // The entry written through innerlink lands in target/inner.
    EXPECT_EQ(Read("target/inner/fine.txt"), "data of innerlink\\fine.txt");
}

// Names that would drive a terminal (a colour sequence, a carriage return,
// the C1 control CSI) reach stdout and stderr escaped, from every command;
// the file that extract writes keeps the name's own characters.
TEST_F(ZkiCli, HostileNamesAreShownEscaped)
{
    // The literal is split after "\x9B", so the hex escape does not swallow the "2" that follows,
    // since 2 is a hex digit too.
    const std::string colour = "\x1B[31mred.txt", rewrite = "ok\rEVIL.txt",
                      csi = "csi\xC2\x9B"
                            "2J.txt";
    CraftArchive("hostile.zki", {colour, rewrite, csi});
    // c1.zki holds only the name with the C1 control, which extract accepts.
    CraftArchive("c1.zki", {csi});
    fs::copy_file(Root() / "c1.zki", Root() / "damaged.zki");
    Damage(Root() / "damaged.zki", static_cast<int64_t>(fs::file_size(Root() / "c1.zki")) - 1);  // its data's last byte
    struct TCase {
        std::vector<std::string> Args;
        int Code;
        std::vector<std::string> Shown;
    };
    // ESC shows as \e, CR as \r and the C1 control as \x9B. extract refuses the ESC and CR names,
    // but it writes the C1 name when that is the only entry. A requested name is shown escaped too
    // when it is not found.
    const TCase cases[] = {
        {{"list", P("hostile.zki")}, 0, {"  \\e[31mred.txt\n", "  ok\\rEVIL.txt\n", "  csi\\x9B2J.txt\n"}},
        {{"list", "-v", P("hostile.zki")}, 0, {"\\e[31mred.txt", "ok\\rEVIL.txt", "csi\\x9B2J.txt"}},
        {{"test", P("damaged.zki")}, 1, {"damaged.zki: csi\\x9B2J.txt: "}},
        {{"extract", "-C", P("out"), P("hostile.zki")},
         1,
         {"refused entry name \"\\e[31mred.txt\"", "refused entry name \"ok\\rEVIL.txt\""}},
        {{"extract", "-C", P("out"), P("c1.zki"), colour}, 1, {"\\e[31mred.txt: no such entry"}},
        {{"extract", "-C", P("out"), P("c1.zki")}, 0, {"1 file extracted"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Args));
        const TRun r = Run(c.Args);
        EXPECT_EQ(r.Code, c.Code) << r.Err;
        // stdout and stderr are searched together, so a raw control byte in either one fails.
        const std::string shown = r.Out + r.Err;
        EXPECT_EQ(shown.find('\x1B'), std::string::npos) << "ESC byte in the output";
        EXPECT_EQ(shown.find('\r'), std::string::npos) << "CR byte in the output";
        EXPECT_EQ(shown.find("\xC2\x9B"), std::string::npos) << "CSI in the output";
        for (const std::string& text : c.Shown)
            EXPECT_NE(shown.find(text), std::string::npos) << text << " in " << shown;
    }
    // The file on disk keeps the raw bytes of its name, not the escaped form.
    EXPECT_EQ(Read("out/" + csi), "data of " + csi);
}

TEST_F(ZkiCli, SourceDateEpochGivesIdenticalArchives)
{
    const TZkiEnvironment env = WithSourceDateEpoch("1700000000");
    ASSERT_EQ(Run({"create", "-q", "-C", P("src"), P("one.zki"), "."}, env).Code, 0);
    // Rewrite every input: new modification times, same content.
    for (const char* name : {"src/a.txt", "src/sub/b.txt", "src/sub/deeper/c.bin"}) {
        const std::string content = Read(name);
        fs::remove(Root() / name);
        Write(name, content);
        // Timestamps a day ahead would change the archive if it took file times instead of the
        // epoch.
        fs::last_write_time(Root() / name, fs::file_time_type::clock::now() + std::chrono::hours(24));
    }
    ASSERT_EQ(Run({"create", "-q", "-C", P("src"), P("two.zki"), "."}, env).Code, 0);
    EXPECT_EQ(Read("one.zki"), Read("two.zki"));
    // 1700000000 is 2023-11-14 22:13:20 UTC.
    const TRun r = Run({"list", P("two.zki")});
    EXPECT_NE(r.Out.find("2023-11-14 22:13:20"), std::string::npos) << r.Out;
}

TEST_F(ZkiCli, ParallelJobsWriteTheSameBytes)
{
    // A fixed seed makes the same files on every run.
    std::mt19937 random(5);
    for (int i = 0; i < 24; ++i) {
        std::string content;
        const int size = static_cast<int>(random() % 40000);
        // The alphabet has 1 + i % 20 letters, so files range from one letter repeated to twenty
        // letters mixed, with sizes below 40000.
        for (int k = 0; k < size; ++k) content += static_cast<char>('a' + random() % (1 + i % 20));
        Write("many/f" + std::to_string(i) + ".txt", content);
    }
    const TZkiEnvironment env = WithSourceDateEpoch("1600000000");
    ASSERT_EQ(Run({"create", "-q", "-j", "1", "-C", P("many"), P("j1.zki"), "."}, env).Code, 0);
    for (const char* jobs : {"2", "4", "7"}) {
        const std::string name = std::string("j") + jobs + ".zki";
        ASSERT_EQ(Run({"create", "-q", "-j", jobs, "-C", P("many"), P(name), "."}, env).Code, 0);
        // 2, 4 and 7 jobs must each give exactly the bytes of one job.
        EXPECT_EQ(Read(name), Read("j1.zki")) << "-j " << jobs;
    }
    EXPECT_EQ(Run({"test", "-q", P("j4.zki")}).Code, 0);
}

// zki test and zki extract with several jobs: the same exit code, the same
// report (failures in archive order) and the same files as with one job,
// around two damaged entries among sound ones.
TEST_F(ZkiCli, ExpandingJobsReportAndWriteWhatOneJobDoes)
{
    std::mt19937 random(9);
    for (int i = 0; i < 16; ++i) {
        std::string content;
        const int size = 2000 + static_cast<int>(random() % 30000);
        for (int k = 0; k < size; ++k) content += static_cast<char>('a' + random() % (1 + i % 9));
        // 16 files spread over three directories, each at least 2000 bytes.
        Write("many/d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt", content);
    }
    ASSERT_EQ(Run({"create", "-q", "-C", P("many"), P("sound.zki"), "."}).Code, 0);
    fs::copy_file(Root() / "sound.zki", Root() / "damaged.zki");
    {
        TFileStream in(P("damaged.zki"), TFileMode::OpenReadShared);
        TZKInstCompress component;
        // The scan gives each entry's data offset and compressed size, so the damage can land
        // inside chosen entries.
        const TArchiveScan scan = ScanArchive(component, in);
        ASSERT_EQ(scan.Entries.size(), 16u);
        for (size_t index : {5, 11}) {
            const TEntryInfo& entry = scan.Entries[index];
            // Flips a byte halfway through the compressed data of entries 5 and 11.
            Damage(Root() / "damaged.zki", entry.DataOffset + entry.Header.CompressedSize / 2);
        }
    }
    for (const char* archive : {"sound.zki", "damaged.zki"}) {
        SCOPED_TRACE(archive);
        // Returns the exit code, stdout, stderr and a text of every extracted path with its
        // contents. It clears out afterwards so the next run starts empty.
        const auto run = [&](const std::string& command, const std::string& jobs) {
            std::vector<std::string> args {command, "-j", jobs};
            if (command == "extract") args.insert(args.end(), {"-C", P("out")});
            args.push_back(P(archive));
            const TRun r = Run(args);
            const std::vector<std::string> files = FilesUnder("out");
            std::string tree;
            for (const std::string& file : files) tree += file + "=" + Read(file) + "\n";
            fs::remove_all(Root() / "out");
            return std::make_tuple(r.Code, r.Out, r.Err, tree);
        };
        for (const char* command : {"test", "extract"}) {
            SCOPED_TRACE(command);
            const auto one = run(command, "1");
            // The sound archive exits 0 and the damaged one exits 1.
            EXPECT_EQ(std::get<0>(one), std::string(archive) == "sound.zki" ? 0 : 1) << std::get<2>(one);
            for (const char* jobs : {"2", "4"}) {
                SCOPED_TRACE(jobs);
                const auto several = run(command, jobs);
                EXPECT_EQ(std::get<0>(several), std::get<0>(one));
                EXPECT_EQ(std::get<1>(several), std::get<1>(one));
                EXPECT_EQ(std::get<2>(several), std::get<2>(one));
                // Several jobs must match one job in all four results, including the order in
                // which failures are reported.
                EXPECT_TRUE(std::get<3>(several) == std::get<3>(one)) << "the extracted files differ";
            }
        }
    }
}

// Jobs whose entries outgrow their memory go on in temporary files; the
// archive is the same as with one job, and no temporary file stays.
TEST_F(ZkiCli, JobsSpillingToTemporaryFilesWriteTheSameBytes)
{
    std::mt19937 random(9);
    std::string noise;
    // Random bytes stand in for data that compression cannot shrink.
    for (int k = 0; k < 50000; ++k) noise += static_cast<char>(random());
    // The empty file and the subdirectory give a mix of stored, compressed and empty entries.
    Write("spill/noise.bin", noise);  // does not shrink: stored from the file
    Write("spill/text.txt", Repeated("a line that compresses well\n", 3000));
    Write("spill/empty.txt", "");
    Write("spill/sub/more.txt", Repeated("another line, with other words in it\n", 2000));
    fs::create_directories(Root() / "spill-here");
    const std::vector<TInputFile> inputs = CollectInputs(Root() / "spill", {"."});
    TCreateOptions options;
    options.Key = 77;
    options.SourceDateEpoch = 1600000000;
    options.SpillDirectory = Root() / "spill-here";
    TMemoryStream one;
    // Archive made with the default job setting, for comparison with three jobs.
    WriteArchive(one, inputs, options);
    // Job memory of 0, 1000 bytes and one mebibyte must all give the archive made first.
    for (const int32_t memory : {0, 1000, 1 << 20}) {
        SCOPED_TRACE(memory);
        options.Jobs = 3;
        options.JobMemory = memory;
        TMemoryStream many;
        const TCreateSummary summary = WriteArchive(many, inputs, options);
        EXPECT_EQ(summary.Entries, 4);
        EXPECT_EQ(many.Bytes(), one.Bytes());
        // The spill directory must be empty after each run.
        EXPECT_TRUE(fs::is_empty(Root() / "spill-here"));
    }
}

// Files past what an entry or an archive can hold are refused, naming the
// file and the limit, before the output is created. The files are sparse.
TEST_F(ZkiCli, SizesPastTwoGibibytesAreRefusedBeforeWriting)
{
    // INT32_MAX, 2147483647, is the "2 GiB - 1" that the messages name.
    const int64_t kLimit = INT32_MAX;
    struct {
        const char* what;
        std::vector<std::pair<std::string, int64_t>> files;
        std::string message;
    } const cases[] = {
        {"one file of 2 GiB",
         {{"big.bin", kLimit + 1}},
         "big.bin: larger than an entry can hold (2147483648 bytes; at most 2 GiB - 1 = 2147483647)"},
        {"two files adding up to 2 GiB",
         {{"a.bin", kLimit / 2 + 1}, {"b.bin", kLimit / 2 + 1}},
         "b.bin: with this file the entries add up to more than an archive can hold (2147483648 bytes; at most "
         "2 GiB - 1 = 2147483647)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Root() / "large");
        fs::create_directories(Root() / "large");
        for (const auto& [name, size] : c.files) {
            std::ofstream(Root() / "large" / name).close();
            // The file is created empty and then grown without writing data.
            fs::resize_file(Root() / "large" / name, static_cast<uintmax_t>(size));
        }
        for (const char* jobs : {"1", "4"}) {
            // Both one job and four jobs must refuse with "-m non" before the output is created.
            const TRun r = Run({"create", "-q", "-m", "non", "-j", jobs, "-C", P("large"), P("x.zki"), "."});
            EXPECT_EQ(r.Code, 1);
            EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
            EXPECT_FALSE(fs::exists(Root() / "x.zki"));
            // No temporary ".zkitmp" file may remain in the scratch root either.
            for (const auto& entry : fs::directory_iterator(Root()))
                EXPECT_EQ(entry.path().string().find(".zkitmp"), std::string::npos) << entry.path();
        }
    }
}

}  // namespace
