// The DOS date, time of day and BIOS tick counter (see clock.h).
//
// The system clock gives local time; the tick counter comes from the monotonic
// clock, so changing the wall clock never makes it jump. A fixed clock returns
// the same moment on every call; a stepping clock moves forward by a set amount
// on every call of Now, carrying into the date, and then drives the ticks too,
// so a scripted run sees the same times and the same tick differences each time.
//
// Invariants:
// - Weekdays are always computed from the date (0 Sunday - 6 Saturday).
// - Ticks never go backwards when the clock is replaced.
#include "platform/clock.h"

#include <chrono>
#include <ctime>

namespace vdr::clock {
namespace {

enum class Mode { kSystem, kFixed, kStepping };

constexpr std::int64_t kHundredthsPerDay = 24LL * 60 * 60 * 100;

struct State {
    Mode mode = Mode::kSystem;
    std::int64_t day = 0;         // days since 1970-01-01 of the replaced clock
    std::int64_t hundredths = 0;  // time of day of the replaced clock
    int step = 0;
    bool freeze_ticks = false;
    std::uint32_t tick_base = 0;        // ticks when the clock was replaced
    std::int64_t stepped = 0;           // hundredths stepped since then
    bool started = false;               // a stepping clock has given its start
    std::int64_t real_tick_offset = 0;  // keeps real ticks continuous across changes
};

State& S() {
    static State state;
    return state;
}

const std::chrono::steady_clock::time_point& Origin() {
    static const auto origin = std::chrono::steady_clock::now();
    return origin;
}

std::uint32_t RealTicks() {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::steady_clock::now() - Origin())
                  .count();
    // 1193180 / 65536 ticks a second.
    unsigned __int128 ticks = static_cast<unsigned __int128>(us) * 1193180u / (65536ull * 1000000u);
    return static_cast<std::uint32_t>(ticks);
}

// Days since 1970-01-01 for a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

DosDate CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    DosDate date;
    date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    date.year = static_cast<int>(yoe + era * 400 + (date.month <= 2));
    std::int64_t wd = (z - 719468 + 4) % 7;  // 1970-01-01 was a Thursday
    date.weekday = static_cast<int>(wd < 0 ? wd + 7 : wd);
    return date;
}

DosTime TimeFromHundredths(std::int64_t h) {
    DosTime t;
    t.hundredths = static_cast<int>(h % 100);
    t.second = static_cast<int>(h / 100 % 60);
    t.minute = static_cast<int>(h / 6000 % 60);
    t.hour = static_cast<int>(h / 360000);
    return t;
}

std::int64_t Hundredths(const DosTime& t) {
    return ((t.hour * 60LL + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

void Replace(Mode mode, const DosDate& date, const DosTime& time, int step, bool freeze) {
    State& s = S();
    s.tick_base = Ticks();
    s.real_tick_offset = static_cast<std::int64_t>(s.tick_base) - RealTicks();
    s.mode = mode;
    s.day = DaysFromCivil(date.year, date.month, date.day);
    s.hundredths = Hundredths(time);
    s.day += s.hundredths / kHundredthsPerDay;
    s.hundredths %= kHundredthsPerDay;
    s.step = step;
    s.freeze_ticks = freeze;
    s.stepped = 0;
    s.started = false;
}

}  // namespace

DosDate Today() {
    const State& s = S();
    if (s.mode != Mode::kSystem) return CivilFromDays(s.day);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return CivilFromDays(DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
}

DosTime Now() {
    State& s = S();
    if (s.mode == Mode::kFixed) return TimeFromHundredths(s.hundredths);
    if (s.mode == Mode::kStepping) {
        // The first call gives the start; each later one steps first, so Today
        // always agrees with the time Now gave last.
        if (s.started) {
            s.hundredths += s.step;
            s.stepped += s.step;
            s.day += s.hundredths / kHundredthsPerDay;
            s.hundredths %= kHundredthsPerDay;
        }
        s.started = true;
        return TimeFromHundredths(s.hundredths);
    }
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    DosTime t;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second stays in its minute
    t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
    return t;
}

std::uint32_t Ticks() {
    const State& s = S();
    if (s.mode == Mode::kStepping) {
        // One tick for every 5.5 hundredths stepped.
        return s.tick_base + static_cast<std::uint32_t>(s.stepped * 2 / 11);
    }
    if (s.mode == Mode::kFixed && s.freeze_ticks) return s.tick_base;
    return static_cast<std::uint32_t>(RealTicks() + s.real_tick_offset);
}

void SetFixed(const DosDate& date, const DosTime& time, bool freeze_ticks) {
    Replace(Mode::kFixed, date, time, 0, freeze_ticks);
}

void SetStepping(const DosDate& date, const DosTime& time, int step_hundredths) {
    Replace(Mode::kStepping, date, time, step_hundredths < 0 ? 0 : step_hundredths, false);
}

void UseSystem() {
    State& s = S();
    std::uint32_t now = Ticks();
    s.mode = Mode::kSystem;
    s.real_tick_offset = static_cast<std::int64_t>(now) - RealTicks();
}

}  // namespace vdr::clock
