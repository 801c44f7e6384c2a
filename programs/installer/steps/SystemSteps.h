// The install's steps besides files, as one unit of its transaction: the
// registry values, file types, protocols and environment variables of the
// package (those whose task and component the install chose), planned
// before anything changes, done after the files are in place, undone
// together when anything later fails, and what the earlier version made
// and this one does not removed at the end.
//
// The plan also gives the install's record of what it made (SystemRecord.h),
// which the transaction moves in with the other record files, so it is
// computed before the transaction applies: which keys are missing, whether
// a file type has another owner, which variables exist.
#pragma once

#include <memory>
#include <vector>

#include "package/Manifest.h"
#include "platform/InstallerCalls.h"
#include "programs/installer/InstallLog.h"
#include "programs/installer/InstallStore.h"
#include "programs/installer/Placeholders.h"
#include "programs/installer/steps/InstallStep.h"
#include "programs/installer/steps/SystemRecord.h"

namespace zki {

class TSystemSteps {
public:
    // What an install of manifest (Privileges Admin or User, its choice
    // made) into placeholders.App makes; earlier is the record of the
    // install it upgrades (empty for none). calls outlives this. Raises
    // EPlaceholderError, EInvalidManifest (a value that does not
    // read, a file outside the target), ERegistryError; nothing is changed then.
    TSystemSteps(TInstallerCalls& calls, const TManifest& manifest, const TPlaceholders& placeholders,
                 const TSystemRecord& earlier);
    TSystemSteps(const TSystemSteps&) = delete;
    TSystemSteps& operator=(const TSystemSteps&) = delete;
    TSystemSteps(TSystemSteps&&) = default;

    // The install's record once it is done: what this install and the
    // earlier ones made that is still the package's.
    const TSystemRecord& Record() const { return record_; }
    // What the earlier install made that this one does not.
    const TSystemRecord& Dropped() const { return dropped_; }

    // Does every step in order. On a failure, those done are undone (the
    // registry as it was) and the failure goes on.
    void Do();
    // Undoes the steps Do did, latest first (a later part of the install failed).
    void Undo() noexcept;
    // Once everything else has succeeded: removes what Dropped holds (a
    // failure there is logged, not raised: the install stands), writes the
    // log's lines, tells the shell and the programs once of what changed.
    void Finish(TInstallLog& log);

private:
    void Announce(bool shell, bool environment) const;

    TInstallerCalls* calls_;
    std::vector<std::unique_ptr<TInstallStep>> steps_;
    std::vector<std::string> made_;  // the log's lines for what the steps make
    TSystemRecord record_;
    TSystemRecord dropped_;
    bool shell_ = false;        // a file type or a protocol is written
    bool environment_ = false;  // an environment variable is changed
    std::unique_ptr<TStepRunner> runner_ = std::make_unique<TStepRunner>();
};

// What record's registry file holds; empty when there is none. Raises
// ESystemRecordError when it does not read.
TSystemRecord ReadSystemRecord(const TInstallRecord& record);

// The uninstall's part: removes what record holds (values by their rule,
// then the keys the install made when they are empty, deepest first, then
// the environment entries) and announces once what changed. A failure is
// logged and the rest goes on; returns how many items could not be removed.
int RemoveSystemRecord(TInstallerCalls& calls, const TSystemRecord& record, TInstallLog& log);

}  // namespace zki
