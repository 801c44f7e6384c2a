// MS-DOS date and time, as entry headers carry them: the time in the low 16
// bits (hour 5 bits, minute 6, seconds/2 5), the date in the high 16 bits
// (year-1980 7 bits, month 4, day 5). The tools read and write them as UTC
// so that an archive does not depend on the time zone of the machine that
// made it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zki {

// Seconds since 1970-01-01 00:00:00 UTC. Times before 1980 give 1980-01-01
// 00:00:00, times after 2107 give the last representable second; odd
// seconds round down.
uint32_t DosDateTimeFromUnix(int64_t unixSeconds);

// The Unix time of a DOS date and time, or nothing when a field is out of
// range (month 0, day 0, hour 24 ...).
std::optional<int64_t> UnixFromDosDateTime(uint32_t dosDateTime);

// "YYYY-MM-DD HH:MM:SS", or the raw value in hex when it is not a date.
std::string FormatDosDateTime(uint32_t dosDateTime);

}  // namespace zki
