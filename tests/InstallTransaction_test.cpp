// An install as one change: version 2's files staged beside version 1's,
// then moved in. A failure of any one file operation leaves version 1 byte
// for byte; a run stopped after any number of operations is rolled back or
// finished by the recovery of the next run, never left half-way.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "package/InstallTransaction.h"
#include "package/SafeExtract.h"
#include "support/ScratchDirectory.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

// A run that stops here: no exception of the program's, so nothing catches
// it but the test, as nothing runs after a killed process.
struct TStopped {};

// The system's file operations, failing or stopping at the operation that
// changes something numbered FailAt or StopAt (from 0).
class TFaultyFiles final : public TFileOperations {
public:
    int FailAt = -1;
    int StopAt = -1;
    int Count = 0;

    TPathKind Kind(const std::string& path) override { return SystemFileOperations().Kind(path); }
    void Rename(const std::string& from, const std::string& to) override
    {
        Step(to);
        SystemFileOperations().Rename(from, to);
    }
    bool Remove(const std::string& path, std::string* reason) override
    {
        try {
            Step(path);
        } catch (const EFileSystemError&) {
            if (reason != nullptr) *reason = "Access is denied (injected)";
            return false;  // as the system's call reports it
        }
        return SystemFileOperations().Remove(path, reason);
    }
    void CreateFile(const std::string& path, const std::string& text) override
    {
        Step(path);
        SystemFileOperations().CreateFile(path, text);
    }
    std::string ReadFile(const std::string& path) override { return SystemFileOperations().ReadFile(path); }
    bool RemoveAtRestart(const std::string&) override { return false; }
    bool ReplaceAtRestart(const std::string& from, const std::string& to) override
    {
        Step(to);
        AtRestart.emplace_back(from, to);
        return true;
    }
    std::vector<std::pair<std::string, std::string>> AtRestart;  // what the next start would rename

private:
    void Step(const std::string& path)
    {
        const int number = Count++;
        if (number == StopAt) throw TStopped {};
        if (number == FailAt) throw EFileSystemError("cannot change", path, "Access is denied (injected)");
    }
};

using TTree = std::map<std::string, std::string>;  // relative path (with '/') to contents; directories end in '/'

class InstallTransaction : public ::testing::Test, public TScratchDirectory {
protected:
    InstallTransaction() : TScratchDirectory("zki-transaction-") { fs::create_directories(Root() / "record"); }

    std::string Target() const { return P("app"); }
    // The journal lives in the install's record folder, outside the target.
    std::string Journal() const { return P(std::string("record/") + kTransactionJournalName); }

    // Version 1 as installed.
    void InstallVersion1() const
    {
        Write("app/a.txt", "a, version 1");
        Write("app/old.txt", "only in version 1");
        Write("app/sub/s.txt", "s, version 1");
    }

    // Version 2 staged beside it, and the transaction planned: a.txt and
    // sub/s.txt replaced, new.txt and fresh/n.txt (in a directory staging
    // made) added, old.txt removed.
    TInstallTransaction Plan(TFileOperations& files) const
    {
        TInstallTransaction transaction(Target(), Journal(), files);
        const auto stage = [&](const std::string& name, const std::string& text) {
            const std::string destination = P("app/" + name);
            const std::string staged = TemporaryNameBeside(destination);
            SystemFileOperations().CreateFile(staged, text);
            transaction.Replace(destination, staged);
        };
        stage("a.txt", "a, version 2");
        stage("new.txt", "only in version 2");
        stage("sub/s.txt", "s, version 2");
        fs::create_directories(Root() / "app" / "fresh");
        transaction.AddCreatedDirectories({P("app/fresh")});
        stage("fresh/n.txt", "n, version 2");
        transaction.Remove(P("app/old.txt"));
        return transaction;
    }

    TTree Tree() const
    {
        TTree tree;
        for (const auto& entry : fs::recursive_directory_iterator(Root() / "app")) {
            const std::string relative = entry.path().lexically_relative(Root() / "app").generic_string();
            tree[relative + (entry.is_directory() ? "/" : "")] = entry.is_directory() ? "" : Read("app/" + relative);
        }
        return tree;
    }

    const TTree kVersion1 = {
        {"a.txt", "a, version 1"}, {"old.txt", "only in version 1"}, {"sub/", ""}, {"sub/s.txt", "s, version 1"}};
    const TTree kVersion2 = {{"a.txt", "a, version 2"},
                             {"new.txt", "only in version 2"},
                             {"sub/", ""},
                             {"sub/s.txt", "s, version 2"},
                             {"fresh/", ""},
                             {"fresh/n.txt", "n, version 2"}};
};

TEST_F(InstallTransaction, CommitLeavesVersionTwoAndNothingElse)
{
    InstallVersion1();
    TInstallTransaction transaction = Plan(SystemFileOperations());
    EXPECT_EQ(transaction.TouchedFiles(),
              (std::vector<std::string> {P("app/a.txt"), P("app/sub/s.txt"), P("app/old.txt")}));
    transaction.Apply();
    EXPECT_TRUE(transaction.Commit().empty());
    EXPECT_EQ(Tree(), kVersion2) << "no backup, staged file or journal is left";
}

// Every operation that changes something, failing in turn: up to the
// journal's commit mark the target is version 1 again, byte for byte, and
// the message names the file and why; past it, version 2 is in place and a
// backup that could not be deleted is reported.
TEST_F(InstallTransaction, AFailureAtAnyStepLeavesVersionOne)
{
    int rolledBack = 0;
    for (int failAt = 0; failAt < 40; ++failAt) {
        SCOPED_TRACE("failing operation " + std::to_string(failAt));
        fs::remove_all(Root() / "app");
        InstallVersion1();
        TFaultyFiles files;
        TInstallTransaction transaction = Plan(files);
        files.FailAt = failAt;
        std::vector<std::string> left;
        try {
            transaction.Apply();
            left = transaction.Commit();
        } catch (const ETransactionFailed& error) {
            ++rolledBack;
            EXPECT_EQ(Tree(), kVersion1);
            EXPECT_NE(error.Message().find("Access is denied (injected)"), std::string::npos) << error.Message();
            const bool namesFile = error.Message().find(P("app")) != std::string::npos ||
                                   error.Message().find(Journal()) != std::string::npos;
            EXPECT_TRUE(namesFile) << "names the file: " << error.Message();
            continue;
        }
        TTree tree = Tree();
        for (const std::string& backup : left) {
            const std::string relative = fs::path(backup).lexically_relative(Root() / "app").generic_string();
            EXPECT_EQ(tree.erase(relative), 1u) << backup;
        }
        EXPECT_EQ(tree, kVersion2);
    }
    EXPECT_EQ(rolledBack, 11) << "the journal's two operations, seven moves, and the commit mark's two";
}

// A run stopped after any number of operations, then the next run's
// recovery: version 1 when the journal was not yet committed, version 2
// when it was; no backup, staged file or journal left behind either way.
TEST_F(InstallTransaction, ARunStoppedAtAnyStepIsRolledBackOrFinished)
{
    std::map<TRecovery, int> seen;
    for (int stopAt = 0;; ++stopAt) {
        SCOPED_TRACE("stopped before operation " + std::to_string(stopAt));
        fs::remove_all(Root() / "app");
        InstallVersion1();
        TFaultyFiles files;
        TInstallTransaction transaction = Plan(files);
        files.StopAt = stopAt;
        bool stopped = false;
        try {
            transaction.Apply();
            transaction.Commit();
        } catch (const TStopped&) {
            stopped = true;
        }
        const TRecovery recovery = RecoverTransaction(Target(), Journal(), SystemFileOperations());
        ++seen[recovery];
        if (!stopped) {
            EXPECT_EQ(recovery, TRecovery::None);
            EXPECT_EQ(Tree(), kVersion2);
            break;
        }
        switch (recovery) {
        case TRecovery::RolledBack: EXPECT_EQ(Tree(), kVersion1); break;
        case TRecovery::Finished: EXPECT_EQ(Tree(), kVersion2); break;
        case TRecovery::None: {
            // Stopped before the journal was in place, or after it went: the
            // version-1 files are untouched, or version 2 is complete.
            TTree visible;
            for (const auto& [name, text] : Tree()) {
                if (name.find(".zkitmp") == std::string::npos && name.rfind("fresh", 0) != 0) visible[name] = text;
            }
            const bool before = visible == kVersion1;
            EXPECT_TRUE(before || Tree() == kVersion2) << "stopped half-way without a journal";
            break;
        }
        }
    }
    EXPECT_GT(seen[TRecovery::RolledBack], 7) << "every move of the apply was stopped after";
    EXPECT_GT(seen[TRecovery::Finished], 1) << "the clean-up after the commit was stopped in";
}

// A file a program holds is left to the system's next start: everything
// else changes now, that file's new version waits staged, and the system is
// asked to rename it into place. A roll-back removes the staged file, so
// that the rename at the next start finds nothing to do.
TEST_F(InstallTransaction, AFileInUseIsLeftToTheNextStart)
{
    for (const bool rollBack : {false, true}) {
        SCOPED_TRACE(rollBack ? "rolled back" : "committed");
        fs::remove_all(Root() / "app");
        InstallVersion1();
        TFaultyFiles files;
        TInstallTransaction transaction = Plan(files);
        transaction.DeferToRestart(P("app/sub/s.txt"));
        EXPECT_TRUE(transaction.WaitsForRestart());
        EXPECT_THROW(transaction.DeferToRestart(P("app/new.txt")), ETransactionFailed) << "replaces nothing";
        transaction.Apply();
        ASSERT_EQ(files.AtRestart.size(), 1u);
        EXPECT_EQ(files.AtRestart[0].second, P("app/sub/s.txt"));
        EXPECT_EQ(Read("app/sub/s.txt"), "s, version 1") << "in place until the next start";
        if (rollBack) {
            transaction.Discard();
            EXPECT_EQ(Tree(), kVersion1);
            continue;
        }
        transaction.Commit();
        EXPECT_EQ(Read(fs::path(files.AtRestart[0].first).lexically_relative(Root()).string()), "s, version 2");
        TTree expected = kVersion2;
        expected["sub/s.txt"] = "s, version 1";
        expected[fs::path(files.AtRestart[0].first).lexically_relative(Root() / "app").generic_string()] =
            "s, version 2";
        EXPECT_EQ(Tree(), expected);
    }
}

// A transaction that an exception leaves neither committed nor discarded
// discards itself: planned only, its staged files go; applied, version 1 is
// back; committed (or moved from), its going changes nothing.
TEST_F(InstallTransaction, OneThatGoesOutOfScopeUncommittedIsDiscarded)
{
    for (const char* stage : {"planned", "applied", "committed", "moved from"}) {
        SCOPED_TRACE(stage);
        fs::remove_all(Root() / "app");
        InstallVersion1();
        {
            TInstallTransaction transaction = Plan(SystemFileOperations());
            if (std::string(stage) != "planned") transaction.Apply();
            if (std::string(stage) == "committed") transaction.Commit();
            if (std::string(stage) == "moved from") {
                TInstallTransaction taken(std::move(transaction));
                taken.Commit();
            }
        }
        const bool installed = std::string(stage) == "committed" || std::string(stage) == "moved from";
        EXPECT_EQ(Tree(), installed ? kVersion2 : kVersion1);
        EXPECT_FALSE(fs::exists(Journal()));
    }
}

// A journal is read as untrusted: a path that would leave the target, or a
// line that does not read, is refused before anything moves.
TEST_F(InstallTransaction, JournalsThatDoNotReadAreRefused)
{
    const struct {
        const char* What;
        std::string Journal;
        std::string Message;
    } cases[] = {
        {"another file", "hello\n", "not a journal of this installer"},
        {"a path out of the target", "zki install journal 1\nstate planned\nD\t../outside.txt\t\t.a.zkiold\n",
         "does not stay inside its directory"},
        {"an absolute backup", "zki install journal 1\nstate planned\nR\ta.txt\t.a.zkitmp\t/etc/passwd\n",
         "does not stay inside its directory"},
        {"an unknown step", "zki install journal 1\nstate committed\nX\ta.txt\t\t\n", "line 3 does not read"},
        {"a directory far above", "zki install journal 1\nstate planned\nM\t^123\t\t\n", "names no directory above"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove_all(Root() / "app");
        InstallVersion1();
        Write("outside.txt", "outside");
        Write("app/.a.zkiold", "backup");
        Write(std::string("record/") + kTransactionJournalName, c.Journal);
        try {
            RecoverTransaction(Target(), Journal(), SystemFileOperations());
            ADD_FAILURE() << "the journal was taken";
        } catch (const EJournalError& error) {
            EXPECT_NE(error.Message().find(c.Message), std::string::npos) << error.Message();
        }
        EXPECT_EQ(Read("outside.txt"), "outside");
        EXPECT_EQ(Read("app/a.txt"), "a, version 1");
        EXPECT_EQ(Read(std::string("record/") + kTransactionJournalName), c.Journal) << "kept for a person to look at";
    }
}

// Whoever may write the target must not steer the installer's renames: a
// journal planted there (which, if taken, would move the planter's file
// through a link to wherever the link points) is not read at all.
TEST_F(InstallTransaction, AJournalPlantedInTheTargetIsNotRead)
{
    InstallVersion1();
    Write("elsewhere/keep.txt", "not the planter's to change");
    fs::create_directory_symlink(Root() / "elsewhere", Root() / "app" / "sub-link");
    Write("app/mine.dll", "planted");
    Write(std::string("app/") + kTransactionJournalName,
          "zki install journal 1\nstate planned\nR\tsub-link/x.dll\tnothing.tmp\tmine.dll\n");
    EXPECT_EQ(RecoverTransaction(Target(), Journal(), SystemFileOperations()), TRecovery::None);
    EXPECT_EQ(Read("app/mine.dll"), "planted");
    EXPECT_FALSE(fs::exists(Root() / "elsewhere" / "x.dll"));
}

}  // namespace
