/*
 * Converts between Unix seconds and packed DOS date-time values, and formats the packed values as
 * text. Split unpacks the six fields for both UnixFromDosDateTime and FormatDosDateTime.
 * FormatDosDateTime prints the fields only when UnixFromDosDateTime accepts them, and hex
 * otherwise.
 */
#include "instcompress/DosDateTime.h"

#include <chrono>

namespace zki {

namespace {

constexpr int kDosFirstYear = 1980;
// 127 is the largest offset the 7-bit year field holds.
constexpr int kDosLastYear = kDosFirstYear + 127;

struct TFields {
    int year, month, day, hour, minute, second;
};

TFields Split(uint32_t v)
{
    const uint32_t time = v & 0xFFFFu;
    const uint32_t date = v >> 16;
    // The seconds field holds half the seconds, so a stored 29 gives 58.
    return {static_cast<int>(date >> 9) + kDosFirstYear,
            static_cast<int>((date >> 5) & 0xF),
            static_cast<int>(date & 0x1F),
            static_cast<int>(time >> 11),
            static_cast<int>((time >> 5) & 0x3F),
            static_cast<int>(time & 0x1F) * 2};
}

// value in decimal, at least width digits (zeros in front).
void AppendDecimal(std::string& out, int value, int width)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
        value /= 10;
    } while (value > 0);
    // Zeros pad only up to width and a longer value is kept whole. A minute of 5 at width 2
    // becomes 05.
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<size_t>(width) - digits.size(), '0');
    out += digits;
}

}  // namespace

uint32_t DosDateTimeFromUnix(int64_t unixSeconds)
{
    using namespace std::chrono;
    const sys_days firstDay = year_month_day {year {kDosFirstYear}, January, day {1}};
    const sys_days lastDay = year_month_day {year {kDosLastYear}, December, day {31}};
    const int64_t first = duration_cast<seconds>(firstDay.time_since_epoch()).count();
    const int64_t last = duration_cast<seconds>(lastDay.time_since_epoch()).count() + 86399;
    // Times outside the range are clamped to its first and last second, so the 7-bit year never
    // overflows.
    if (unixSeconds < first) unixSeconds = first;
    if (unixSeconds > last) unixSeconds = last;
    const sys_seconds when {seconds {unixSeconds}};
    const sys_days dayPart = floor<days>(when);
    const year_month_day ymd {dayPart};
    // Subtracting the start of the day leaves the time of day. It is never negative, because floor
    // rounds toward the earlier day.
    const hh_mm_ss hms {when - dayPart};
    const uint32_t date = (static_cast<uint32_t>(static_cast<int>(ymd.year()) - kDosFirstYear) << 9) |
                          (static_cast<uint32_t>(ymd.month()) << 5) | static_cast<uint32_t>(ymd.day());
    const uint32_t time = (static_cast<uint32_t>(hms.hours().count()) << 11) |
                          (static_cast<uint32_t>(hms.minutes().count()) << 5) |
                          (static_cast<uint32_t>(hms.seconds().count()) / 2);
    return (date << 16) | time;
}

std::optional<int64_t> UnixFromDosDateTime(uint32_t dosDateTime)
{
    using namespace std::chrono;
    const TFields f = Split(dosDateTime);
    const year_month_day ymd {year {f.year}, month {static_cast<unsigned>(f.month)},
                              day {static_cast<unsigned>(f.day)}};
    // ok() rejects month 0 or 13 to 15, and day 0 or a day past the month's end. The hour, minute
    // and seconds fields can reach 31, 63 and 62, so they are tested separately.
    if (!ymd.ok() || f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
    const int64_t daySeconds = duration_cast<seconds>(sys_days {ymd}.time_since_epoch()).count();
    return daySeconds + f.hour * 3600 + f.minute * 60 + f.second;
}

std::string FormatDosDateTime(uint32_t dosDateTime)
{
    // Formatted by hand: the formatted printing of the C library would add
    // tens of KiB to the installer's image.
    std::string text;
    // A value that fails the test is printed as 0x and eight hex digits, then padded with spaces
    // to 19 characters, the width of the date form.
    if (UnixFromDosDateTime(dosDateTime)) {
        const TFields f = Split(dosDateTime);
        const int fields[] = {f.year, f.month, f.day, f.hour, f.minute, f.second};
        const char* const separators[] = {"", "-", "-", " ", ":", ":"};
        for (int i = 0; i < 6; ++i) {
            text += separators[i];
            AppendDecimal(text, fields[i], i == 0 ? 4 : 2);
        }
    } else {
        text = "0x";
        for (int shift = 28; shift >= 0; shift -= 4) text += "0123456789ABCDEF"[(dosDateTime >> shift) & 0xF];
        text += "         ";
    }
    return text;
}

}  // namespace zki
