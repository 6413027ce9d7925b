// The DOS clock: weekdays from dates, fixed and stepping clocks for scripted
// runs (carrying into the date), and ticks that never run backwards.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace vdr::clock {
namespace {

class Clock : public ::testing::Test {
  protected:
    void TearDown() override { UseSystem(); }
};

DosDate Date(int y, int m, int d) {
    return {y, m, d, 0};
}
DosTime Time(int h, int m, int s, int c) {
    return {h, m, s, c};
}

TEST_F(Clock, FixedClockGivesItsDateWithTheRightWeekday) {
    struct Case {
        DosDate date;
        int weekday;
    };
    const Case cases[] = {
        {Date(1980, 1, 1), 2},   {Date(2000, 2, 29), 2},  {Date(2000, 3, 1), 3},
        {Date(2026, 12, 20), 0}, {Date(2099, 12, 31), 4}, {Date(1999, 12, 31), 5},
    };
    for (const Case& c : cases) {
        DosDate wrong = c.date;
        wrong.weekday = 6;  // what the caller says about the weekday is not believed
        SetFixed(wrong, Time(13, 5, 7, 42));
        DosDate d = Today();
        EXPECT_EQ(d.year, c.date.year);
        EXPECT_EQ(d.month, c.date.month);
        EXPECT_EQ(d.day, c.date.day);
        EXPECT_EQ(d.weekday, c.weekday) << c.date.year << "-" << c.date.month;
        for (int i = 0; i < 2; ++i) {
            DosTime t = Now();
            EXPECT_EQ(t.hour * 1000000 + t.minute * 10000 + t.second * 100 + t.hundredths,
                      13050742);
        }
    }
}

TEST_F(Clock, SteppingClockCarriesIntoTheDate) {
    SetStepping(Date(1999, 12, 31), Time(23, 59, 59, 50), 30);
    DosTime t = Now();
    EXPECT_EQ(t.second * 100 + t.hundredths, 5950);  // the first call gives the start
    t = Now();
    EXPECT_EQ(t.second * 100 + t.hundredths, 5980);
    EXPECT_EQ(Today().year, 1999);
    t = Now();
    EXPECT_EQ(t.hour + t.minute + t.second + t.hundredths, 10);  // 00:00:00.10
    DosDate d = Today();
    EXPECT_EQ(d.year, 2000);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.weekday, 6);

    // Leap day in February.
    SetStepping(Date(2024, 2, 28), Time(23, 59, 59, 99), 1);
    Now();
    Now();
    EXPECT_EQ(Today().day, 29);
}

TEST_F(Clock, SteppingClockDrivesTheTicks) {
    SetStepping(Date(2020, 5, 5), Time(8, 0, 0, 0), 55);
    std::uint32_t start = Ticks();
    EXPECT_EQ(Ticks(), start);          // no real time in a scripted run
    for (int i = 0; i < 3; ++i) Now();  // the first gives the start
    EXPECT_EQ(Ticks() - start, 20u);    // 110 hundredths, 5.5 a tick
}

TEST_F(Clock, FrozenTicksStandStillAndTicksNeverRunBack) {
    std::uint32_t before = Ticks();
    SetFixed(Date(2020, 1, 1), Time(0, 0, 0, 0), true);
    std::uint32_t frozen = Ticks();
    EXPECT_GE(frozen, before);
    struct timespec pause {
        0, 120'000'000
    };  // more than two ticks
    nanosleep(&pause, nullptr);
    EXPECT_EQ(Ticks(), frozen);
    UseSystem();
    std::uint32_t after = Ticks();
    EXPECT_GE(after, frozen);
    nanosleep(&pause, nullptr);
    EXPECT_GT(Ticks(), after);
}

TEST_F(Clock, SystemClockIsLocalTime) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        DosDate d = Today();
        DosTime t = Now();
        if (t.minute != tm.tm_min) continue;  // the minute turned meanwhile
        EXPECT_EQ(d.year, tm.tm_year + 1900);
        EXPECT_EQ(d.month, tm.tm_mon + 1);
        EXPECT_EQ(d.day, tm.tm_mday);
        EXPECT_EQ(d.weekday, tm.tm_wday);
        EXPECT_EQ(t.hour, tm.tm_hour);
        EXPECT_GE(t.hundredths, 0);
        EXPECT_LE(t.hundredths, 99);
        return;
    }
    ADD_FAILURE() << "the clock kept moving";
}

}  // namespace
}  // namespace vdr::clock
