// Process-level services that the archive code needs from the system: the
// tick count, yielding the time slice, and the running program's path.
// Each back end (posix/, win32/) implements them; nothing else here touches
// the OS.
#pragma once

#include <cstdint>
#include <string>

// Milliseconds since an arbitrary start; wraps around like a 32-bit counter.
uint32_t TickCount();

// Gives up the rest of the current time slice (the equivalent of Sleep(0)).
void YieldTimeSlice();

// Full path of the running program file.
std::string ProgramFileName();
