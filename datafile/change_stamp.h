// The change stamp: the date and time of a data file's last change.
//
// Before each header write that follows a change, today's date and the time of day
// (runtime day number and time value) become the file's last-change stamp. Every
// change must yield a different stamp, so when the clock has not moved on since the
// stored stamp (two changes within one clock tick) the stored time is advanced by
// one hundredth instead; a time that would pass 23:59:59.99 moves to the first time
// of the next day.
#pragma once

#include <cstdint>

#include "datafile/data_file.h"

namespace vdr::datafile {

// Day number (days since 28 December 1800) of a calendar date.
std::uint32_t DayNumberOf(int year, int month, int day);
// Time value (hundredths since midnight plus 1) of a time of day.
std::uint32_t TimeValueOf(int hour, int minute, int second, int hundredths);

// Stamps `file` with the current date and time, never repeating or going behind
// the stamp it holds.
void TakeChangeStamp(DataFile& file);

}  // namespace vdr::datafile
