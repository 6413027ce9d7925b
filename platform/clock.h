// The DOS clock: date and time of day in local time (functions 2Ah and 2Ch) and
// the BIOS tick counter, 18.2 ticks a second (1193180 / 65536 Hz).
//
// Tests and scripted runs replace the system clock with a fixed or a stepping one,
// so screens that show the date and time can be compared cell for cell.
#pragma once

#include <cstdint>

namespace vdr::clock {

struct DosDate {
    int year = 1980;  // 1980-2099
    int month = 1;    // 1-12
    int day = 1;      // 1-31
    int weekday = 0;  // 0 Sunday - 6 Saturday
};

struct DosTime {
    int hour = 0;        // 0-23
    int minute = 0;      // 0-59
    int second = 0;      // 0-59
    int hundredths = 0;  // 0-99
};

DosDate Today();
DosTime Now();
// Ticks since the program started (the BIOS counts from midnight; nothing in the
// runtime depends on the origin, only on differences).
std::uint32_t Ticks();

// A fixed clock: Today and Now return these until changed; Ticks still advance
// with real time unless `freeze_ticks` is set.
void SetFixed(const DosDate& date, const DosTime& time, bool freeze_ticks = false);
// A stepping clock: the first call of Now gives the start, every later call adds
// `step_hundredths` first (carrying into the date, so Today agrees with the last
// Now); Ticks advance by one for every 5.5 hundredths stepped, and not with real
// time.
void SetStepping(const DosDate& date, const DosTime& time, int step_hundredths);
// Back to the system clock.
void UseSystem();

}  // namespace vdr::clock
