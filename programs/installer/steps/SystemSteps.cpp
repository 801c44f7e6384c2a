/*
 * Builds, from a manifest and the earlier install's record, this install's registry and
 * environment steps. It also builds the record the install will leave and the part of the earlier
 * record it no longer names. The constructor resolves every chosen registry, file type, protocol
 * and environment item, probing the system before any step runs. Do then runs the steps through
 * the runner and Undo rolls back the done ones. After success, Finish logs what was made, removes
 * the dropped items and announces the changes. ReadSystemRecord and RemoveSystemRecord serve an
 * uninstall from the record file alone.
 */
#include "programs/installer/steps/SystemSteps.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "programs/installer/InstallFiles.h"
#include "programs/installer/steps/Associations.h"
#include "programs/installer/steps/EnvironmentStep.h"
#include "programs/installer/steps/RegistryStep.h"

namespace zki {

namespace {

const char* ModeShown(TEnvironmentMode mode)
{
    switch (mode) {
    case TEnvironmentMode::Append: return "appended to";
    case TEnvironmentMode::Prepend: return "put first in";
    default: return "set as";
    }
}

// The same variable means the same hive and the same name with the letters A-Z folded; mode and
// value are ignored.
bool SameVariable(const TRecordedEnvironment& a, const TRecordedEnvironment& b)
{
    return a.Hive == b.Hive && SameRegistryName(a.Name, b.Name);
}

// The same item also needs the same mode and exactly the same value, compared with case.
bool SameItem(const TRecordedEnvironment& a, const TRecordedEnvironment& b)
{
    return SameVariable(a, b) && a.Mode == b.Mode && a.Value == b.Value;
}

template <typename T, typename Same>
bool Holds(const std::vector<T>& list, const T& item, Same same)
{
    return std::any_of(list.begin(), list.end(), [&](const T& each) { return same(each, item); });
}

// What removing record does, item by item; the kinds that changed.
struct TRemoval {
    bool Shell = false;
    bool Environment = false;
    int Failures = 0;
};

// Values go first, so that keys they leave empty can go after them. A failure is logged and
// counted and does not stop the rest; why is added to each removal line.
TRemoval RemoveRecorded(TInstallerCalls& calls, const TSystemRecord& record, TInstallLog& log, const char* why)
{
    TRemoval removal;
    for (const TRecordedValue& value : record.Values) {
        try {
            if (RemoveRecordedValue(calls, value)) {
                log.Line("removed the registry value " + ValueText(value) + why);
                // Shell is set only when a shell value actually went, not when it was missing or
                // held something else.
                removal.Shell = removal.Shell || value.Shell;
            }
        } catch (const std::exception& error) {
            log.Line("could not remove the registry value " + ValueText(value) + ": " + error.what());
            ++removal.Failures;
        }
    }
    // RemoveEmptyKeys is not inside a try, so an exception from it leaves this function.
    for (const TRecordedKey& key : RemoveEmptyKeys(calls, record.Keys))
        log.Line("removed the registry key " + KeyText(key) + ", which the install had made");
    for (const TRecordedEnvironment& item : record.Environment) {
        try {
            if (RemoveRecordedEnvironment(calls, item)) {
                log.Line("took " + item.Value + " out of the environment variable " + item.Name + why);
                removal.Environment = true;
            }
        } catch (const std::exception& error) {
            log.Line("could not change the environment variable " + item.Name + ": " + error.what());
            ++removal.Failures;
        }
    }
    return removal;
}

}  // namespace

TSystemSteps::TSystemSteps(TInstallerCalls& calls, const TManifest& manifest, const TPlaceholders& placeholders,
                           const TSystemRecord& earlier)
        : calls_(&calls)
{
    const TPrivileges privileges = manifest.Privileges;
    std::vector<TRegistryWrite> writes;
    for (const TRegistrySpec& spec : manifest.Registry) {
        if (IsChosen(manifest, spec.When)) writes.push_back(RegistryWriteOf(spec, privileges, placeholders));
    }
    for (const TAssociationSpec& spec : manifest.Associations) {
        if (!IsChosen(manifest, spec.When)) continue;
        for (TRegistryWrite& write : AssociationWrites(calls, spec, privileges, placeholders))
            writes.push_back(std::move(write));
    }
    for (const TProtocolSpec& spec : manifest.Protocols) {
        if (!IsChosen(manifest, spec.When)) continue;
        for (TRegistryWrite& write : ProtocolWrites(spec, privileges, placeholders)) writes.push_back(std::move(write));
    }

    for (const TRegistryWrite& write : writes) {
        const TRecordedValue& where = write.Where;
        // Every write counts toward shell_, a kept one too, but only writes that are not kept go
        // into the record, each once by SameValue.
        shell_ = shell_ || where.Shell;
        if (!write.Keep && !Holds(record_.Values, where, SameValue)) record_.Values.push_back(where);
        // The keys of its path that are the install's: missing now, or made
        // by the earlier install.
        const std::vector<std::string> missing = MissingKeys(calls, where.Hive, where.View, where.Key);
        // Visits each prefix of the key and ends with the key itself: "Software\A\B" gives
        // "Software", "Software\A" and "Software\A\B", the last taken whole by substr with npos.
        for (size_t end = where.Key.find('\\');; end = where.Key.find('\\', end + 1)) {
            const TRecordedKey key {where.Hive, where.View, where.Key.substr(0, end)};
            // MissingKeys ran before any step, so two writes under one new key both see it
            // missing; Holds keeps it recorded once.
            const bool made = std::any_of(missing.begin(), missing.end(),
                                          [&](const std::string& m) { return SameRegistryName(m, key.Key); }) ||
                              Holds(earlier.Keys, key, SameKey);
            if (made && !Holds(record_.Keys, key, SameKey)) record_.Keys.push_back(key);
            if (end == std::string::npos) break;
        }
        made_.push_back("wrote the registry value " + ValueText(where));
        // The step gets its own copy of write, and writes stays whole for the dropped check below.
        steps_.push_back(std::make_unique<TRegistryStep>(calls, write));
    }

    for (const TEnvironmentSpec& spec : manifest.Environment) {
        if (!IsChosen(manifest, spec.When)) continue;
        // EnvironmentWriteOf works out Created from the system as it is now; the loop below
        // carries over an earlier install's Created.
        TRecordedEnvironment item = EnvironmentWriteOf(calls, spec, privileges, placeholders);
        // A variable an earlier install made stays the install's.
        for (const TRecordedEnvironment& before : earlier.Environment)
            item.Created = item.Created || (SameVariable(before, item) && before.Created);
        environment_ = true;
        made_.push_back(item.Value + " " + ModeShown(item.Mode) + " the environment variable " + item.Name);
        steps_.push_back(std::make_unique<TEnvironmentStep>(calls, item));
        // What was there before the install is not its own (an earlier
        // install's item is).
        const bool ours = !EnvironmentHolds(calls, item) || Holds(earlier.Environment, item, SameItem);
        // ours was decided at construction, before the step runs, so EnvironmentHolds saw the
        // system as the install found it; an item is recorded once by SameItem.
        if (ours && !Holds(record_.Environment, item, SameItem)) record_.Environment.push_back(item);
    }

    // What the earlier install made that this one does not: a value this
    // one writes (kept on uninstall or not) is not dropped.
    for (const TRecordedValue& value : earlier.Values) {
        // Only a value written now saves an earlier one, kept values included, so a value this
        // version keeps on uninstall is not removed by the upgrade.
        const bool written = std::any_of(writes.begin(), writes.end(),
                                         [&](const TRegistryWrite& write) { return SameValue(write.Where, value); });
        if (!written) dropped_.Values.push_back(value);
    }
    for (const TRecordedKey& key : earlier.Keys) {
        // Earlier keys missing from the new record are dropped, and RemoveEmptyKeys deletes them
        // only when they are empty.
        if (!Holds(record_.Keys, key, SameKey)) dropped_.Keys.push_back(key);
    }
    for (const TRecordedEnvironment& item : earlier.Environment) {
        // Items are matched by SameItem, so an earlier entry whose value has changed is dropped
        // and taken out.
        if (!Holds(record_.Environment, item, SameItem)) dropped_.Environment.push_back(item);
    }
}

// A rollback leaves the registry as it was: there is nothing to announce.
void TSystemSteps::Do() { runner_->Run(steps_); }

// The runner undoes the done steps latest first and swallows their failures.
void TSystemSteps::Undo() noexcept { runner_->Undo(); }

void TSystemSteps::Finish(TInstallLog& log)
{
    // The made lines are logged only here, after success, so a rolled-back install logs none of
    // them.
    for (const std::string& line : made_) log.Line(line);
    const TRemoval removal = RemoveRecorded(*calls_, dropped_, log, " (not part of this version)");
    // One announcement of each kind covers both this install's writes and the removals.
    Announce(shell_ || removal.Shell, environment_ || removal.Environment);
}

void TSystemSteps::Announce(bool shell, bool environment) const
{
    if (shell) calls_->AnnounceAssociationsChange();
    if (environment) calls_->AnnounceEnvironmentChange();
}

TSystemRecord ReadSystemRecord(const TInstallRecord& record)
{
    // With no record file there is an empty record, so nothing is removed, rather than an error.
    if (PathKindOf(record.Registry()) != TPathKind::File) return {};
    return ParseSystemRecord(ReadTextFile(record.Registry()), record.Registry());
}

int RemoveSystemRecord(TInstallerCalls& calls, const TSystemRecord& record, TInstallLog& log)
{
    const TRemoval removal = RemoveRecorded(calls, record, log, "");
    if (removal.Shell) calls.AnnounceAssociationsChange();
    if (removal.Environment) calls.AnnounceEnvironmentChange();
    // Failures are returned, not raised, since every item has already been tried.
    return removal.Failures;
}

}  // namespace zki
