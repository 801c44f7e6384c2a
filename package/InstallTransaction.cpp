#include "package/InstallTransaction.h"

#include <algorithm>
#include <functional>

#include "package/SafeExtract.h"
#include "platform/PathText.h"
#include "platform/Strings.h"

namespace zki {

namespace {

constexpr const char* kJournalFirstLine = "zki install journal 1";
constexpr const char* kStatePlanned = "state planned";
constexpr const char* kStateCommitted = "state committed";
// A directory at or above the target, in the journal: "^" and how many
// levels above the target it stands (0: the target itself).
constexpr char kAboveTarget = '^';
// A file of the install's record, beside the journal: "@" and its path
// relative to the journal's directory.
constexpr char kBesideJournal = '@';

using TStep = TInstallTransaction::TStep;
// A step's path: field 0 its destination, 1 its staged file, 2 its backup.
using TStepPath = std::function<std::string(const TStep&, int field)>;

std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// The number of a "^N" directory (digits checked by the reader).
int LevelsOf(const std::string& relative)
{
    int levels = 0;
    for (size_t i = 1; i < relative.size() && levels < 100; ++i) levels = levels * 10 + (relative[i] - '0');
    return levels;
}

// The target's directory that levels above it names.
std::string Above(const std::string& target, int levels)
{
    std::string directory = target;
    for (int i = 0; i < levels; ++i) directory = ParentPath(directory);
    return directory;
}

// The journal is written under this name beside it, then renamed: a fixed
// name, so that one left by a run that stopped in between is found.
std::string JournalDraftOf(const std::string& journal) { return journal + ".zkitmp"; }

// The full path of a journal's relative path.
std::string FullPath(const std::string& target, const std::string& journal, const std::string& relative)
{
    if (!relative.empty() && relative[0] == kAboveTarget) return Above(target, LevelsOf(relative));
    if (!relative.empty() && relative[0] == kBesideJournal) return JoinPath(ParentPath(journal), relative.substr(1));
    return JoinPath(target, relative);
}

// path relative to directory, which holds it.
std::string RelativeTo(const std::string& directory, const std::string& path)
{
    std::string relative = path.substr(directory.size());
    while (!relative.empty() && (relative[0] == '/' || relative[0] == '\\')) relative.erase(0, 1);
    return relative;
}

// What a roll-back or a clean-up could not do; empty when all went well.
class TProblems {
public:
    // Runs step; a failure is noted with what, and the next step goes on.
    template <class TStepFunction>
    void Try(const std::string& what, TStepFunction step)
    {
        try {
            step();
        } catch (const std::exception& error) {
            Note(what + ": " + error.what());
        }
    }
    void Note(const std::string& text) { text_ += (text_.empty() ? "" : "; ") + text; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// Puts every step back, from the last to the first: what each one has done
// is read off the files, so this serves a failed Apply and a journal left
// by a run that stopped alike.
void RollBackMoves(const std::vector<TStep>& steps, const TStepPath& path, TFileOperations& files, TProblems& problems)
{
    auto there = [&](const std::string& file) { return files.Kind(file) != TPathKind::Missing; };
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const TStep& step = *it;
        if (step.Kind == 'M' || step.Kind == 'Q') continue;  // nothing moved for them
        const std::string destination = path(step, 0), staged = path(step, 1), backup = path(step, 2);
        problems.Try("cannot put back " + destination, [&] {
            if (step.Kind == 'D') {
                if (there(backup)) files.Rename(backup, destination);
                return;
            }
            const bool stagedThere = there(staged);
            if (step.Kind == 'P') {
                if (stagedThere) files.Remove(staged);  // the system's rename then finds nothing
                return;
            }
            if (!step.Backup.empty() && there(backup)) {
                files.Rename(backup, destination);  // over the new file, when it is in place
            } else if (step.Backup.empty() && !stagedThere && there(destination)) {
                std::string reason;
                if (!files.Remove(destination, &reason)) throw ETransactionFailed(reason);
            }
            if (stagedThere) files.Remove(staged);
        });
    }
}

// Rolls the steps back; when every move is undone, removes the journal and
// then the directories made for the new files (deepest first, those that
// are empty): the target itself may be one of them.
void RollBack(const std::vector<TStep>& steps, const TStepPath& path, TFileOperations& files,
              const std::string& journal, TProblems& problems)
{
    RollBackMoves(steps, path, files, problems);
    if (!problems.Text().empty()) return;
    if (files.Kind(journal) != TPathKind::Missing) files.Remove(journal);
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (it->Kind == 'M') files.Remove(path(*it, 0));
    }
}

// Deletes the backups of a committed change; returns those left.
std::vector<std::string> FinishSteps(const std::vector<TStep>& steps, const TStepPath& path, TFileOperations& files)
{
    std::vector<std::string> left;
    for (const TStep& step : steps) {
        if ((step.Kind != 'R' && step.Kind != 'D') || step.Backup.empty()) continue;
        const std::string backup = path(step, 2);
        if (files.Kind(backup) == TPathKind::Missing || files.Remove(backup)) continue;
        files.RemoveAtRestart(backup);
        left.push_back(backup);
    }
    return left;
}

// A relative path of the journal must stay inside the target (or, after
// "@", inside the journal's directory): no absolute path, no "." or ".."
// part, nothing a file name may not hold.
void CheckRelative(const std::string& journal, const std::string& relative)
{
    try {
        EntryNameParts(!relative.empty() && relative[0] == kBesideJournal ? relative.substr(1) : relative);
    } catch (const std::exception& error) {
        throw EJournalError(journal + ": a path that does not stay inside its directory: " + error.what());
    }
}

}  // namespace

std::string BackupNameBeside(const std::string& path)
{
    const std::string temporary = TemporaryNameBeside(path);  // ".<name>.<random>.zkitmp"
    const std::string backup = temporary.substr(0, temporary.size() - 7) + ".zkiold";
    return PathKindOf(backup) == TPathKind::Missing ? backup : BackupNameBeside(path);
}

std::string TInstallTransaction::Full(const std::string& relative) const
{
    return FullPath(target_, journal_, relative);
}

std::string TInstallTransaction::Relative(const std::string& path) const
{
    if (IsPathInside(target_, path) && path != target_) return RelativeTo(target_, path);
    const std::string record = ParentPath(journal_);
    if (IsPathInside(record, path) && path != record) return kBesideJournal + RelativeTo(record, path);
    for (int levels = 0; levels < 64; ++levels) {
        const std::string above = Above(target_, levels);
        if (above == path) return kAboveTarget + std::to_string(levels);
        if (ParentPath(above) == above) break;
    }
    throw ETransactionFailed(path + " lies outside " + target_ + " and the install's record");
}

void TInstallTransaction::Replace(const std::string& destination, const std::string& staged)
{
    TStep step {'R', Relative(destination), Relative(staged), {}};
    const TPathKind kind = files_.Kind(destination);
    if (kind == TPathKind::Directory)
        throw ETransactionFailed(destination + ": a directory stands where the file goes");
    if (kind != TPathKind::Missing) step.Backup = Relative(BackupNameBeside(destination));
    steps_.push_back(std::move(step));
}

void TInstallTransaction::Remove(const std::string& path)
{
    steps_.push_back({'D', Relative(path), {}, Relative(BackupNameBeside(path))});
}

void TInstallTransaction::DeferToRestart(const std::string& path)
{
    for (TStep& step : steps_) {
        const bool touched = step.Kind == 'D' || (step.Kind == 'R' && !step.Backup.empty());
        if (!touched || Full(step.Destination) != path) continue;
        step.Kind = step.Kind == 'R' ? 'P' : 'Q';
        step.Backup.clear();
        return;
    }
    throw ETransactionFailed(path + " is not a file this change replaces or removes");
}

bool TInstallTransaction::WaitsForRestart() const
{
    return std::any_of(steps_.begin(), steps_.end(), [](const TStep& s) { return s.Kind == 'P' || s.Kind == 'Q'; });
}

void TInstallTransaction::AddCreatedDirectories(const std::vector<std::string>& directories)
{
    for (const std::string& directory : directories) steps_.push_back({'M', Relative(directory), {}, {}});
}

std::vector<std::string> TInstallTransaction::TouchedFiles() const
{
    std::vector<std::string> touched;
    for (const TStep& step : steps_) {
        if (step.Kind == 'D' || (step.Kind == 'R' && !step.Backup.empty())) touched.push_back(Full(step.Destination));
    }
    return touched;
}

void TInstallTransaction::WriteJournal(bool committed)
{
    std::string text = std::string(kJournalFirstLine) + "\n" + (committed ? kStateCommitted : kStatePlanned) + "\n";
    for (const TStep& step : steps_)
        text += std::string(1, step.Kind) + "\t" + step.Destination + "\t" + step.Staged + "\t" + step.Backup + "\n";
    const std::string temporary = JournalDraftOf(journal_);
    try {
        files_.CreateFile(temporary, text);
        files_.Rename(temporary, journal_);
    } catch (const std::exception&) {
        files_.Remove(temporary);
        throw;
    }
}

TInstallTransaction::TInstallTransaction(std::string target, std::string journal, TFileOperations& files)
        : target_(std::move(target)), journal_(std::move(journal)), files_(files)
{
}

TInstallTransaction::TInstallTransaction(TInstallTransaction&& other) noexcept
        : target_(std::move(other.target_)), journal_(std::move(other.journal_)), files_(other.files_),
          steps_(std::move(other.steps_)), open_(other.open_)
{
    other.open_ = false;
}

TInstallTransaction::~TInstallTransaction()
{
    if (!open_) return;
    try {
        Discard();
    } catch (...) {
        // What cannot be put back now stays in the journal for the next run.
    }
}

std::string TInstallTransaction::StepPath(const TStep& step, int field) const
{
    return Full(field == 0 ? step.Destination : field == 1 ? step.Staged : step.Backup);
}

void TInstallTransaction::Apply()
{
    const TStepPath path = [this](const TStep& step, int field) { return StepPath(step, field); };
    const std::string& journal = journal_;
    std::string failed = journal;
    try {
        WriteJournal(false);
        for (const TStep& step : steps_) {
            failed = Full(step.Destination);
            if (step.Kind == 'D') {
                files_.Rename(failed, Full(step.Backup));
            } else if (step.Kind == 'P' || step.Kind == 'Q') {
                const std::string staged = step.Kind == 'P' ? Full(step.Staged) : std::string();
                const bool asked =
                    step.Kind == 'P' ? files_.ReplaceAtRestart(staged, failed) : files_.RemoveAtRestart(failed);
                if (!asked)
                    throw ETransactionFailed("the system does not take a change at its next start "
                                             "(one that only administrators may ask for)");
            } else if (step.Kind == 'R') {
                if (!step.Backup.empty()) files_.Rename(failed, Full(step.Backup));
                files_.Rename(Full(step.Staged), failed);
            }
        }
    } catch (const std::exception& error) {
        open_ = false;
        TProblems problems;
        RollBack(steps_, path, files_, journal, problems);
        std::string message = failed + ": " + error.what();
        if (!problems.Text().empty()) {
            message += "; and putting the earlier files back failed (" + problems.Text() + "); " + journal +
                       " is kept for the next run to try again";
        }
        throw ETransactionFailed(message);
    }
}

std::vector<std::string> TInstallTransaction::Commit()
{
    const std::string& journal = journal_;
    open_ = false;
    try {
        WriteJournal(true);
    } catch (const std::exception& error) {
        // Not committed: every backup is still there to go back to.
        TProblems problems;
        RollBack(
            steps_, [this](const TStep& step, int field) { return StepPath(step, field); }, files_, journal, problems);
        throw ETransactionFailed(
            journal + ": " + error.what() +
            (problems.Text().empty() ? "" : "; and putting the earlier files back failed (" + problems.Text() + ")"));
    }
    const std::vector<std::string> left = FinishSteps(
        steps_, [this](const TStep& step, int) { return Full(step.Backup); }, files_);
    files_.Remove(journal);  // one that stays is finished by the next run
    return left;
}

void TInstallTransaction::Discard()
{
    open_ = false;
    TProblems ignored;  // nothing was moved: only staged files and new directories go
    RollBack(
        steps_, [this](const TStep& step, int field) { return StepPath(step, field); }, files_, journal_, ignored);
}

TRecovery RecoverTransaction(const std::string& target, const std::string& journal, TFileOperations& files)
{
    const std::string draft = JournalDraftOf(journal);
    if (files.Kind(draft) != TPathKind::Missing) files.Remove(draft);
    if (files.Kind(journal) == TPathKind::Missing) return TRecovery::None;
    const std::vector<std::string> lines = TextLines(files.ReadFile(journal));
    if (lines.size() < 2 || lines[0] != kJournalFirstLine || (lines[1] != kStatePlanned && lines[1] != kStateCommitted))
        throw EJournalError(journal + ": not a journal of this installer");
    const bool committed = lines[1] == kStateCommitted;
    std::vector<TStep> steps;
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::vector<std::string> fields = SplitFields(lines[i]);
        if (fields.size() != 4 || fields[0].size() != 1 || std::string("RDMPQ").find(fields[0][0]) == std::string::npos)
            throw EJournalError(journal + ": line " + std::to_string(i + 1) + " does not read");
        TStep step {fields[0][0], fields[1], fields[2], fields[3]};
        const bool above = step.Kind == 'M' && !step.Destination.empty() && step.Destination[0] == kAboveTarget;
        if (above) {
            const std::string levels = step.Destination.substr(1);
            if (levels.empty() || levels.size() > 2 || levels.find_first_not_of("0123456789") != std::string::npos)
                throw EJournalError(journal + ": line " + std::to_string(i + 1) + " names no directory above");
        } else {
            CheckRelative(journal, step.Destination);
        }
        if (step.Kind == 'R' || step.Kind == 'P') CheckRelative(journal, step.Staged);
        if (!step.Backup.empty() || step.Kind == 'D') CheckRelative(journal, step.Backup);
        steps.push_back(std::move(step));
    }
    const auto path = [&](const TStep& step, int field) {
        return FullPath(target, journal, field == 0 ? step.Destination : field == 1 ? step.Staged : step.Backup);
    };
    if (committed) {
        FinishSteps(steps, path, files);
        files.Remove(journal);
        return TRecovery::Finished;
    }
    TProblems problems;
    RollBack(steps, path, files, journal, problems);
    if (!problems.Text().empty())
        throw ETransactionFailed("rolling back the install that stopped in " + target + " failed: " + problems.Text());
    return TRecovery::RolledBack;
}

}  // namespace zki
