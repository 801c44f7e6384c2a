// The fake system and the fake user of the installer's tests, and the
// fixture that builds a package with zki and runs VXInstall on it.
//
// TFakeInstallerCalls records what the installer asks of the system and
// answers as the test scripts it: registry writes kept in a map, folders
// made for real in the scratch tree, shortcuts as small text files.
// TFakeUi is a user who answers scripted questions and presses Cancel
// after a given number of progress reports; what it saw goes to a
// TUiRecord. InstallerRun is the GoogleTest fixture shared by the suites
// that run whole installs.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "programs/installer/Installer.h"
#include "support/ScratchDirectory.h"

namespace zki {

// Records what the installer asks of the system; scripted answers.
class TFakeInstallerCalls : public TInstallerCalls {
public:
    bool Elevated = true;
    TProcessRun ElevatedRun {true, {}, 0};
    bool StartSucceeds = true;

    std::vector<std::pair<std::string, std::string>> ElevatedStarts;  // program, parameters
    std::vector<std::pair<std::string, std::string>> DetachedStarts;
    struct TWrite {
        TRegistryHive Hive;
        std::string Key;
        std::vector<TRegistryValue> Values;
    };
    std::vector<TWrite> Writes;
    std::vector<std::pair<TRegistryHive, std::string>> Deletes;
    std::string FailingRegistryKey;  // a key whose writing fails (access denied)

    bool IsElevated() override { return Elevated; }
    TProcessRun RunElevated(const std::string& program, const std::string& parameters) override
    {
        ElevatedStarts.emplace_back(program, parameters);
        LocksAtElevatedStart.push_back(HeldLocks);
        return ElevatedRun;
    }
    bool StartDetached(const std::string& program, const std::string& parameters) override
    {
        DetachedStarts.emplace_back(program, parameters);
        return StartSucceeds;
    }
    uint32_t ProcessId() override { return 4242; }
    void WaitForProcessEnd(uint32_t, uint32_t) override {}
    void WriteRegistryValues(TRegistryHive hive, const std::string& key,
                             const std::vector<TRegistryValue>& values) override
    {
        if (!FailingRegistryKey.empty() && key == FailingRegistryKey)
            throw ERegistryError("Cannot write under the registry key " + key + ": access denied");
        Writes.push_back({hive, key, values});
        for (const TRegistryValue& value : values) {
            if (value.IsNumber) {
                Numbers[{hive, key}][value.Name] = value.Number;
            } else {
                Registry[{hive, key}][value.Name] = value.Text;
            }
        }
    }
    std::optional<std::string> ReadRegistryText(TRegistryHive hive, const std::string& key,
                                                const std::string& name) override
    {
        const auto values = Registry.find({hive, key});
        if (values == Registry.end() || !values->second.count(name)) return std::nullopt;
        return values->second.at(name);
    }
    bool DeleteRegistryKey(TRegistryHive hive, const std::string& key) override
    {
        Deletes.emplace_back(hive, key);
        Numbers.erase({hive, key});
        return Registry.erase({hive, key}) > 0;
    }
    // What the writes left: the texts under each key, as a registry keeps
    // them, and apart from them the numbers (REG_DWORD).
    std::map<std::pair<TRegistryHive, std::string>, std::map<std::string, std::string>> Registry;
    std::map<std::pair<TRegistryHive, std::string>, std::map<std::string, uint32_t>> Numbers;
    bool RemoveAtRestart(const std::string&) override { return true; }
    // Folders: made for real, with the access asked for recorded; those the
    // test names as writable by others answer so.
    std::vector<std::pair<std::string, TFolderAccess>> NewFolders;
    std::vector<std::string> Protected;
    std::set<std::string> WritableByOthers;
    bool CreateNewFolder(const std::string& path, TFolderAccess access, std::string& reason) override;
    void ProtectFolder(const std::string& path) override
    {
        Protected.push_back(path);
        WritableByOthers.erase(path);
    }
    bool IsWritableByOthers(const std::string& path) override { return WritableByOthers.count(path) > 0; }
    bool DeleteRegistryValue(TRegistryHive hive, const std::string& key, const std::string& name) override
    {
        if (const auto numbers = Numbers.find({hive, key}); numbers != Numbers.end() && numbers->second.erase(name))
            return true;
        const auto values = Registry.find({hive, key});
        if (values == Registry.end() || values->second.erase(name) == 0) return false;
        if (values->second.empty()) Registry.erase(values);  // no texts left: as if none had been written
        return true;
    }
    int EnvironmentAnnouncements = 0;
    void AnnounceEnvironmentChange() override { ++EnvironmentAnnouncements; }
    // The shell folders: directories of the scratch tree the test names.
    std::string ProgramsFolder, DesktopFolder;
    std::vector<bool> ShellFolderAllUsers;  // what each lookup asked
    std::string ShellFolderPath(TShellFolder folder, bool allUsers) override
    {
        ShellFolderAllUsers.push_back(allUsers);
        return folder == TShellFolder::Programs ? ProgramsFolder : DesktopFolder;
    }
    // A shortcut is a small text file naming its target and arguments.
    std::vector<TShortcut> Shortcuts;
    std::string FailingShortcut;  // a link file name whose making fails
    void CreateShortcut(const TShortcut& shortcut) override;
    std::vector<std::string> UserStarts;  // program, as started with the user's rights
    bool StartAsUser(const std::string& program, const std::string&, const std::string&) override
    {
        UserStarts.push_back(program);
        return StartSucceeds;
    }
    std::string Language;
    std::string UserLanguage() override { return Language; }

    // Typed registry values, by hive, view and key (as written; keys compare
    // as given), and the keys made. A view is its own registry here, as the
    // two views are on 64-bit Windows. FailingValueKey: a key under which
    // setting any value fails (access denied).
    using TKeyOf = std::tuple<TRegistryHive, TRegistryView, std::string>;
    std::map<TKeyOf, std::map<std::string, TRegistryData>> Values;
    std::set<TKeyOf> Keys;
    std::string FailingValueKey;
    std::optional<TRegistryData> ReadRegistryValue(TRegistryHive hive, TRegistryView view, const std::string& key,
                                                   const std::string& name) override;
    void SetRegistryValue(TRegistryHive hive, TRegistryView view, const std::string& key, const std::string& name,
                          const TRegistryData& data) override;
    bool RegistryKeyExists(TRegistryHive hive, TRegistryView view, const std::string& key) override
    {
        return Keys.count({hive, view, key}) > 0;
    }
    bool DeleteRegistryValueIn(TRegistryHive hive, TRegistryView view, const std::string& key,
                               const std::string& name) override
    {
        const auto values = Values.find({hive, view, key});
        if (values == Values.end() || values->second.erase(name) == 0) return false;
        if (values->second.empty()) Values.erase(values);  // the key stays (Keys); it holds no values
        return true;
    }
    bool DeleteEmptyRegistryKey(TRegistryHive hive, TRegistryView view, const std::string& key) override;
    int AssociationAnnouncements = 0;
    void AnnounceAssociationsChange() override { ++AssociationAnnouncements; }

    // Programs run and waited for: what was run, and the exit codes the
    // test scripts by program file name (0 when not named).
    struct TRun {
        std::string Program;
        std::string Parameters;
        std::string Directory;
        bool Hidden = false;
    };
    std::vector<TRun> Runs;
    std::map<std::string, uint32_t> ExitCodes;  // by file name
    std::set<std::string> Unstartable;          // file names that cannot be started
    TProcessRun RunAndWait(const std::string& program, const std::string& parameters, const std::string& directory,
                           bool hidden) override;

    std::optional<TWindowsVersion> Windows = TWindowsVersion {10, 0, 19045};
    std::optional<TWindowsVersion> WindowsVersion() override { return Windows; }
    std::string Today = "20260131";  // what the clock says
    std::string LocalDate() override { return Today; }

    // The Restart Manager: the programs that hold files, by path; whether
    // closing them works; what was closed and started again.
    std::map<std::string, std::vector<TRunningProgram>> Holders;
    // Files held by programs the Restart Manager does not name (InstallerRun
    // takes a file as in use while either holds it).
    std::set<std::string> HeldUnnamed;
    bool CloseSucceeds = true;
    std::vector<uint32_t> Closed;
    std::vector<uint32_t> Restarted;
    int RestartSessions = 0;
    std::unique_ptr<TRestartSession> StartRestartSession(const std::vector<std::string>& files) override;

    // The install locks: the names held now (another run's, when a test
    // puts one there first), every name taken, and those held when each
    // elevated start began.
    std::set<std::string> HeldLocks;
    std::vector<std::string> LocksTaken;
    std::vector<std::set<std::string>> LocksAtElevatedStart;
    std::unique_ptr<TInstallLock> TakeInstallLock(const std::string& id) override;

    const TRegistryValue* Value(const std::string& name) const
    {
        if (Writes.empty()) return nullptr;
        for (const TRegistryValue& v : Writes.back().Values) {
            if (v.Name == name) return &v;
        }
        return nullptr;
    }
};

// What the fake user saw; it outlives the run's user interface.
struct TUiRecord {
    std::string Began;
    std::vector<std::string> Asked;  // the questions, in order
    std::vector<bool> Answers;       // the user's answers, in order; then No (Cancel)
    // The answers to three-way questions (files held by programs the
    // installer can close), in order; then Cancel. Each such question is
    // in Asked too, and its kind in Kinds.
    std::vector<TAnswer> ThreeWayAnswers;
    std::vector<TQuestion> Kinds;  // of each question asked through Answer
    int Reports = 0;
    std::vector<std::string> Lines;  // the progress lines shown, each once in a row
    bool Finished = false;
    bool Succeeded = false;
    std::string Message;
    // The pages: what they were asked to show, and the user's doing there.
    std::optional<TPagesRequest> Pages;
    std::optional<std::string> ChosenFolder;  // typed in place of the proposed one
    // The boxes the user leaves checked and the scope the user picks, in
    // place of the proposed ones.
    std::optional<std::vector<std::string>> ChosenComponents;
    std::optional<std::vector<std::string>> ChosenTasks;
    std::optional<TInstallScope> ChosenScope;
    bool CancelPages = false;
    TFinishOffer Offer;  // what the last page offered
    bool LeaveRunChecked = false;
    const TInstallerStrings* Strings = nullptr;  // the texts the run used
};

// A user who presses Cancel once the install has shown a given number of
// progress reports.
class TFakeUi : public TInstallUi {
public:
    TFakeUi(TUiRecord& record, int cancelAfter, bool silent)
            : record_(record), cancelAfter_(cancelAfter), silent_(silent)
    {
    }
    void Begin(const std::string& name, const std::string& target, TUiAction action) override
    {
        const char* verb = action == TUiAction::Install   ? "install "
                           : action == TUiAction::Extract ? "extract "
                                                          : "uninstall ";
        record_.Began = verb + name + " -> " + target;
    }
    // Silent, nobody answers: as the real silent interface does. Else the
    // scripted answers.
    bool Ask(const std::string& text, TQuestion question) override
    {
        record_.Asked.push_back(text);
        if (silent_) return question == TQuestion::YesNo;
        return record_.Asked.size() <= record_.Answers.size() && record_.Answers[record_.Asked.size() - 1];
    }
    // Two-way questions go to Ask (and its scripted answers), three-way
    // ones take the next of ThreeWayAnswers.
    TAnswer Answer(const std::string& text, TQuestion question) override
    {
        record_.Kinds.push_back(question);
        if (question != TQuestion::CloseRetryCancel) return TInstallUi::Answer(text, question);
        record_.Asked.push_back(text);
        const size_t asked = record_.Kinds.size() - 1;
        size_t threeWay = 0;
        for (size_t i = 0; i < asked; ++i) threeWay += record_.Kinds[i] == TQuestion::CloseRetryCancel;
        if (silent_ || threeWay >= record_.ThreeWayAnswers.size()) return TAnswer::Cancel;
        return record_.ThreeWayAnswers[threeWay];
    }
    void Progress(int64_t, int64_t, const std::string& file) override
    {
        ++record_.Reports;
        if (!file.empty() && (record_.Lines.empty() || record_.Lines.back() != file)) record_.Lines.push_back(file);
    }
    bool CancelRequested() override { return cancelAfter_ >= 0 && record_.Reports >= cancelAfter_; }
    std::optional<TPagesChoice> ChoosePages(const TPagesRequest& request) override
    {
        record_.Pages = request;
        TPagesChoice choice = ProposedChoice(request);
        if (silent_) return choice;
        if (record_.CancelPages) return std::nullopt;
        if (record_.ChosenFolder) choice.Folder = *record_.ChosenFolder;
        if (record_.ChosenComponents) choice.Components = *record_.ChosenComponents;
        if (record_.ChosenTasks) choice.Tasks = *record_.ChosenTasks;
        if (record_.ChosenScope && request.Scope) {
            // As in the window: the folder proposed follows the scope picked.
            choice.Scope = record_.ChosenScope;
            if (!record_.ChosenFolder)
                choice.Folder =
                    *choice.Scope == TInstallScope::AllUsers ? request.AllUsersTarget : request.CurrentUserTarget;
        }
        return choice;
    }
    bool Finish(bool succeeded, const std::string& message, const TFinishOffer& offer) override
    {
        record_.Offer = offer;
        record_.Finished = true;
        record_.Succeeded = succeeded;
        record_.Message = message;
        return succeeded && !offer.RunLabel.empty() && record_.LeaveRunChecked;
    }

private:
    TUiRecord& record_;
    int cancelAfter_;
    bool silent_;
};

// A package made by zki around a stand-in launcher image, and the archive 1
// file the launcher would hand the installer.
class InstallerRun : public ::testing::Test, public TScratchDirectory {
public:
    InstallerRun() : TScratchDirectory("zki-installer-") {}
    // The stand-in launcher, an installer program and a small payload.
    void SetUp() override;

    // A file of the install's record for target, both relative to the
    // scratch folder: in the machine's store, or else the user's.
    std::string RecordFile(const std::string& target, const std::string& name) const;
    std::string ReadRecord(const std::string& target, const std::string& name) const;

    // "pkg" made by zki for target from the folder payload, with more
    // options; then archive 1 copied out as the launcher would.
    void MakePackage(const std::string& target, const std::vector<std::string>& options = {},
                     const std::string& payload = "payload");
    // What the launcher does: archive 1 into its own file.
    void CopyArchive1();
    // The environment of one run: the fake system, the fake user, errors
    // collected; the installer program is the scratch file "installer".
    TInstallerEnvironment Environment(std::string& errors);
    // One run of the installer with args; returns its exit code.
    int Run(const std::vector<std::string>& args, std::string& errors);
    // An install of "pkg" from "ZKI1.tmp", with extra switches.
    int Install(std::string& errors, const std::vector<std::string>& extra = {});

    TFakeInstallerCalls calls_;
    bool registerForUninstall_ = false;
    int cancelAfter_ = -1;
    std::optional<int64_t> freeSpace_;  // the bytes every drive has free; nothing: the real drive's
    std::vector<bool> answers_;         // what the user answers, in order
    std::vector<TAnswer> threeWayAnswers_;
    std::optional<std::string> chosenFolder_;
    // The boxes and the scope the next window run's user picks (TUiRecord's).
    std::optional<std::vector<std::string>> chosenComponents_;
    std::optional<std::vector<std::string>> chosenTasks_;
    std::optional<TInstallScope> chosenScope_;
    bool cancelPages_ = false;
    bool leaveRunChecked_ = false;
    TUiRecord ui_;
    bool silentUi_ = false;
    std::optional<TUiMode> uiMode_;  // the mode of the last interface made
    std::string err_;
    std::string console_;  // what the run wrote to the console it was started from
};

}  // namespace zki
