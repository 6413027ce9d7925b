// Day numbers, time values and the report texts (see date_time.h).
//
// A day number is split by four-year blocks of 1461 days counted from 1801; the
// blocks after 1900 are shifted by the one leap day that 1900 lacks, so the block
// arithmetic treats 1801-2099 as if every fourth year were a leap year.
#include "core/date_time.h"

#include <array>
#include <cstdio>

namespace vdr {

namespace {

constexpr std::array<int, 12> kMonthLength = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::array<int, 12> kDaysBefore = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
// Day number of 1 January 1901, the first day after the missing leap day.
constexpr std::int32_t kFirstDayOf1901 = 36528;

}  // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && year != 1900;
}

int MonthLength(int month, int year) {
    if (month < 1 || month > 12) return 0;
    if (month == 2 && IsLeapYear(year)) return 29;
    return kMonthLength[month - 1];
}

bool CheckDate(int month, int day, int& year) {
    // A negative year would otherwise land in the 1800s as 1900 + year.
    if (year < 0) return false;
    int full = year < 100 ? 1900 + year : year;
    if (full <= 1800 || full >= 2100) return false;
    if (month < 1 || month > 12) return false;
    if (day < 1 || day > MonthLength(month, full)) return false;
    year = full;
    return true;
}

std::int32_t DateToDayNumber(int month, int day, int year) {
    if (!CheckDate(month, day, year)) return -1;
    std::int32_t n = (year - 1801) * 1461 / 4 + kDaysBefore[month - 1] + day;
    n += year <= 1900 ? 3 : 2;
    if (month > 2 && IsLeapYear(year)) ++n;
    return n;
}

bool DayNumberToDate(std::int32_t n, CalendarDate& date) {
    date = {};
    if (n < kFirstDayNumber || n > kLastDayNumber) return false;
    std::int32_t a = n < kFirstDayOf1901 ? n - 4 : n - 3;
    int year = static_cast<int>(a / 1461) * 4 + 1801;
    int c = static_cast<int>(a % 1461);
    if (c == 1460) {
        year += 3;
        c = 365;
    } else {
        year += c / 365;
        c %= 365;
    }
    int month = 1;
    while (month < 12 && c >= MonthLength(month, year)) {
        c -= MonthLength(month, year);
        ++month;
    }
    date = {year, month, c + 1};
    return true;
}

std::int32_t TimeToValue(int hours, int minutes, int seconds, int hundredths) {
    if (hours < 0 || minutes < 0 || seconds < 0) return -1;
    if (hours > 23 || minutes > 59 || seconds > 59) return -1;
    return hours * 360000 + minutes * 6000 + seconds * 100 + hundredths + 1;
}

bool TimeValueToParts(std::int32_t t, TimeParts& parts) {
    parts = {};
    if (t < kFirstTimeValue || t > kLastTimeValue) return false;
    std::int32_t u = t - 1;
    parts.hours = static_cast<int>(u / 360000);
    parts.minutes = static_cast<int>(u % 360000 / 6000);
    parts.seconds = static_cast<int>(u % 6000 / 100);
    parts.hundredths = static_cast<int>(u % 100);
    return true;
}

std::int32_t TodayDayNumber() {
    clock::DosDate d = clock::Today();
    std::int32_t n = DateToDayNumber(d.month, d.day, d.year);
    return n < 0 ? 0 : n;
}

std::int32_t ClockTimeValue() {
    clock::DosTime t = clock::Now();
    std::int32_t v = TimeToValue(t.hour, t.minute, t.second, t.hundredths);
    return v < 0 ? 0 : v;
}

// The year as its last two digits, the width the text was made for: year less
// 1900 would show 2026 as 126.
std::string ReportDateText(const clock::DosDate& date) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%2u/%02u/%02u", static_cast<unsigned>(date.month),
                  static_cast<unsigned>(date.day), static_cast<unsigned>(date.year % 100));
    return buf;
}

std::string ReportTimeText(const clock::DosTime& time) {
    int hour = time.hour;
    const char* half = "AM";
    if (hour >= 12) {
        half = "PM";
        if (hour > 12) hour -= 12;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%2d:%02d %s", hour, time.minute, half);
    return buf;
}

std::string ReportDateText() {
    return ReportDateText(clock::Today());
}
std::string ReportTimeText() {
    return ReportTimeText(clock::Now());
}

}  // namespace vdr
