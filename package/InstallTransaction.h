// Putting a set of new files into a directory as one change: either every
// file is in place, or the directory is byte for byte what it was.
//
// The new files are staged first, under temporary names beside their
// places (TSafeExtractor::Stage). Then the transaction writes a journal of
// what it will do, and moves: each file that a
// new one replaces, and each file that goes (a stale file of an earlier
// version), is renamed aside to a backup name in its own directory, and
// each new file is renamed into its place. If any move fails, everything
// moved is put back, the staged files and the directories made for them
// are removed, and ETransactionFailed names the file and the reason. When
// all moves are done the journal is marked committed, the backups are
// deleted (one that cannot be deleted now is left to the system's next
// start where it may), and the journal goes.
//
// The journal lives where only those who may install there can write (the
// installer's store of install records), never in the target: a journal is
// trusted to rename files, so one that a user planted in the target would
// let that user move files wherever the installer may write.
//
// A run that stops midway (power loss, a killed process) leaves the journal
// behind. RecoverTransaction, called by the next run on that directory,
// reads it and rolls the moves back when the journal was not yet marked
// committed, or finishes the clean-up when it was. The journal names every
// path relative to the target, one step a line; what each step has done is
// read off the files themselves, so the journal is written only twice.
//
// Every file operation goes through TFileOperations, so a test can fail any
// one of them or stop the sequence after any one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/FileOperations.h"

namespace zki {

// The journal's usual file name (in the install's record folder).
constexpr const char* kTransactionJournalName = "install-journal.txt";

// A move failed and the target was put back as it was (or, when a move back
// failed too, as far as it could be: the message says what is left and the
// journal stays for the next run). Message: the file and the reason.
class ETransactionFailed : public Exception {
public:
    using Exception::Exception;
};

// A journal that cannot be read. Message: the journal and what is wrong.
class EJournalError : public Exception {
public:
    using Exception::Exception;
};

// A name for a backup of path beside it that does not exist yet:
// ".<file name>.<random>.zkiold".
std::string BackupNameBeside(const std::string& path);

class TInstallTransaction {
public:
    // target: the directory the files go into (absolute, in normal form);
    // journal: the journal's file, outside the target, in a directory that
    // exists (its draft is written beside it).
    TInstallTransaction(std::string target, std::string journal, TFileOperations& files);
    TInstallTransaction(TInstallTransaction&& other) noexcept;
    TInstallTransaction(const TInstallTransaction&) = delete;
    TInstallTransaction& operator=(const TInstallTransaction&) = delete;

    // A transaction neither committed nor discarded (an exception left the
    // install) is discarded: Discard, its failures kept in the journal.
    ~TInstallTransaction();

    // Plans the new file staged (a staged file) to take the place of
    // destination, a path inside the target or in the journal's directory
    // (the install's record, which thus changes with the files it lists). The file there now, if any,
    // is kept as a backup until the commit.
    void Replace(const std::string& destination, const std::string& staged);

    // Plans the file at path (inside the target) to go.
    void Remove(const std::string& path);

    // Directories made for the staged files (outermost first): removed again
    // on a roll-back when they are empty.
    void AddCreatedDirectories(const std::vector<std::string>& directories);

    // The files that will be replaced or removed: those the moves touch.
    std::vector<std::string> TouchedFiles() const;

    // Leaves the file at path (one of TouchedFiles, which a program holds)
    // to the system's next start: its new file stays staged and Apply asks
    // the system to rename it into place then (or, for a file that goes,
    // to remove it). Nothing of it is moved now, and a roll-back removes the
    // staged file, so the system's rename finds nothing to do.
    void DeferToRestart(const std::string& path);

    // True when some file waits for the system's next start.
    bool WaitsForRestart() const;

    // Writes the journal and makes every move. On a failure rolls back and
    // raises ETransactionFailed. REQUIRES: called once.
    void Apply();

    // After Apply: marks the journal committed, deletes the backups and the
    // journal. Returns the backups that could not be deleted (each asked to
    // go at the system's next start where it may). When the mark cannot be
    // written, rolls back as Apply does and raises ETransactionFailed; past
    // the mark nothing raises.
    std::vector<std::string> Commit();

    // Undoes the plan: before Apply, removes the staged files and the
    // directories made for them; after Apply (and before Commit), puts every
    // file back as a failed Apply does. A move back that fails leaves the
    // journal for the next run.
    void Discard();

    // One planned step; public for the journal's reader.
    struct TStep {
        // 'R' replace or add, 'D' remove, 'M' a directory made; 'P' and 'Q'
        // replace and remove at the system's next start.
        char Kind = 'R';
        std::string Destination;  // relative to the target
        std::string Staged;       // 'R': the staged file
        std::string Backup;       // 'R' over an existing file, 'D': where it goes aside
    };

private:
    std::string Full(const std::string& relative) const;
    std::string StepPath(const TStep& step, int field) const;
    std::string Relative(const std::string& path) const;
    void WriteJournal(bool committed);

    std::string target_;
    std::string journal_;
    TFileOperations& files_;
    std::vector<TStep> steps_;
    bool open_ = true;  // neither committed, discarded nor rolled back by a failed Apply
};

// What RecoverTransaction found and did.
enum class TRecovery { None, RolledBack, Finished };

// Looks for the journal (and its draft) of target left by a run that
// stopped, and rolls its moves back (not committed) or finishes its clean-up (committed), then
// removes it. Raises EJournalError for a journal that does not read (it is
// left in place), ETransactionFailed when a move back fails.
TRecovery RecoverTransaction(const std::string& target, const std::string& journal, TFileOperations& files);

}  // namespace zki
