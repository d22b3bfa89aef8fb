// The calendar and the clock as RouterOS writes them: dates and times of
// day, seconds from 1970 and back, a value that is a whole time in one of
// RouterOS's forms, and the bounds of the log's queries as a person writes
// them. The story dates its entries with it; the records read times with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rifcat {

// A date and a time of day as a log writes them, in local time; month and
// day from 1.
struct DateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Seconds from 1970-01-01T00:00:00 to `t`, both taken in the same zone, so
// that times compare and subtract as numbers; and back.
int64_t secondsOf(const DateTime& t);
DateTime dateTimeOf(int64_t seconds);
// "yyyy-mm-ddTHH:MM:SS".
std::string formatDateTime(const DateTime& t);
// The seconds that a bound of the log's queries covers, from its first to
// its last, as a person writes one: a date alone (yyyy-mm-dd or RouterOS's
// mmm/dd/yyyy, the whole day), then a space or a T and HH:MM (the whole
// minute) or HH:MM:SS; blanks around it are left out. None for any other
// text, or a date or time that is not on the calendar or the clock.
struct TimeSpan {
  int64_t first;
  int64_t last;

  friend bool operator==(const TimeSpan&, const TimeSpan&) = default;
};
std::optional<TimeSpan> spanOfText(std::string_view text);

// The seconds of a value that is a whole time as RouterOS writes one: a
// date and a time of day in a log's forms (mmm/dd/yyyy, yyyy-mm-dd or
// mmm/dd, read as of the year 2000, then HH:MM:SS), a date alone, or a time
// of day alone (the seconds since midnight); none for any other text.
std::optional<int64_t> secondsOfWritten(std::string_view text);

// An entry's time when it has none (a line that leaves out the date, in a
// file with no clock).
constexpr int64_t kNoTime = INT64_MIN;

// A router whose clock was never set writes the dates of 1970 on, until its
// clock is set: an entry dated before 2000 was written before that, and
// its time says little of when.
constexpr int kClockSetYear = 2000;
bool beforeClockSet(int64_t seconds);

}  // namespace rifcat
