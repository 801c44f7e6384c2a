// The Restart Manager session of the installer's calls on Win32
// (TInstallerCalls::StartRestartSession; the contract is TRestartSession's).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/InstallerCalls.h"

namespace zki {

// A session of the system's Restart Manager over files (absolute paths);
// nullptr when the system has none or it cannot be started.
std::unique_ptr<TRestartSession> StartRestartManagerSession(const std::vector<std::string>& files);

}  // namespace zki
