// The launcher's main sequence against a fake of the OS calls: real files in
// a scratch directory, a fake shell start that records what it was asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <unistd.h>

#include "instcompress/ArchiveWriter.h"
#include "package/PackageLayout.h"
#include "package/PayloadMarker.h"
#include "platform/ByteOrder.h"
#include "platform/CommandLine.h"
#include "programs/launcher/Launcher.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<uint8_t>;

// Reads the whole file into a byte vector. A file that cannot be opened gives an empty vector, so
// a missing installer reads the same as an empty one.
TBytes ReadFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates any existing file, so rewriting the package inside a test case replaces the package
// written before it.
void WriteFileBytes(const fs::path& path, const TBytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TBytes TextBytes(const std::string& text) { return TBytes(text.begin(), text.end()); }

// The marker as a builder finds it: the text and four value bytes.
TBytes MarkerWithValue(const TBytes& value)
{
    // The builder finds the payload by this byte run: the marker text followed at once by the four
    // value bytes.
    TBytes marker = TextBytes(PayloadMarkerText());
    marker.insert(marker.end(), value.begin(), value.end());
    return marker;
}

// Puts the bits of v into four bytes with PutLE32. A negative value goes in as its unsigned
// pattern, so LE32(-4) carries the same bits as 0xFFFFFFFC.
TBytes LE32(int32_t v)
{
    TBytes b(4);
    PutLE32(b.data(), static_cast<uint32_t>(v));
    return b;
}

// A stand-in launcher image: filler, the unset marker, filler.
TBytes FakeLauncherImage(size_t before = 300, size_t after = 200)
{
    // 300 filler bytes, the marker whose value is still "XXXX", then 200 filler bytes. The
    // marker's value bytes therefore start at 300 + kMarkerTextSize, which the no-payload test
    // relies on.
    TBytes image(before, 0xCC);
    const TBytes marker = MarkerWithValue(TextBytes("XXXX"));
    image.insert(image.end(), marker.begin(), marker.end());
    image.insert(image.end(), after, 0xCC);
    return image;
}

// One file to put into a test archive, with its name inside the archive and its content.
struct TTestEntry {
    std::string Name;
    TBytes Data;
};

// Adds every entry with kMethodNON and 0 and in the given order, then calls Finish before it takes
// the stream's bytes.
TBytes MakeArchive(const std::vector<TTestEntry>& entries)
{
    TZKInstCompress settings;
    TMemoryStream out;
    TArchiveWriter writer(out, settings);
    for (const TTestEntry& e : entries)
        writer.Add(PrepareEntry(settings, e.Name, e.Data.data(), static_cast<int32_t>(e.Data.size()), kMethodNON, 0));
    writer.Finish();
    return out.Bytes();
}

// The content the launcher must write out as the installer; a start is checked against these exact
// bytes.
const TBytes kInstallerBytes = TextBytes("MZ stand-in installer program");
// Differs from 0 and 1, so a result of 3 can only be the installer's exit code passed through and
// not a launcher code.
constexpr int kFakeInstallerExitCode = 3;

// Records every call; the scripted answers are public fields. Folders and
// files are real, in a scratch directory.
class TFakeOsCalls : public TOsCalls {
public:
    // Path that ProgramFileName returns; SetUp points it at the package file inside the scratch
    // directory.
    std::string Program;
    std::string Temp;
    std::string ElevatedTemp;
    std::string Windows;
    bool Elevated = false;
    std::vector<uint64_t> Randoms;  // answered in turn; past the end, counts on from 1
    bool StartSucceeds = true;
    // Failure handed back when StartSucceeds is false; tests that need another code or reason
    // replace it.
    TStartFailure StartFailure {2, "The system cannot find the file specified"};
    // The first TimeoutsBeforeEnd waits answer TimedOut and every later wait answers FinalWait.
    int TimeoutsBeforeEnd = 0;
    TWaitResult FinalWait = TWaitResult::Ended;
    bool ExitCodeReadable = true;
    uint32_t ExitCode = kFakeInstallerExitCode;
    // A positive count goes down by one on each refusal and passes removal through once it reaches
    // 0. With -1 the count never changes, so every removal of that path is refused.
    std::map<std::string, int> BusyRemovals;  // path: removals refused before one succeeds (-1: all)
    std::function<void()> OnStart;            // runs while the installer "runs"

    int Beeps = 0;
    std::vector<std::string> Calls;  // the order of the first calls that matter here
    std::vector<std::string> ErrorBoxes;
    struct TFolderAttempt {
        std::string Path;
        TFolderAccess Access;
        bool Made;
    };
    // Every attempt is recorded, including failed ones, so tests can count collisions and check
    // the access asked for.
    std::vector<TFolderAttempt> FolderAttempts;
    std::vector<std::string> Deleted;
    std::vector<std::string> AtRestart;
    std::vector<uint32_t> Sleeps;
    struct TStart {
        std::string File, Parameters;
        uint16_t ShowCommand;
        TBytes FileContent;
        std::set<std::string> FolderContent;  // the names beside the installer at its start
    };
    std::vector<TStart> Starts;
    std::vector<uint32_t> Waits;
    int Peeks = 0;
    int ExitCodeReads = 0;
    std::vector<uint32_t> Ends;

    // The handle ShellStart gives on success. WaitProcess, ProcessExitCode and EndProcess each
    // expect to be handed exactly this value.
    static constexpr TProcessHandle kProcess = 42;

    // The folder made for the run; empty when none was.
    std::string RunFolder() const
    {
        // Returns the first attempt that made a folder, since every run makes at most one.
        for (const TFolderAttempt& a : FolderAttempts)
            if (a.Made) return a.Path;
        return {};
    }

    char PathDelimiter() const override { return '/'; }
    std::string ProgramFileName() override
    {
        // Recorded in Calls so the ordering test can see that this call comes after
        // RestrictLibrarySearch.
        Calls.push_back("ProgramFileName");
        return Program;
    }
    std::string TempPath() override { return Temp; }
    std::string WindowsDirectory() override { return Windows; }
    bool IsElevated() override { return Elevated; }
    std::string ElevatedTempPath() override { return ElevatedTemp; }
    // Answers from Randoms in turn, then 1, 2, 3 and so on. With Randoms = {0xAA} the draws are
    // 0xAA, 1, 2.
    uint64_t RandomNumber() override { return randomsDrawn_ < Randoms.size() ? Randoms[randomsDrawn_++] : ++counter_; }
    bool CreateNewFolder(const std::string& path, TFolderAccess access, std::string& reason) override
    {
        std::error_code error;
        // Makes a real folder. create_directory returns false without an error when the path
        // already exists, so that case gets the reason "File exists" set by hand.
        const bool made = fs::create_directory(path, error);
        if (!made) reason = error ? error.message() : "File exists";
        FolderAttempts.push_back({path, access, made});
        return made;
    }
    TPathKind PathKind(const std::string& path) override
    {
        std::error_code error;
        // symlink_status does not follow links, so a link is reported as SymbolicLink and not as
        // the thing it points to. Any error counts as Missing.
        const fs::file_status status = fs::symlink_status(path, error);
        if (status.type() == fs::file_type::not_found || error) return TPathKind::Missing;
        if (fs::is_symlink(status)) return TPathKind::SymbolicLink;
        return fs::is_directory(status) ? TPathKind::Directory : TPathKind::File;
    }
    std::vector<std::string> FolderNames(const std::string& path) override
    {
        std::vector<std::string> names;
        // Unlike ShellStart's listing, this throws a filesystem_error if the folder cannot be
        // listed.
        for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
        return names;
    }
    bool DeletePath(const std::string& path, std::string& reason) override
    {
        // A refusal listed in BusyRemovals is checked before anything is touched, so a refused
        // file really stays on disk.
        const auto busy = BusyRemovals.find(path);
        if (busy != BusyRemovals.end() && busy->second != 0) {
            if (busy->second > 0) --busy->second;
            reason = "The process cannot access the file because it is being used by another process";
            return false;
        }
        std::error_code error;
        // fs::remove deletes a file, a link or an empty folder only. A folder with entries fails
        // here, so the launcher has to empty it before removing it.
        if (!fs::remove(path, error)) {
            reason = error.message();
            return false;
        }
        Deleted.push_back(path);
        return true;
    }
    bool DeletePathAtRestart(const std::string& path) override
    {
        // Only records the request; nothing is removed. A path left to the restart therefore stays
        // visible to the test.
        AtRestart.push_back(path);
        return true;
    }
    // Records the delay without waiting, so retry loops run instantly while their timing can still
    // be checked.
    void Sleep(uint32_t milliseconds) override { Sleeps.push_back(milliseconds); }
    bool ShellStart(const std::string& file, const std::string& parameters, uint16_t showCommand,
                    TProcessHandle& process, TStartFailure& failure) override
    {
        // The listing uses error_code, so a parent folder that does not exist gives an empty set
        // instead of throwing. RunAndWait's test depends on this with its nonexistent path.
        std::set<std::string> beside;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path(), error))
            beside.insert(entry.path().filename().string());
        // Takes the snapshot before OnStart runs and before the failure check. A start that fails
        // therefore still records the file's content and the names beside it.
        Starts.push_back({file, parameters, showCommand, ReadFileBytes(file), beside});
        if (OnStart) OnStart();
        if (!StartSucceeds) {
            failure = StartFailure;
            return false;
        }
        process = kProcess;
        return true;
    }
    TWaitResult WaitProcess(TProcessHandle process, uint32_t milliseconds) override
    {
        EXPECT_EQ(process, kProcess);
        Waits.push_back(milliseconds);
        // With TimeoutsBeforeEnd = 3, calls 1 to 3 give TimedOut and call 4 gives FinalWait, which
        // makes four waits in all.
        return static_cast<int>(Waits.size()) <= TimeoutsBeforeEnd ? TWaitResult::TimedOut : FinalWait;
    }
    void PeekMessageQueue() override { ++Peeks; }
    bool ProcessExitCode(TProcessHandle process, uint32_t& exitCode) override
    {
        EXPECT_EQ(process, kProcess);
        // Reads are counted even when the code is unreadable, so tests can see that exactly one
        // read was tried.
        ++ExitCodeReads;
        if (!ExitCodeReadable) return false;
        exitCode = ExitCode;
        return true;
    }
    void EndProcess(TProcessHandle process, uint32_t exitCode) override
    {
        EXPECT_EQ(process, kProcess);
        Ends.push_back(exitCode);
    }
    void RestrictLibrarySearch() override { Calls.push_back("RestrictLibrarySearch"); }
    void SoundBeep() override { ++Beeps; }
    void ShowErrorBox(const std::string& message) override { ErrorBoxes.push_back(message); }

private:
    size_t randomsDrawn_ = 0;
    uint64_t counter_ = 0;
};

class LauncherTest : public ::testing::Test {
protected:
    // The root combines the process id with the suite and test names, so concurrent test processes
    // and different tests never share a scratch directory.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() /
                ("launcher_test_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        // Clears whatever an earlier crashed run left behind. The loops that call TearDown and
        // then SetUp rely on starting from an empty tree.
        fs::remove_all(root_);
        // A fresh fake for each case, so recordings and scripted answers from the previous loop
        // case do not carry over.
        os_ = TFakeOsCalls();
        fs::create_directories(root_ / "My Setup");
        fs::create_directories(root_ / "tmp dir");
        fs::create_directories(root_ / "windows" / "Temp");
        // "My Setup" contains a space, so every run checks that the package path stays inside its
        // quoted switch.
        os_.Program = (root_ / "My Setup" / "pkg.exe").string();
        // Temp and ElevatedTemp end with a delimiter and Windows does not; the elevated test
        // removes that delimiter to check that the launcher adds one.
        os_.Temp = (root_ / "tmp dir").string() + "/";
        os_.Windows = (root_ / "windows").string();
        os_.ElevatedTemp = (root_ / "windows" / "Temp").string() + "/";
    }
    void TearDown() override { fs::remove_all(root_); }

    void WritePackage(const TBytes& archive1, const TBytes& archive2 = TextBytes("second archive"))
    {
        // package_ is kept so that tests can cut or patch a copy of the exact bytes written.
        package_ = AssemblePackage(FakeLauncherImage(), archive1, archive2);
        WriteFileBytes(os_.Program, package_);
    }
    void WriteStandardPackage()
    {
        // The installer entry uses backslash separators and sits beside a second file, so
        // extraction has to pick it out by name.
        archive1_ = MakeArchive({{"Installer\\VXInstall.exe", kInstallerBytes}, {"Setup\\data.txt", TextBytes("d")}});
        WritePackage(archive1_);
    }
    std::string RunInstaller() const { return os_.RunFolder() + "/VXInstall.exe"; }
    std::string RunArchive() const { return os_.RunFolder() + "/Setup.tmp"; }
    size_t EntriesIn(const fs::path& directory) const
    {
        // Counts the direct entries only, without descending into subfolders.
        return static_cast<size_t>(std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
    }
    // Nothing of the run is left in either temporary directory nor in the
    // Windows directory.
    void ExpectNothingLeft() const
    {
        EXPECT_EQ(EntriesIn(root_ / "tmp dir"), 0u);
        EXPECT_EQ(EntriesIn(root_ / "windows" / "Temp"), 0u);
        EXPECT_EQ(EntriesIn(root_ / "windows"), 1u);  // Temp itself
    }

    fs::path root_;
    TFakeOsCalls os_;
    TBytes package_;
    TBytes archive1_;
};

TEST_F(LauncherTest, RunsInstallerFromItsOwnRunFolderWithBothSwitches)
{
    WriteStandardPackage();
    // Three time-outs followed by the end mean four waits and three looks at the message queue.
    os_.TimeoutsBeforeEnd = 3;
    TBytes archiveAtStart;
    // Captures Setup.tmp at the moment of the start, which proves the archive copy is complete
    // before the installer runs.
    os_.OnStart = [&] { archiveAtStart = ReadFileBytes(RunArchive()); };

    EXPECT_EQ(RunLauncher(os_, {}), kFakeInstallerExitCode);

    EXPECT_TRUE(os_.ErrorBoxes.empty());
    EXPECT_EQ(os_.Beeps, 0);
    ASSERT_EQ(os_.FolderAttempts.size(), 1u);
    const std::string folder = os_.RunFolder();
    // "ZKI" and 16 hex digits, in the user's temporary directory, with the
    // access that directory passes on.
    EXPECT_EQ(fs::path(folder).parent_path(), root_ / "tmp dir");
    // No Randoms are scripted, so the first draw is 1, written as sixteen zero-padded hex digits
    // after "ZKI".
    EXPECT_EQ(fs::path(folder).filename().string(), "ZKI0000000000000001");
    EXPECT_EQ(os_.FolderAttempts[0].Access, TFolderAccess::Inherited);

    ASSERT_EQ(os_.Starts.size(), 1u);
    EXPECT_EQ(os_.Starts[0].File, folder + "/VXInstall.exe");
    // Paths with spaces stay inside the quotes; each switch is quoted whole.
    EXPECT_EQ(os_.Starts[0].Parameters, "\"/SOURCE=" + os_.Program + "\" \"/DATA=" + folder + "/Setup.tmp\"");
    // The folder part of the package path, space included, must appear inside the first quoted
    // switch.
    EXPECT_NE(os_.Starts[0].Parameters.find("/SOURCE=" + (root_ / "My Setup").string()), std::string::npos);
    EXPECT_EQ(os_.Starts[0].ShowCommand, kShowNormal);
    EXPECT_EQ(os_.Starts[0].FileContent, kInstallerBytes);  // closed and complete before the start
    EXPECT_EQ(archiveAtStart, archive1_);
    // Only the two files the launcher wrote are present, so the second archive entry,
    // Setup\data.txt, is not extracted beside the installer.
    EXPECT_EQ(os_.Starts[0].FolderContent, (std::set<std::string> {"Setup.tmp", "VXInstall.exe"}));

    // Waits in 100 ms steps with one look at the queue after each time-out.
    EXPECT_EQ(os_.Waits, std::vector<uint32_t>(4, 100u));
    EXPECT_EQ(os_.Peeks, 3);
    EXPECT_EQ(os_.ExitCodeReads, 1);
    // EndProcess is called once with 0 after the process has ended.
    EXPECT_EQ(os_.Ends, std::vector<uint32_t> {0});

    // Then the folder goes with all it holds.
    EXPECT_FALSE(fs::exists(folder));
    ExpectNothingLeft();
    // Nothing was refused, so no removal had to be retried.
    EXPECT_TRUE(os_.Sleeps.empty());
}

TEST_F(LauncherTest, ElevatedRunMakesAProtectedFolderUnderTheWindowsTemporaryDirectory)
{
    WriteStandardPackage();
    os_.Elevated = true;
    // With the trailing "/" removed, the expected path below still has a single delimiter before
    // the folder name.
    os_.ElevatedTemp.pop_back();  // a delimiter is added where the system gives none
    // The expected name below shows these digits written in lower case.
    os_.Randoms = {0x0123456789ABCDEFull};
    EXPECT_EQ(RunLauncher(os_, {}), kFakeInstallerExitCode);
    ASSERT_EQ(os_.FolderAttempts.size(), 1u);
    EXPECT_EQ(os_.FolderAttempts[0].Path, (root_ / "windows" / "Temp" / "ZKI0123456789abcdef").string());
    EXPECT_EQ(os_.FolderAttempts[0].Access, TFolderAccess::Protected);
    ASSERT_EQ(os_.Starts.size(), 1u);
    EXPECT_EQ(os_.Starts[0].File, os_.FolderAttempts[0].Path + "/VXInstall.exe");
    EXPECT_EQ(os_.Starts[0].FileContent, kInstallerBytes);
    ExpectNothingLeft();
}

TEST_F(LauncherTest, AFolderThatExistsAlreadyIsNeverTaken)
{
    // Another run's folder (or one planted by someone else) has the name
    // drawn first, twice.
    WriteStandardPackage();
    // The folder name that the draw 0xAA gives; it is made beforehand and holds a file that must
    // survive.
    const fs::path taken = root_ / "tmp dir" / "ZKI00000000000000aa";
    fs::create_directory(taken);
    WriteFileBytes(taken / "VXInstall.exe", TextBytes("planted"));
    // Both draws of 0xAA collide with the existing folder, and only the third draw makes a new
    // one.
    os_.Randoms = {0xAA, 0xAA, 0xBB};

    EXPECT_EQ(RunLauncher(os_, {}), kFakeInstallerExitCode);
    ASSERT_EQ(os_.FolderAttempts.size(), 3u);
    EXPECT_FALSE(os_.FolderAttempts[0].Made);
    EXPECT_FALSE(os_.FolderAttempts[1].Made);
    EXPECT_EQ(os_.RunFolder(), (root_ / "tmp dir" / "ZKI00000000000000bb").string());
    ASSERT_EQ(os_.Starts.size(), 1u);
    EXPECT_EQ(os_.Starts[0].FileContent, kInstallerBytes);
    // The other folder is not ours: nothing in it is touched.
    EXPECT_EQ(ReadFileBytes(taken / "VXInstall.exe"), TextBytes("planted"));
    // Only the planted folder remains, which shows the run folder was removed and the planted one
    // was not.
    EXPECT_EQ(EntriesIn(root_ / "tmp dir"), 1u);
}

TEST_F(LauncherTest, NoRunFolderReachesTheDefaultHandler)
{
    struct TCase {
        const char* Name;
        bool Elevated;
        bool NoParent;
        std::string Message;
    };
    const TCase cases[] = {
        {"every name taken", false, false, "Cannot create a folder for the installer in \"{temp}\": File exists"},
        {"no temporary directory", false, true,
         "Cannot create a folder for the installer: the system names no temporary directory"},
        {"elevated, no Windows directory", true, true,
         "Cannot create a folder for the installer: the system names no Windows directory"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        WriteStandardPackage();
        os_.Elevated = c.Elevated;
        // With both temporary paths empty there is no parent folder, so no folder attempt is made
        // at all.
        if (c.NoParent) os_.Temp = os_.ElevatedTemp = "";
        // Every draw below is 7, and this folder already has the name that 7 gives, so each of the
        // kRunFolderAttempts attempts collides.
        fs::create_directory(root_ / "tmp dir" / "ZKI0000000000000007");
        os_.Randoms = std::vector<uint64_t>(kRunFolderAttempts, 7);
        // 1 is the result when the failure reaches the default handler, which also shows the error
        // box checked below.
        EXPECT_EQ(RunLauncher(os_, {}), 1);
        std::string message = c.Message;
        // 6 is the length of "{temp}". The placeholder is replaced with the Temp path including
        // its trailing "/".
        if (const size_t at = message.find("{temp}"); at != std::string::npos) message.replace(at, 6, os_.Temp);
        EXPECT_EQ(os_.ErrorBoxes, std::vector<std::string> {message});
        EXPECT_EQ(os_.FolderAttempts.size(), c.NoParent ? 0u : static_cast<size_t>(kRunFolderAttempts));
        EXPECT_TRUE(os_.Starts.empty());
    }
}

TEST_F(LauncherTest, TheRunFolderGoesOnEveryWayOut)
{
    WriteStandardPackage();
    // The four bytes at the end of the launcher image hold archive 1's length, as the patches in
    // the archive-copy test show. Cutting half of archive 1 past them leaves a package that ends
    // in the middle of the copy.
    const size_t payload = FakeLauncherImage().size();
    const TBytes cutInArchive1(package_.begin(),
                               package_.begin() + static_cast<long>(payload + 4 + archive1_.size() / 2));
    struct TCase {
        const char* Name;
        bool Elevated;
        TBytes Package;  // empty: the standard one
        bool StartSucceeds;
        uint32_t StartError;
        bool Readable;
        uint32_t InstallerExitCode;
        int Expected;
    };
    // A crash code goes through unchanged as an int. A start refused with kErrorCancelled gives
    // 1223, and any other failed start gives 1.
    const TCase cases[] = {
        {"installer succeeded", false, {}, true, 0, true, 0, 0},
        {"installer failed", false, {}, true, 0, true, 1, 1},
        {"install cancelled", true, {}, true, 0, true, 1602, 1602},
        {"installer crashed", true, {}, true, 0, true, 0xC0000005u, static_cast<int>(0xC0000005u)},
        {"installer cannot start", false, {}, false, 2, true, 0, 1},
        {"elevation prompt declined", false, {}, false, kErrorCancelled, true, 0, 1223},
        {"exception while copying archive 1", true, cutInArchive1, true, 0, true, 0, 1},
        {"exit code unreadable", false, {}, true, 0, false, 0, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        WriteStandardPackage();
        if (!c.Package.empty()) WriteFileBytes(os_.Program, c.Package);
        os_.Elevated = c.Elevated;
        os_.StartSucceeds = c.StartSucceeds;
        os_.StartFailure = {c.StartError, "reason"};
        os_.ExitCodeReadable = c.Readable;
        os_.ExitCode = c.InstallerExitCode;
        EXPECT_EQ(RunLauncher(os_, {}), c.Expected);
        ASSERT_EQ(os_.FolderAttempts.size(), 1u);
        // Whatever the outcome, the single run folder has been removed.
        EXPECT_FALSE(fs::exists(os_.RunFolder()));
        ExpectNothingLeft();
        // Nothing was busy, so nothing was left to the restart.
        EXPECT_TRUE(os_.AtRestart.empty());
    }
}

TEST_F(LauncherTest, FilesStillInUseAreRetriedThenLeftToTheRestart)
{
    struct TCase {
        const char* Name;
        bool Elevated;
        int Busy;  // refusals of the installer file's removal; -1: every one
        bool Gone;
        size_t Sleeps;
        bool AtRestart;
    };
    const TCase cases[] = {
        {"free after two refusals", false, 2, true, 2, false},
        {"free at the last try", true, kRemoveAttempts - 1, true, kRemoveAttempts - 1, false},
        {"held for good, elevated", true, -1, false, kRemoveAttempts - 1, true},
        {"held for good, not elevated", false, -1, false, kRemoveAttempts - 1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        WriteStandardPackage();
        os_.Elevated = c.Elevated;
        // The installer's path is known only once the run folder exists, so the refusals are armed
        // during the start. They apply to the installer file alone.
        os_.OnStart = [&] { os_.BusyRemovals[RunInstaller()] = c.Busy; };
        // The installer's result stands whatever the removal gives.
        EXPECT_EQ(RunLauncher(os_, {}), kFakeInstallerExitCode);
        EXPECT_TRUE(os_.ErrorBoxes.empty());
        EXPECT_EQ(fs::exists(os_.RunFolder()), !c.Gone);
        EXPECT_FALSE(fs::exists(RunArchive()));  // what is free goes at the first try
        // n refusals cost n waits of kRemoveRetryMilliseconds. A file held for good is tried
        // kRemoveAttempts times with a wait between each pair of tries.
        EXPECT_EQ(os_.Sleeps, std::vector<uint32_t>(c.Sleeps, kRemoveRetryMilliseconds));
        // Only an elevated run leaves the held file to the restart. A run that is not elevated
        // leaves both the file and the folder in place.
        if (c.AtRestart) {
            // The file before its folder, which is empty by then.
            EXPECT_EQ(os_.AtRestart, (std::vector<std::string> {RunInstaller(), os_.RunFolder()}));
        } else {
            EXPECT_TRUE(os_.AtRestart.empty());
        }
    }
}

TEST_F(LauncherTest, LinksInTheRunFolderAreRemovedNotFollowed)
{
    WriteStandardPackage();
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside / "inner");
    WriteFileBytes(outside / "keep.txt", TextBytes("keep"));
    // While the "installer" runs, a link to a folder outside the run folder is added, along with
    // nested folders holding a file. Removal must take all of this away.
    os_.OnStart = [&] {
        fs::create_directory_symlink(outside, os_.RunFolder() + "/link");
        fs::create_directories(os_.RunFolder() + "/sub/deeper");
        WriteFileBytes(os_.RunFolder() + "/sub/deeper/log.txt", TextBytes("log"));
    };
    EXPECT_EQ(RunLauncher(os_, {}), kFakeInstallerExitCode);
    // symlink_status does not follow links, so this also fails if a dangling leftover link is
    // still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(os_.RunFolder())));
    // The link's target and its contents are untouched, which shows the link was removed and not
    // descended into.
    EXPECT_EQ(ReadFileBytes(outside / "keep.txt"), TextBytes("keep"));
    EXPECT_TRUE(fs::is_directory(outside / "inner"));
    ExpectNothingLeft();
}

TEST_F(LauncherTest, ExtractionFailuresAreDiscardedAndTheInstallerStillStarts)
{
    const TTestEntry installer {"Installer\\VXInstall.exe", kInstallerBytes};
    const TBytes validArchive = MakeArchive({installer});
    TBytes badMagic = validArchive;
    // Spoils the archive's first byte so its header cannot be read.
    badMagic[0] = 'X';
    TBytes cutEntry = validArchive;  // the installer's data ends early
    // Drops the last five bytes, which cuts into the installer's data because it is the only
    // entry.
    cutEntry.resize(cutEntry.size() - 5);
    struct TCase {
        const char* Name;
        TBytes Archive1;
        TBytes Expected;
    };
    // An empty expectation means the fake read nothing: the installer file is empty or absent, yet
    // the start is still attempted.
    const TCase cases[] = {
        {"entry name in other letter case", MakeArchive({{"iNSTALLER\\vxinstall.EXE", kInstallerBytes}}),
         kInstallerBytes},
        {"installer not the first entry", MakeArchive({{"a.txt", TextBytes("a")}, installer}), kInstallerBytes},
        {"entry missing", MakeArchive({{"Installer\\Other.exe", kInstallerBytes}}), {}},
        {"archive header damaged", badMagic, {}},
        // The file keeps what was written before the failure.
        {"entry data cut short", cutEntry, TBytes(kInstallerBytes.begin(), kInstallerBytes.end() - 5)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        WritePackage(c.Archive1);
        EXPECT_EQ(RunLauncher(os_, {}), kFakeInstallerExitCode);
        EXPECT_TRUE(os_.ErrorBoxes.empty());
        ASSERT_EQ(os_.Starts.size(), 1u);
        EXPECT_EQ(os_.Starts[0].File, RunInstaller());
        EXPECT_EQ(os_.Starts[0].FileContent, c.Expected);
    }
}

TEST_F(LauncherTest, ExitCodeIsTheInstallersOrSaysWhyThereIsNone)
{
    struct TCase {
        const char* Name;
        bool StartSucceeds;
        TStartFailure Failure;
        bool Readable;
        uint32_t InstallerExitCode;
        int Expected;
        std::string Message;  // the error box, empty for none
    };
    const TCase cases[] = {
        {"installer succeeded", true, {}, true, 0, 0, ""},
        {"installer failed", true, {}, true, 3, 3, ""},
        {"installer crashed", true, {}, true, 0xC0000005u, static_cast<int>(0xC0000005u), ""},
        {"installer cannot start",
         false,
         {2, "The system cannot find the file specified"},
         true,
         0,
         1,
         "Cannot start the installer \"{installer}\": The system cannot find the file specified"},
        {"user declined the elevation prompt",
         false,
         {kErrorCancelled, "The operation was canceled by the user"},
         true,
         0,
         1223,
         ""},
        {"exit code unreadable", true, {}, false, 0, 1, "Cannot read the exit code of the installer \"{installer}\""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        WriteStandardPackage();
        os_.StartSucceeds = c.StartSucceeds;
        os_.StartFailure = c.Failure;
        os_.ExitCodeReadable = c.Readable;
        os_.ExitCode = c.InstallerExitCode;
        EXPECT_EQ(RunLauncher(os_, {}), c.Expected);
        EXPECT_EQ(os_.Starts.size(), 1u);
        if (c.Message.empty()) {
            // The streamed text is evaluated only when the check fails, and it then shows the
            // unexpected message.
            EXPECT_TRUE(os_.ErrorBoxes.empty()) << os_.ErrorBoxes.at(0);
        } else {
            std::string message = c.Message;
            // 11 is the length of "{installer}", which is replaced with the installer's full path
            // in the run folder.
            message.replace(message.find("{installer}"), 11, RunInstaller());
            EXPECT_EQ(os_.ErrorBoxes, std::vector<std::string> {message});
        }
    }
}

TEST_F(LauncherTest, PackageArgumentsFollowTheSwitchesQuotedTheSameWay)
{
    WriteStandardPackage();
    // One argument ends with a backslash, one holds quotes and one is empty; each needs its own
    // escaping.
    const std::vector<std::string> arguments = {"/S", "/D=C:\\Program Files\\My App\\", "say \"hi\"", ""};
    EXPECT_EQ(RunLauncher(os_, arguments), kFakeInstallerExitCode);
    ASSERT_EQ(os_.Starts.size(), 1u);
    const std::string switches = "\"/SOURCE=" + os_.Program + "\" \"/DATA=" + RunArchive() + "\"";
    // The trailing backslash is doubled before the closing quote, the inner quotes get a
    // backslash, and the empty argument becomes "".
    EXPECT_EQ(os_.Starts[0].Parameters, switches + R"( "/S" "/D=C:\Program Files\My App\\" "say \"hi\"" "")");
    // What the installer's command line gives back is exactly what was passed.
    std::vector<std::string> expected = {"/SOURCE=" + os_.Program, "/DATA=" + RunArchive()};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    // Splitting the command line gives back both switches and then each argument exactly as
    // passed.
    EXPECT_EQ(SplitCommandLine(os_.Starts[0].Parameters), expected);
}

TEST_F(LauncherTest, LibrarySearchIsRestrictedBeforeAnythingElse)
{
    WriteStandardPackage();
    RunLauncher(os_, {});
    // RestrictLibrarySearch must come first and ProgramFileName second; later calls are not
    // recorded in Calls.
    ASSERT_GE(os_.Calls.size(), 2u);
    EXPECT_EQ(os_.Calls[0], "RestrictLibrarySearch");
    EXPECT_EQ(os_.Calls[1], "ProgramFileName");
}

TEST(LauncherRunAndWait, ResultFollowsStartWaitAndExitCode)
{
    struct TCase {
        const char* Name;
        bool StartSucceeds;
        bool Wait;
        int Timeouts;
        TWaitResult Final;
        bool Readable;
        int32_t Expected;
        size_t ExpectedWaits;
    };
    const TCase cases[] = {
        {"ended at once", true, true, 0, TWaitResult::Ended, true, 3, 1},
        {"ended after two time-outs", true, true, 2, TWaitResult::Ended, true, 3, 3},
        {"wait failed ends the loop", true, true, 1, TWaitResult::Failed, true, 3, 2},
        {"exit code unreadable", true, true, 0, TWaitResult::Ended, false, -1, 1},
        {"start failed", false, true, 0, TWaitResult::Ended, true, -1, 0},
        {"no wait", true, false, 0, TWaitResult::Ended, true, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeOsCalls os;
        os.StartSucceeds = c.StartSucceeds;
        os.TimeoutsBeforeEnd = c.Timeouts;
        os.FinalWait = c.Final;
        os.ExitCodeReadable = c.Readable;
        // The fake reads the file it starts; a missing file reads as empty.
        EXPECT_EQ(RunAndWait(os, "/nonexistent/VXInstall.exe", "p", kShowNormal, c.Wait), c.Expected);
        EXPECT_EQ(os.Waits.size(), c.ExpectedWaits);
        // The queue is looked at once after each time-out, and only when the process started and
        // is waited for.
        EXPECT_EQ(os.Peeks, c.Timeouts > 0 && c.Wait && c.StartSucceeds ? c.Timeouts : 0);
        // EndProcess is called exactly once, only for a process that started and was waited for.
        EXPECT_EQ(os.Ends.size(), c.StartSucceeds && c.Wait ? 1u : 0u);
    }
}

TEST_F(LauncherTest, FailuresOfTheArchiveCopyReachTheDefaultHandler)
{
    WriteStandardPackage();
    const size_t payload = FakeLauncherImage().size();
    struct TCase {
        const char* Name;
        TBytes File;
        std::string Message;
    };
    TBytes cutInArchive1(package_.begin(), package_.begin() + static_cast<long>(payload + 4 + archive1_.size() / 2));
    TBytes zeroLength = package_;
    // Overwrites archive 1's length, stored right after the launcher image, with 0; the next patch
    // writes -5.
    PutLE32(zeroLength.data() + payload, 0);
    TBytes negativeLength = package_;
    PutLE32(negativeLength.data() + payload, static_cast<uint32_t>(-5));
    const TCase cases[] = {
        {"package cut short inside archive 1", cutInArchive1, "Stream read error"},
        {"archive length 0", zeroLength, "Invalid package: archive length 0"},
        {"archive length negative", negativeLength, "Invalid package: archive length -5"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        // The package replaces the standard one, so the run has to fail inside the archive copy.
        WriteFileBytes(os_.Program, c.File);
        EXPECT_EQ(RunLauncher(os_, {}), 1);
        ASSERT_EQ(os_.ErrorBoxes.size(), 1u);
        // Only part of the box's text is compared, so extra context around the message does not
        // fail the test.
        EXPECT_NE(os_.ErrorBoxes[0].find(c.Message), std::string::npos) << os_.ErrorBoxes[0];
        EXPECT_TRUE(os_.Starts.empty());
        // The folder is made before the copy fails and is then removed, as ExpectNothingLeft
        // checks.
        ASSERT_EQ(os_.FolderAttempts.size(), 1u);
        ExpectNothingLeft();
    }
}

TEST_F(LauncherTest, UnreadablePackageReachesTheDefaultHandler)
{
    // No file exists at this path, so opening the package fails before any folder is made.
    os_.Program = (root_ / "gone.exe").string();
    EXPECT_EQ(RunLauncher(os_, {}), 1);
    ASSERT_EQ(os_.ErrorBoxes.size(), 1u);
    EXPECT_NE(os_.ErrorBoxes[0].find("Cannot open file \"" + os_.Program + "\""), std::string::npos);
    EXPECT_TRUE(os_.FolderAttempts.empty());
}

TEST_F(LauncherTest, PackageWithoutPayloadBeepsAndMakesNoFolder)
{
    const TBytes image = FakeLauncherImage();
    // The offset of the marker's four value bytes in FakeLauncherImage.
    const size_t markerValue = 300 + kMarkerTextSize;
    auto withValue = [&](const TBytes& value) {
        TBytes file = image;
        std::copy(value.begin(), value.end(), file.begin() + static_cast<long>(markerValue));
        // Adds 100 zero bytes after the image, so that a wrong offset would have data to point
        // into.
        file.insert(file.end(), 100, 0);  // something that could pass for a payload
        return file;
    };
    const int32_t fileSize = static_cast<int32_t>(image.size() + 100);
    struct TCase {
        const char* Name;
        TBytes File;
    };
    const TCase cases[] = {
        {"value starts with X", withValue(TBytes {'X', 0x10, 0x00, 0x00})},
        {"value 0 and no further marker", withValue(LE32(0))},
        {"value equal to the file size", withValue(LE32(fileSize))},
        {"value above the file size", withValue(LE32(fileSize + 1000))},
        {"negative value", withValue(LE32(-4))},
        {"no marker text", TBytes(40000, 'Z')},
        {"file of 8 bytes", TextBytes(PayloadMarkerText())},
        {"empty file", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        WriteFileBytes(os_.Program, c.File);
        // A package without a payload ends with 0 and one beep, with no error box and no folder.
        EXPECT_EQ(RunLauncher(os_, {}), 0);
        EXPECT_EQ(os_.Beeps, 1);
        EXPECT_TRUE(os_.ErrorBoxes.empty());
        EXPECT_TRUE(os_.FolderAttempts.empty());
        EXPECT_TRUE(os_.Starts.empty());
        ExpectNothingLeft();
    }
}

// SearchPayload on files with markers placed around the chunk boundaries.
struct TPlacedMarker {
    size_t Offset;
    TBytes Value;
};

TBytes FileWithMarkers(size_t size, const std::vector<TPlacedMarker>& markers)
{
    // 0xAB filler; each marker is copied over it in order, so a later marker overwrites any
    // earlier one it overlaps.
    TBytes file(size, 0xAB);
    for (const TPlacedMarker& m : markers) {
        const TBytes marker = MarkerWithValue(m.Value);
        std::copy(marker.begin(), marker.end(), file.begin() + static_cast<long>(m.Offset));
    }
    return file;
}

TEST(LauncherSearchPayload, FindsTheMarkerWhereverItStands)
{
    const size_t chunk = static_cast<size_t>(kSearchChunkSize);
    // Offsets: first byte, ending at a chunk's end, straddling the first and
    // the second boundary, right behind a boundary's overlap.
    for (const size_t offset : {size_t {0}, chunk - 8, chunk - 7, chunk - 1, chunk, 2 * chunk - 16 - 4,
                                2 * chunk - 16 - 3, 3 * chunk - 24 - 5}) {
        SCOPED_TRACE(offset);
        TMemoryStream stream(FileWithMarkers(4 * chunk, {{offset, LE32(12345)}}));
        const TPayloadSearch found = SearchPayload(stream);
        EXPECT_EQ(found.Offset, 12345);
        EXPECT_EQ(found.MarkerOffset, static_cast<int64_t>(offset));
    }
}

TEST(LauncherSearchPayload, ValueZeroGoesOnWithTheNextChunk)
{
    const size_t chunk = static_cast<size_t>(kSearchChunkSize);
    struct TCase {
        const char* Name;
        std::vector<TPlacedMarker> Markers;
        int32_t Expected;
        int64_t MarkerOffset;
    };
    const TCase cases[] = {
        // Further occurrences in the same chunk are not looked at.
        {"second marker in the same chunk", {{100, LE32(0)}, {200, LE32(777)}}, 0, -1},
        {"second marker in the next chunk", {{100, LE32(0)}, {20000, LE32(777)}}, 777, 20000},
        {"second marker straddling the boundary",
         {{100, LE32(0)}, {chunk - 4, LE32(778)}},
         778,
         static_cast<int64_t>(chunk - 4)},
        {"zero twice, then a value",
         {{100, LE32(0)}, {chunk + 50, LE32(0)}, {2 * chunk + 50, LE32(779)}},
         779,
         static_cast<int64_t>(2 * chunk + 50)},
        {"zero, then X", {{100, LE32(0)}, {chunk + 50, TextBytes("XXXX")}}, 0, static_cast<int64_t>(chunk + 50)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream stream(FileWithMarkers(4 * chunk, c.Markers));
        const TPayloadSearch found = SearchPayload(stream);
        EXPECT_EQ(found.Offset, c.Expected);
        EXPECT_EQ(found.MarkerOffset, c.MarkerOffset);
    }
}

TEST(LauncherSearchPayload, MarkerTextWithoutFourValueBytesMeansNoPayload)
{
    // The marker text sits at the file's end with only zero to three bytes after it, too few for a
    // value, so every case gives Offset 0.
    for (size_t tail = 0; tail < 4; ++tail) {
        TBytes file(1000, 0);
        const TBytes text = TextBytes(PayloadMarkerText());
        file.insert(file.end(), text.begin(), text.end());
        file.insert(file.end(), tail, 0x01);
        TMemoryStream stream(file);
        EXPECT_EQ(SearchPayload(stream).Offset, 0) << tail;
    }
}

TEST(LauncherParameters, EachSwitchQuotedWhole)
{
    // The package path and the archive path each sit inside a single pair of quotes, space
    // included, with one space between the two switches.
    EXPECT_EQ(InstallerParameters("C:\\My Setup\\pkg.exe", "C:\\TEMP\\ZKI0123456789abcdef\\Setup.tmp"),
              "\"/SOURCE=C:\\My Setup\\pkg.exe\" \"/DATA=C:\\TEMP\\ZKI0123456789abcdef\\Setup.tmp\"");
}

}  // namespace
