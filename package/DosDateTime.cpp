/*
 * Converts between Unix seconds and the packed DOS date and time: the date in the high 16 bits
 * (year since 1980 in 7 bits, month in 4, day in 5), the time in the low 16 (hour in 5, minute in
 * 6, seconds halved in 5). Split unpacks the fields that UnixFromDosDateTime and FormatDosDateTime
 * use; DosDateTimeFromUnix packs them.
 */
#include "package/DosDateTime.h"

#include <chrono>
#include <cstdio>

namespace zki {

namespace {

constexpr int kDosFirstYear = 1980;
// Seven year bits give 1980 to 2107.
constexpr int kDosLastYear = kDosFirstYear + 127;

struct TFields {
    int year, month, day, hour, minute, second;
};

TFields Split(uint32_t v)
{
    const uint32_t time = v & 0xFFFFu;
    const uint32_t date = v >> 16;
    return {static_cast<int>(date >> 9) + kDosFirstYear, static_cast<int>((date >> 5) & 0xF),
            static_cast<int>(date & 0x1F), static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 0x3F),
            static_cast<int>(time & 0x1F) * 2};
}

} // namespace

uint32_t DosDateTimeFromUnix(int64_t unixSeconds)
{
    using namespace std::chrono;
    const sys_days firstDay = year_month_day {year {kDosFirstYear}, January, day {1}};
    const sys_days lastDay = year_month_day {year {kDosLastYear}, December, day {31}};
    const int64_t first = duration_cast<seconds>(firstDay.time_since_epoch()).count();
    // Adding 86399 moves the limit to the last second of that day, 23:59:59.
    const int64_t last = duration_cast<seconds>(lastDay.time_since_epoch()).count() + 86399;
    // Times outside the range are clamped to its ends rather than overflowing the 7 year bits.
    if (unixSeconds < first) unixSeconds = first;
    if (unixSeconds > last) unixSeconds = last;
    const sys_seconds when {seconds {unixSeconds}};
    const sys_days dayPart = floor<days>(when);
    const year_month_day ymd {dayPart};
    const hh_mm_ss hms {when - dayPart};
    const uint32_t date = (static_cast<uint32_t>(static_cast<int>(ymd.year()) - kDosFirstYear) << 9) |
                          (static_cast<uint32_t>(ymd.month()) << 5) | static_cast<uint32_t>(ymd.day());
    // Seconds are halved and rounded down: 13:45:59 stores 29, which reads back as 58.
    const uint32_t time = (static_cast<uint32_t>(hms.hours().count()) << 11) |
                          (static_cast<uint32_t>(hms.minutes().count()) << 5) |
                          (static_cast<uint32_t>(hms.seconds().count()) / 2);
    return (date << 16) | time;
}

std::optional<int64_t> UnixFromDosDateTime(uint32_t dosDateTime)
{
    using namespace std::chrono;
    const TFields f = Split(dosDateTime);
    const year_month_day ymd {year {f.year}, month {static_cast<unsigned>(f.month)}, day {static_cast<unsigned>(f.day)}};
    // Rejects what the bits allow but no calendar has, e.g. month 0, day 31 in February, hour 24,
    // or a seconds field of 30 read as 60.
    if (!ymd.ok() || f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
    const int64_t daySeconds = duration_cast<seconds>(sys_days {ymd}.time_since_epoch()).count();
    return daySeconds + f.hour * 3600 + f.minute * 60 + f.second;
}

std::string FormatDosDateTime(uint32_t dosDateTime)
{
    char text[32];
    if (UnixFromDosDateTime(dosDateTime)) {
        const TFields f = Split(dosDateTime);
        std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                      f.second);
    } else {
        // A value that is no real date is shown in hex, padded with spaces to the 19 characters of
        // a formatted date so that columns stay aligned.
        std::snprintf(text, sizeof(text), "0x%08X         ", static_cast<unsigned>(dosDateTime));
    }
    return text;
}

} // namespace zki
