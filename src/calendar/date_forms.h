// The date forms of RouterOS's logs and exports, for the calendar and for
// the story, which reads a log line's TIME with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "rifcat/calendar.h"

namespace rifcat::calendar {

bool isLeap(int year);
int daysIn(int year, int month);
// Days from 1970-01-01 to year/month/day.
int64_t daysFromCivil(int64_t y, int m, int d);
bool digit(char c);
// Two digits at s[at], or -1; four, or -1.
int two(std::string_view s, size_t at);
int four(std::string_view s, size_t at);
// An English month's first three letters, in any case, at s[at]: 1 to 12,
// or 0.
int monthAt(std::string_view s, size_t at);
// HH:MM:SS at s[at], into t; false when it is not one.
bool timeAt(std::string_view s, size_t at, DateTime& t);
// A full date, mmm/dd/yyyy or yyyy-mm-dd, at the start of `s`, into t
// (unchecked against the calendar); its length, or 0.
size_t fullDateAt(std::string_view s, DateTime& t);
bool onCalendar(const DateTime& t);

// How a line's TIME gives its date.
enum class Form { kFullDate, kMonthDay, kTimeOnly };

struct Stamp {
  Form form;
  DateTime at;    // the year of kMonthDay, and the date of kTimeOnly, unset
  size_t length;  // of TIME as written
};

// TIME at the start of a line, in one of its four forms, with its calendar
// checked where the line gives its year.
std::optional<Stamp> stampAt(std::string_view line);

}  // namespace rifcat::calendar
