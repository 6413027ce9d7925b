// The change stamp: the date and time of a data file's last change.
//
// Before each header write that follows a change, today's date and the time of day
// (runtime day number and time value) become the file's last-change stamp. The
// stamps of one run are distinct and ordered: when the clock has not passed the
// stored stamp (two changes within one tick, a burst of changes, the clock set
// back) the stored time is advanced by one hundredth instead; a time that would
// pass 23:59:59.99 moves to the first time of the next day. A burst thus runs
// ahead of the clock, and the stamp returns to the clock at the first change
// after the clock has passed it again. A stamp found on disk more than a day
// ahead of the clock was left by a clock set wrong: the first change of a run
// then takes the clock, so that one wrong stamp does not pin every later one.
#pragma once

#include <cstdint>

#include "datafile/data_file.h"

namespace vdr::datafile {

// Day number (days since 28 December 1800) of a calendar date.
std::uint32_t DayNumberOf(int year, int month, int day);
// Time value (hundredths since midnight plus 1) of a time of day.
std::uint32_t TimeValueOf(int hour, int minute, int second, int hundredths);

// Stamps `file` with the current date and time by the rule above.
void TakeChangeStamp(DataFile& file);

// How far ahead of the clock a stamp from another run may be and still be kept
// in order with: one day, in hundredths.
constexpr std::int64_t kStampFarAhead = 8640000;

}  // namespace vdr::datafile
