// Taking a change stamp from the DOS clock.
#include "datafile/change_stamp.h"

#include "platform/clock.h"

namespace vdr::datafile {

namespace {
constexpr std::uint32_t kLastTimeValue = 8640000;  // 23:59:59.99

// Days from 1 March of year 0 in the proleptic Gregorian calendar.
std::int64_t CivilDays(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}
}  // namespace

std::uint32_t DayNumberOf(int year, int month, int day) {
    return static_cast<std::uint32_t>(CivilDays(year, month, day) - CivilDays(1800, 12, 28));
}

std::uint32_t TimeValueOf(int hour, int minute, int second, int hundredths) {
    return static_cast<std::uint32_t>(((hour * 60 + minute) * 60 + second) * 100 + hundredths + 1);
}

void TakeChangeStamp(DataFile& file) {
    const clock::DosDate d = clock::Today();
    const clock::DosTime t = clock::Now();
    std::uint32_t date = DayNumberOf(d.year, d.month, d.day);
    std::uint32_t time = TimeValueOf(t.hour, t.minute, t.second, t.hundredths);
    const auto instant = [](std::uint32_t d, std::uint32_t t) {
        return std::int64_t{d} * kLastTimeValue + t;
    };
    const std::int64_t ahead = instant(file.change_date, file.change_time) - instant(date, time);
    const bool wrong_clock = !file.stamped_in_run && ahead > kStampFarAhead;
    file.stamped_in_run = true;
    // Not later than the stored stamp (same tick, a burst, or a clock set back):
    // one hundredth after the stored stamp keeps every stamp distinct and in order.
    if (ahead >= 0 && !wrong_clock) {
        date = file.change_date;
        time = file.change_time + 1;
        if (time > kLastTimeValue) {
            date += 1;
            time = 1;
        }
    }
    file.change_date = date;
    file.change_time = time;
}

}  // namespace vdr::datafile
