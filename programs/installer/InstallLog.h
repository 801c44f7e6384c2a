// What a run shows the user and writes to its log. Every text the package
// brings (entry names, paths, the manifest's fields) is shown as
// DisplayEntryName shows it, whichever way it is shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "package/ArchiveOperations.h"
#include "programs/installer/Installer.h"

namespace zki {

// The failures of a staging, a line each.
std::string FailureText(const std::vector<TEntryFailure>& failures);

// Text for the user (stderr, the log, the window, an error box): every line
// as DisplayEntryName shows it, for messages quote entry names, paths and
// the manifest's fields, all taken from the package. The message's own line
// breaks stay.
std::string ShownText(const std::string& text);

// ui, handing the package's name, the target and the closing message on as
// ShownText shows them.
std::unique_ptr<TInstallUi> ShownUi(std::unique_ptr<TInstallUi> ui);

// The log of one run: what happened, a line each, written to the /LOG= file
// when the run ends (nothing without one).
class TInstallLog {
public:
    explicit TInstallLog(std::string file) : file_(std::move(file)) {}
    void Line(const std::string& text);
    void Finish(int exitCode);

private:
    std::string file_;
    std::string text_;
};

}  // namespace zki
