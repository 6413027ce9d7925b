// The calendar of day numbers held against the standard library's: every day
// from 1 January 1801 to 31 December 2099 converted both ways, so no off-by-one
// at a century, a leap day or a four-year block survives.
#include <gtest/gtest.h>

#include <chrono>

#include "core/date_time.h"

namespace vdr {
namespace {

using namespace std::chrono;

TEST(CalendarTest, EveryDayOfTheRangeBothWays) {
    // Day number 0 is 28 December 1800.
    const sys_days origin = sys_days{year{1800} / December / 28};
    const sys_days first = sys_days{year{1801} / January / 1};
    const sys_days last = sys_days{year{2099} / December / 31};
    ASSERT_EQ((first - origin).count(), kFirstDayNumber);
    ASSERT_EQ((last - origin).count(), kLastDayNumber);

    for (sys_days day = first; day <= last; day += days{1}) {
        const year_month_day ymd{day};
        const int y = static_cast<int>(ymd.year());
        const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
        const int d = static_cast<int>(static_cast<unsigned>(ymd.day()));
        const auto expected = static_cast<std::int32_t>((day - origin).count());

        ASSERT_EQ(DateToDayNumber(m, d, y), expected) << y << "-" << m << "-" << d;
        CalendarDate got;
        ASSERT_TRUE(DayNumberToDate(expected, got)) << expected;
        ASSERT_EQ(got, (CalendarDate{y, m, d})) << expected;
        ASSERT_EQ(MonthLength(m, y),
                  static_cast<int>(static_cast<unsigned>(
                      year_month_day_last{ymd.year(), month_day_last{ymd.month()}}.day())));
        ASSERT_EQ(IsLeapYear(y), ymd.year().is_leap());
    }
}

TEST(CalendarTest, DaysThatDoNotExistAreRefused) {
    // Every month of the range with the day after its last.
    for (int y = 1801; y <= 2099; ++y) {
        for (int m = 1; m <= 12; ++m) {
            const year_month_day_last end{year{y}, month_day_last{month{static_cast<unsigned>(m)}}};
            const int next = static_cast<int>(static_cast<unsigned>(end.day())) + 1;
            ASSERT_EQ(DateToDayNumber(m, next, y), -1) << y << "-" << m << "-" << next;
        }
    }
}

}  // namespace
}  // namespace vdr
