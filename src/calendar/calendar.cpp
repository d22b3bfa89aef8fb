// The calendar and the clock as RouterOS writes them: the date forms of
// its logs and exports, seconds from 1970 and back, and the bounds of a
// query as a person writes them. The story dates its entries with it, and
// the records sort and read their times with it.
#include "rifcat/calendar.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "date_forms.h"

namespace rifcat {

namespace calendar {

bool isLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysIn(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30,
                                                31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to year/month/day (Howard Hinnant's days_from_civil).
int64_t daysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// Two digits at s[at], or -1.
int two(std::string_view s, size_t at) {
  if (at + 2 > s.size() || !digit(s[at]) || !digit(s[at + 1])) return -1;
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

int four(std::string_view s, size_t at) {
  const int hi = two(s, at);
  const int lo = two(s, at + 2);
  return hi < 0 || lo < 0 ? -1 : hi * 100 + lo;
}

// An English month's first three letters, in any case, at s[at]: 1 to 12,
// or 0.
int monthAt(std::string_view s, size_t at) {
  static constexpr std::array<const char*, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun",
      "jul", "aug", "sep", "oct", "nov", "dec"};
  if (at + 3 > s.size()) return 0;
  char lower[3];
  for (int k = 0; k < 3; k++) {
    const char c = s[at + k];
    lower[k] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  for (int m = 0; m < 12; m++) {
    if (std::memcmp(lower, kMonths[m], 3) == 0) return m + 1;
  }
  return 0;
}

// HH:MM:SS at s[at], into t; false when it is not one.
bool timeAt(std::string_view s, size_t at, DateTime& t) {
  if (at + 8 > s.size() || s[at + 2] != ':' || s[at + 5] != ':') return false;
  t.hour = two(s, at);
  t.minute = two(s, at + 3);
  t.second = two(s, at + 6);
  return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
         t.second >= 0 && t.second <= 59;
}

// A full date, mmm/dd/yyyy or yyyy-mm-dd, at the start of `s`, into t
// (unchecked against the calendar); its length, or 0.
size_t fullDateAt(std::string_view s, DateTime& t) {
  if (s.size() >= 11 && s[3] == '/' && s[6] == '/') {
    t.month = monthAt(s, 0);
    t.day = two(s, 4);
    t.year = four(s, 7);
    return t.month > 0 && t.day > 0 && t.year >= 0 ? 11 : 0;
  }
  if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
    t.year = four(s, 0);
    t.month = two(s, 5);
    t.day = two(s, 8);
    return t.year >= 0 && t.month >= 1 && t.month <= 12 && t.day > 0 ? 10 : 0;
  }
  return 0;
}

bool onCalendar(const DateTime& t) {
  return t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= daysIn(t.year, t.month);
}

// TIME at the start of a line, in one of its four forms, with its calendar
// checked where the line gives its year.
std::optional<Stamp> stampAt(std::string_view line) {
  Stamp s{};
  size_t n = 0;
  if (line.size() >= 8 && line[2] == ':') {
    s.form = Form::kTimeOnly;
    n = 0;
  } else if (line.size() >= 6 && line[3] == '/' &&
             (line.size() < 7 || line[6] != '/')) {
    s.form = Form::kMonthDay;
    s.at.month = monthAt(line, 0);
    s.at.day = two(line, 4);
    if (s.at.month == 0 || s.at.day < 1 || line.size() < 7 || line[6] != ' ')
      return std::nullopt;
    n = 7;
  } else {
    s.form = Form::kFullDate;
    n = fullDateAt(line, s.at);
    if (n == 0 || !onCalendar(s.at) || line.size() <= n || line[n] != ' ')
      return std::nullopt;
    n += 1;
  }
  if (!timeAt(line, n, s.at)) return std::nullopt;
  s.length = n + 8;
  return s;
}

}  // namespace calendar

using namespace calendar;

int64_t secondsOf(const DateTime& t) {
  const int64_t inDay =
      int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second;
  return daysFromCivil(t.year, t.month, t.day) * 86400 + inDay;
}

DateTime dateTimeOf(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    days--;
  }
  // Howard Hinnant's civil_from_days.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  DateTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

bool beforeClockSet(int64_t seconds) {
  return seconds != kNoTime &&
         seconds < secondsOf(DateTime{kClockSetYear, 1, 1, 0, 0, 0});
}

std::optional<TimeSpan> spanOfText(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  DateTime t{};
  const size_t date = fullDateAt(text, t);
  if (date == 0 || !onCalendar(t)) return std::nullopt;
  std::string_view rest = text.substr(date);
  if (rest.empty()) {
    const int64_t day = secondsOf(t);
    return TimeSpan{day, day + 86399};
  }
  if (rest[0] != ' ' && rest[0] != 'T') return std::nullopt;
  rest.remove_prefix(1);
  if (rest.size() == 8 && timeAt(rest, 0, t)) {
    const int64_t at = secondsOf(t);
    return TimeSpan{at, at};
  }
  if (rest.size() == 5 && rest[2] == ':') {
    t.hour = two(rest, 0);
    t.minute = two(rest, 3);
    if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59) {
      return std::nullopt;
    }
    const int64_t at = secondsOf(t);
    return TimeSpan{at, at + 59};
  }
  return std::nullopt;
}

std::optional<int64_t> secondsOfWritten(std::string_view text) {
  DateTime t{};
  if (fullDateAt(text, t) == text.size() && !text.empty()) {
    return onCalendar(t) ? std::optional(secondsOf(t)) : std::nullopt;
  }
  std::optional<Stamp> s = stampAt(text);
  if (!s || s->length != text.size()) return std::nullopt;
  switch (s->form) {
    case Form::kFullDate:
      return secondsOf(s->at);
    case Form::kMonthDay:
      s->at.year = 2000;
      if (!onCalendar(s->at)) return std::nullopt;
      return secondsOf(s->at);
    case Form::kTimeOnly:
      return (s->at.hour * 60 + s->at.minute) * 60 + s->at.second;
  }
  return std::nullopt;
}

std::string formatDateTime(const DateTime& t) {
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d", t.year,
                t.month, t.day, t.hour, t.minute, t.second);
  return out;
}

}  // namespace rifcat
