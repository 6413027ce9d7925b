// Dates and times as the runtime stores them: a day number counts days since 28
// December 1800 (4 = 1 January 1801 ... 109211 = 31 December 2099, 0 = no date),
// a time value counts hundredths of a second since midnight plus one (1 =
// 0:00:00.00 ... 8640000 = 23:59:59.99, 0 = no time). Both are plain 32-bit
// integers so that procedures can keep, compare and subtract them.
//
// The calendar is the Gregorian one over 1801-2099, where 1900 is the only century
// year that is not a leap year. The conversions are exact inverses over the valid
// range and never touch shared state.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace vdr {

inline constexpr std::int32_t kFirstDayNumber = 4;
inline constexpr std::int32_t kLastDayNumber = 109211;
inline constexpr std::int32_t kFirstTimeValue = 1;
inline constexpr std::int32_t kLastTimeValue = 8640000;

struct CalendarDate {
    int year = 0;   // full year
    int month = 0;  // 1-12
    int day = 0;    // 1-31
    bool operator==(const CalendarDate&) const = default;
};

struct TimeParts {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
    bool operator==(const TimeParts&) const = default;
};

bool IsLeapYear(int year);
// Days in `month` (1-12) of `year`; 0 for a month outside 1-12.
int MonthLength(int month, int year);

// The date check: a year below 100 means 1900 + year; full years up to 1800 and
// from 2100 on, and negative years, are invalid; then month 1-12 and day 1 to the
// month's length. On success `year` holds the full year.
bool CheckDate(int month, int day, int& year);

// The day number of a date, or -1 when the date check fails.
std::int32_t DateToDayNumber(int month, int day, int year);
// The date of a day number; false (and all zeros) for a day number outside 4-109211.
bool DayNumberToDate(std::int32_t day_number, CalendarDate& date);

// The time value of a time of day, or -1 when hours exceed 23 or minutes or
// seconds exceed 59 (or any part is negative). The hundredths are not checked.
std::int32_t TimeToValue(int hours, int minutes, int seconds, int hundredths);
// The parts of a time value; false (and all zeros) for a value outside 1-8640000.
bool TimeValueToParts(std::int32_t time_value, TimeParts& parts);

// Today's date from the DOS clock as a day number (0 if the clock's date lies
// outside the calendar), and the time of day as a time value.
std::int32_t TodayDayNumber();
std::int32_t ClockTimeValue();

// The short texts of error reports: "%2u/%02u/%02u" of month, day and the year's
// last two digits,
// and "%2d:%02d %s" of the hour on a 12-hour clock, the minutes and "AM"/"PM"
// (hours 0-11 stay as they are, so just after midnight the hour shows as 0).
std::string ReportDateText(const clock::DosDate& date);
std::string ReportTimeText(const clock::DosTime& time);
// The same for the DOS clock's date and time now.
std::string ReportDateText();
std::string ReportTimeText();

}  // namespace vdr
