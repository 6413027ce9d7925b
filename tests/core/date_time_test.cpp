// Day numbers, the date check, time values, today and the clock, and the short
// date and time texts of error reports.
#include "core/date_time.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace vdr {
namespace {

// Holds the conversions of dates and clock times against fixed numbers. Dates go both ways between
// month, day and year and a day number, while the date check decides which of them exist. Times go
// both ways between their parts and a count of hundredths that starts at 1. The clock is then
// pinned so that today and the current time can be compared with the same conversions, and the
// report texts are checked for given dates and hours.
TEST(DateTimeTest, DayNumbersAtTheEdgesOfTheCalendar) {
    struct Case {
        int month, day, year;
        std::int32_t day_number;
    } cases[] = {
        {1, 1, 1801, 4},        {12, 31, 1801, 368}, {2, 28, 1900, 36221}, {3, 1, 1900, 36222},
        {12, 31, 1900, 36527},  {1, 1, 1901, 36528}, {2, 29, 2000, 72746}, {3, 1, 2000, 72747},
        {12, 31, 2099, 109211}, {1, 5, 93, 70135},  // a two-digit year is 19xx
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.month << "/" << c.day << "/" << c.year);
        EXPECT_EQ(DateToDayNumber(c.month, c.day, c.year), c.day_number);
        CalendarDate d;
        ASSERT_TRUE(DayNumberToDate(c.day_number, d));
        EXPECT_EQ(d, (CalendarDate{c.year < 100 ? 1900 + c.year : c.year, c.month, c.day}));
    }
    // Starts with a value that is not the default, so the loop shows that a refused number also
    // clears the output. The numbers 3 and 109212 lie just outside the valid range of 4 to 109211.
    CalendarDate d{1, 1, 1};
    for (std::int32_t n : {-1, 0, 3, 109212, 2147483647}) {
        EXPECT_FALSE(DayNumberToDate(n, d)) << n;
        EXPECT_EQ(d, CalendarDate{});
    }
}

// Years 0 to 99 are read as 1900 to 1999 before the day is checked, so 2/29/0 fails because 1900
// is no leap year. Year 100 is not expanded and falls below 1801.
TEST(DateTimeTest, DateCheck) {
    struct Case {
        int month, day, year;
        bool valid;
        int full_year;
    } cases[] = {
        {2, 29, 1900, false, 0},
        {2, 29, 2000, true, 2000},
        {2, 29, 1996, true, 1996},
        {2, 29, 0, false, 0},
        {2, 28, 0, true, 1900},
        {1, 5, 93, true, 1993},
        {12, 31, 1800, false, 0},
        {1, 1, 2100, false, 0},
        {1, 1, 99, true, 1999},
        {1, 1, 100, false, 0},
        {0, 1, 1993, false, 0},
        {13, 1, 1993, false, 0},
        {4, 31, 1993, false, 0},
        {4, 30, 1993, true, 1993},
        {1, 0, 1993, false, 0},
        // A negative year is refused rather than read as a year of the 1800s.
        {1, 1, -5, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.month << "/" << c.day << "/" << c.year);
        // CheckDate writes the expanded year back through its argument, so it gets a copy and the
        // case keeps its own year.
        int year = c.year;
        EXPECT_EQ(CheckDate(c.month, c.day, year), c.valid);
        if (c.valid) {
            EXPECT_EQ(year, c.full_year);
        } else {
            EXPECT_EQ(DateToDayNumber(c.month, c.day, c.year), -1);
        }
        // Valid day numbers start at 4 and a refusal is -1, so the sign alone tells them apart.
        EXPECT_EQ(DateToDayNumber(c.month, c.day, c.year) > 0, c.valid);
    }
}

// A time value is the hundredths since midnight plus 1, so midnight is 1 and 0 is left outside the
// range. For 12:30:15.50 that is 4320000 + 180000 + 1500 + 50 + 1 = 4501551.
TEST(DateTimeTest, TimeValues) {
    EXPECT_EQ(TimeToValue(0, 0, 0, 0), 1);
    EXPECT_EQ(TimeToValue(23, 59, 59, 99), 8640000);
    EXPECT_EQ(TimeToValue(12, 30, 15, 50), 12 * 360000 + 30 * 6000 + 1500 + 50 + 1);
    struct Refused {
        int h, m, s;
    } refused[] = {{24, 0, 0}, {23, 60, 0}, {23, 0, 60}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    for (const Refused& r : refused) EXPECT_EQ(TimeToValue(r.h, r.m, r.s, 0), -1);

    TimeParts t;
    ASSERT_TRUE(TimeValueToParts(1, t));
    EXPECT_EQ(t, (TimeParts{0, 0, 0, 0}));
    ASSERT_TRUE(TimeValueToParts(8640000, t));
    EXPECT_EQ(t, (TimeParts{23, 59, 59, 99}));
    // The parts still hold 23:59:59.99 from the call above, so the comparison shows that a refused
    // value clears them.
    for (std::int32_t v : {0, 8640001, -7}) {
        EXPECT_FALSE(TimeValueToParts(v, t)) << v;
        EXPECT_EQ(t, TimeParts{});
    }
    // Both ways over every hundredth of a day would be slow; every 7th is enough
    // to cross each second, minute and hour boundary.
    for (std::int32_t v = 1; v <= 8640000; v += 7) {
        ASSERT_TRUE(TimeValueToParts(v, t));
        ASSERT_EQ(TimeToValue(t.hours, t.minutes, t.seconds, t.hundredths), v);
    }
}

TEST(DateTimeTest, TodayAndClockComeFromTheDosClock) {
    clock::SetFixed({2005, 1, 5, 3}, {13, 5, 9, 50}, true);
    EXPECT_EQ(TodayDayNumber(), DateToDayNumber(1, 5, 2005));
    EXPECT_EQ(ClockTimeValue(), TimeToValue(13, 5, 9, 50));
    EXPECT_EQ(ReportDateText(), " 1/05/05");
    EXPECT_EQ(ReportTimeText(), " 1:05 PM");
    clock::SetFixed({2099, 12, 31, 4}, {0, 0, 0, 0}, true);
    EXPECT_EQ(TodayDayNumber(), kLastDayNumber);
    EXPECT_EQ(ClockTimeValue(), 1);
    // Hands the clock back to the system, or later tests in this process would still see the
    // pinned date.
    clock::UseSystem();
}

// The month is padded with a space and the day with a zero, and only the last two digits of the
// year are kept, so 1999 and 2099 give the same text.
TEST(DateTimeTest, ReportTexts) {
    EXPECT_EQ(ReportDateText({1993, 1, 5, 2}), " 1/05/93");
    EXPECT_EQ(ReportDateText({1999, 12, 31, 5}), "12/31/99");
    EXPECT_EQ(ReportDateText({2000, 2, 29, 2}), " 2/29/00");
    EXPECT_EQ(ReportDateText({2026, 12, 20, 0}), "12/20/26");
    EXPECT_EQ(ReportDateText({2099, 12, 31, 4}), "12/31/99");
    struct Case {
        int hour, minute;
        const char* text;
    } cases[] = {
        {0, 5, " 0:05 AM"},  // just after midnight the hour stays 0
        {9, 0, " 9:00 AM"},  {11, 59, "11:59 AM"}, {12, 30, "12:30 PM"},
        {13, 5, " 1:05 PM"}, {23, 59, "11:59 PM"},
    };
    // Hours above 12 lose 12, as 13:05 becomes 1:05 PM, while 12:30 keeps its 12 and only changes
    // to PM.
    for (const Case& c : cases) {
        EXPECT_EQ(ReportTimeText({c.hour, c.minute, 0, 0}), c.text) << c.hour << ":" << c.minute;
    }
}

}  // namespace
}  // namespace vdr
