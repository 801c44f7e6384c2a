// Files that running programs hold when an install would replace them, and
// the programs the install closes for them through the system's Restart
// Manager.
//
// Before the transaction moves a file, every file it touches is checked.
// Those in use are, by the user's word:
//   - closed: /CLOSEAPPS (also under /S), or the answer "close them and go
//     on" to the question that names the programs. The programs closed that
//     registered for it are started again once the install has ended
//     (committed or rolled back), unless /NORESTARTAPPS;
//   - left to the next start of Windows: /REBOOTOK (admin packages);
//   - waited for: Retry, until they are free; Cancel (or a silent install)
//     changes nothing.
// Where the system names no program (no Restart Manager, or one that knows
// none of them) or closing them fails, the question offers Retry and Cancel
// only, as it did before, and a log line says why.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "package/InstallTransaction.h"
#include "package/Manifest.h"
#include "platform/InstallerCalls.h"
#include "programs/installer/InstallLog.h"
#include "programs/installer/InstallUi.h"
#include "programs/installer/InstallerArguments.h"
#include "programs/installer/InstallerStrings.h"

namespace zki {

// Whether another program holds the file at path so that it cannot be
// replaced now, reason (when given) the system's words: IsFileInUse
// (platform/FileSystem.h), or a test's stand-in.
using TFileInUse = std::function<bool(const std::string& path, std::string* reason)>;

// The programs one install closed, started again when it has ended.
class TProgramCloser {
public:
    // restartClosed: false for /NORESTARTAPPS.
    TProgramCloser(TInstallerCalls& calls, TInstallLog& log, bool restartClosed);
    TProgramCloser(const TProgramCloser&) = delete;
    TProgramCloser& operator=(const TProgramCloser&) = delete;
    // Starts again what Close closed, when RestartClosed has not: the
    // programs run again after an install that failed later.
    ~TProgramCloser();

    // The programs that hold files now, by a Restart Manager session over
    // them that Close then uses; none where the system names none.
    std::vector<TRunningProgram> Holders(const std::vector<std::string>& files);

    // Closes the programs that the last Holders found. False, with a log
    // line saying why, when there is no session or some did not close.
    bool Close();

    // Starts again the programs closed that registered for it (unless the
    // install was told not to), once; logs what it did.
    void RestartClosed();

private:
    TInstallerCalls& calls_;
    TInstallLog& log_;
    bool restartClosed_;
    std::unique_ptr<TRestartSession> session_;                // of the last Holders
    std::vector<TRunningProgram> holders_;                    // what it found
    std::vector<std::unique_ptr<TRestartSession>> closedBy_;  // sessions that closed programs
    bool closedAny_ = false;                                  // some Close succeeded
};

// Makes every file the transaction touches free of other programs, as the
// file's comment says; raises EInstallCancelled
// when the user cancelled, EInstallError (strings.FilesInUseSilent) when
// a silent install finds files in use it may not close.
void SettleFilesInUse(TInstallTransaction& transaction, const TInstallerArguments& arguments, const TManifest& manifest,
                      const TFileInUse& inUse, TProgramCloser& closer, TInstallUi& ui, TInstallLog& log,
                      const TInstallerStrings& strings);

}  // namespace zki
