// The text of a Win32 error code, for messages that name what failed.
#pragma once

#include <windows.h>

#include <string>

namespace zki {

// The system's description of error, without its trailing period and line
// break; "system error N" when the system has none.
std::string SystemReason(DWORD error);

}  // namespace zki
