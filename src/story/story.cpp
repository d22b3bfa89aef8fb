#include "rifcat/story.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "printed_text.h"
#include "rifcat/records.h"

namespace rifcat {

namespace {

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

// How a line's TIME gives its date.
enum class Form { kFullDate, kMonthDay, kTimeOnly };

struct Stamp {
  Form form;
  DateTime at;    // the year of kMonthDay, and the date of kTimeOnly, unset
  size_t length;  // of TIME as written
};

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

bool topicChar(char c) {
  return (c >= 'a' && c <= 'z') || digit(c) || c == '-' || c == '_';
}

// TOPICS at line[at]: words of topic characters joined by single commas,
// then the end of the line or a space; its length, or 0.
size_t topicsAt(std::string_view line, size_t at) {
  size_t i = at;
  for (;;) {
    const size_t word = i;
    while (i < line.size() && topicChar(line[i])) i++;
    if (i == word) return 0;
    if (i < line.size() && line[i] == ',') {
      i++;
      continue;
    }
    break;
  }
  if (i < line.size() && line[i] != ' ') return 0;
  return i - at;
}

// The lines of a content: each line's text, without its CR LF or LF.
class Lines {
 public:
  explicit Lines(std::string_view content, size_t at = 0, uint64_t number = 0)
      : content_(content), at_(at), number_(number) {}
  // The next line and where it starts, or false at the end.
  bool next(std::string_view& line, uint64_t& start) {
    if (at_ >= content_.size()) return false;
    start = at_;
    const void* lf =
        std::memchr(content_.data() + at_, '\n', content_.size() - at_);
    size_t end = content_.size();
    if (lf == nullptr) {
      at_ = end;
    } else {
      end = static_cast<size_t>(static_cast<const char*>(lf) - content_.data());
      at_ = end + 1;
      if (end > start && content_[end - 1] == '\r') end--;
    }
    line = content_.substr(start, end - start);
    number_++;
    return true;
  }
  uint64_t number() const { return number_; }
  size_t at() const { return at_; }

 private:
  std::string_view content_;
  size_t at_ = 0;
  uint64_t number_ = 0;
};

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// The value of a line "KEY: VALUE" (spaces before the key allowed, one
// after the colon, the value's trailing spaces dropped), or nullopt.
std::optional<std::string_view> valueOf(std::string_view line,
                                        std::string_view key) {
  const std::string_view rest = trimLeft(line);
  if (rest.size() < key.size() + 2 || rest.substr(0, key.size()) != key ||
      rest[key.size()] != ':' || rest[key.size() + 1] != ' ') {
    return std::nullopt;
  }
  const std::string_view value = trimRight(rest.substr(key.size() + 2));
  if (value.empty()) return std::nullopt;
  return value;
}

// The value of `name=` in an export command's words, unquoted and
// unescaped; none when it has none.
std::optional<std::string> nameValueOf(std::string_view words) {
  for (size_t at = words.find("name="); at != std::string_view::npos;
       at = words.find("name=", at + 1)) {
    if (at > 0 && words[at - 1] != ' ' && words[at - 1] != '\t') continue;
    std::string_view v = words.substr(at + 5);
    if (v.starts_with('"')) {
      const size_t end = printed::quotedEnd(v);
      const bool closed = end >= 2 && v[end - 1] == '"';
      return printed::unescape(v.substr(1, end - 1 - (closed ? 1 : 0)));
    }
    v = v.substr(0, v.find_first_of(" \t"));
    if (v.empty()) return std::nullopt;
    return printed::unescape(v);
  }
  return std::nullopt;
}

// "/system identity" or v7's "/system/identity", then what follows it.
std::optional<std::string_view> afterIdentityMenu(std::string_view t) {
  for (const std::string_view menu : {"/system identity", "/system/identity"}) {
    if (t.starts_with(menu) &&
        (t.size() == menu.size() || t[menu.size()] == ' ' ||
         t[menu.size()] == '/')) {
      return trimLeft(t.substr(menu.size() + (t.size() > menu.size())));
    }
  }
  return std::nullopt;
}

// The header of an export, "# D HH:MM:SS by RouterOS V": its date and time,
// and V.
std::optional<DateTime> exportHeaderOf(std::string_view line,
                                       std::string_view* version) {
  if (line.size() < 2 || line[0] != '#' || line[1] != ' ') return std::nullopt;
  const std::string_view rest = line.substr(2);
  DateTime t;
  const size_t n = fullDateAt(rest, t);
  if (n == 0 || !onCalendar(t) || rest.size() <= n || rest[n] != ' ' ||
      !timeAt(rest, n + 1, t)) {
    return std::nullopt;
  }
  constexpr std::string_view kBy = " by RouterOS ";
  if (rest.substr(n + 9, kBy.size()) != kBy) return std::nullopt;
  const std::string_view v = trimRight(rest.substr(n + 9 + kBy.size()));
  if (v.empty()) return std::nullopt;
  if (version != nullptr) *version = v;
  return t;
}

// "date: D" and "time: HH:MM:SS".
std::optional<DateTime> clockDateOf(std::string_view line) {
  const auto value = valueOf(line, "date");
  if (!value) return std::nullopt;
  DateTime t;
  if (fullDateAt(*value, t) != value->size() || !onCalendar(t))
    return std::nullopt;
  return t;
}

std::optional<DateTime> clockTimeOf(std::string_view line) {
  const auto value = valueOf(line, "time");
  DateTime t;
  if (!value || value->size() != 8 || !timeAt(*value, 0, t))
    return std::nullopt;
  return t;
}

// (month, day, time) of `a` after that of `b`.
bool laterInYear(const DateTime& a, const DateTime& b) {
  const auto key = [](const DateTime& t) {
    return ((((t.month * 32 + t.day) * 24 + t.hour) * 60 + t.minute) * 60) +
           t.second;
  };
  return key(a) > key(b);
}

// The time of a stamp: as written, or from the clock; false when the line
// is no entry after all (a day that its year lacks).
bool dateStamp(Stamp& s, const std::optional<DateTime>& clock, int64_t* time) {
  switch (s.form) {
    case Form::kFullDate:
      *time = secondsOf(s.at);
      return true;
    case Form::kMonthDay:
      if (!clock) {
        // Checked as in a leap year, and undated.
        s.at.year = 2000;
        *time = kNoTime;
        return onCalendar(s.at);
      }
      s.at.year = laterInYear(s.at, *clock) ? clock->year - 1 : clock->year;
      if (!onCalendar(s.at)) return false;
      *time = secondsOf(s.at);
      return true;
    case Form::kTimeOnly:
      if (!clock) {
        *time = kNoTime;
        return true;
      }
      // Of the clock's day when it is not after the clock, else of the day
      // before: a log does not run ahead of the clock that printed it.
      s.at.year = clock->year;
      s.at.month = clock->month;
      s.at.day = clock->day;
      *time = secondsOf(s.at);
      if (*time > secondsOf(*clock)) {
        const DateTime before = dateTimeOf(*time - 86400);
        s.at.year = before.year;
        s.at.month = before.month;
        s.at.day = before.day;
        *time -= 86400;
      }
      return true;
  }
  return false;
}

}  // namespace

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

std::string_view severityName(Severity s) {
  static constexpr std::array<std::string_view, kSeverities> kNames = {
      "critical", "error", "warning", "info", "debug", "other"};
  return kNames[static_cast<size_t>(s)];
}

Severity severityOf(std::string_view topics) {
  int best = static_cast<int>(Severity::kOther);
  size_t at = 0;
  while (at <= topics.size()) {
    size_t comma = topics.find(',', at);
    if (comma == std::string_view::npos) comma = topics.size();
    const std::string_view word = topics.substr(at, comma - at);
    for (int s = 0; s < best; s++) {
      if (word == severityName(static_cast<Severity>(s))) {
        best = s;
        break;
      }
    }
    at = comma + 1;
  }
  return static_cast<Severity>(best);
}

const std::vector<std::string_view> kFactKeys = {
    "version",           "board-name",       "model",        "serial-number",
    "architecture-name", "uptime",           "cpu",          "cpu-count",
    "cpu-load",          "free-memory",      "total-memory", "free-hdd-space",
    "total-hdd-space",   "current-firmware", "software-id",  "system-id",
    "identity"};

std::string factIdentity(std::string_view key, std::string_view value) {
  if (key == "uptime" || key == "cpu-load" || key == "free-memory" ||
      key == "free-hdd-space") {
    return "";
  }
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (key == "version") {
    const size_t channel = value.find(" (");
    if (channel != std::string_view::npos && value.back() == ')') {
      value = value.substr(0, channel);
    }
  }
  return std::string(value);
}

ClockLines findClockLines(std::string_view content) {
  ClockLines found;
  findClockLinesFrom(content, 0, SIZE_MAX, found);
  return found;
}

size_t findClockLinesFrom(std::string_view content, size_t from, size_t budget,
                          ClockLines& found) {
  if (found.date && found.time && found.exportHeader) return content.size();
  Lines lines(content, std::min(from, content.size()));
  const size_t stop = budget >= content.size() - lines.at()
                          ? content.size()
                          : lines.at() + std::max<size_t>(budget, 1);
  std::string_view line;
  uint64_t start = 0;
  while (lines.at() < stop && lines.next(line, start)) {
    // Only a line whose first word starts with d, t or # can be one.
    const std::string_view word = trimLeft(line);
    if (word.empty()) continue;
    if (word[0] == 'd' && !found.date) found.date = clockDateOf(line);
    if (word[0] == 't' && !found.time) found.time = clockTimeOf(line);
    if (line[0] == '#' && !found.exportHeader) {
      found.exportHeader = exportHeaderOf(line, nullptr);
    }
    if (found.date && found.time && found.exportHeader) return content.size();
  }
  return lines.at();
}

size_t clockSource(const std::vector<ClockLines>& sections) {
  for (size_t k = 0; k < sections.size(); k++) {
    if (sections[k].date && sections[k].time) return k;
  }
  for (size_t k = 0; k < sections.size(); k++) {
    if (sections[k].exportHeader) return k;
  }
  return sections.size();
}

std::optional<DateTime> chooseClock(const std::vector<ClockLines>& sections) {
  const size_t k = clockSource(sections);
  if (k == sections.size()) return std::nullopt;
  const ClockLines& s = sections[k];
  if (!(s.date && s.time)) return s.exportHeader;
  DateTime t = *s.date;
  t.hour = s.time->hour;
  t.minute = s.time->minute;
  t.second = s.time->second;
  return t;
}

std::string_view timeTextOf(std::string_view content, const StoryEntry& e) {
  return content.substr(e.offset + e.timeAt, e.timeLength);
}

std::string_view topicsOf(std::string_view content, const StoryEntry& e) {
  return content.substr(e.offset + e.topicsAt, e.topicsLength);
}

void messageInto(std::string_view content, const StoryEntry& e,
                 std::string& out) {
  out.clear();
  Lines lines(content.substr(e.offset, e.end - e.offset));
  std::string_view line;
  uint64_t start = 0;
  if (e.timeAt > 0) {
    // In detail: the item's lines joined with a blank, read as pairs.
    std::string item;
    while (lines.next(line, start)) {
      if (!item.empty()) item += ' ';
      item += printed::trimLeft(line);
    }
    Record pairs;
    std::string dotted;
    printed::readPrintPairs(item, pairs, dotted);
    if (const std::string* message = pairs.get("message")) out = *message;
    return;
  }
  if (!lines.next(line, start)) return;
  const size_t head = e.timeLength + 1 + e.topicsLength;
  if (line.size() > head) out.append(line.substr(head + 1));
  // Each continuation line after a LF, without its CR.
  while (lines.next(line, start)) {
    out.push_back('\n');
    out.append(line);
  }
}

std::string messageOf(std::string_view content, const StoryEntry& e) {
  std::string out;
  messageInto(content, e, out);
  return out;
}

std::vector<OutlineItem> exportOutline(std::string_view content) {
  std::vector<OutlineItem> items;
  Lines lines(content);
  std::string_view line;
  uint64_t start = 0;
  if (!lines.next(line, start) || !exportHeaderOf(line, nullptr)) return items;
  while (lines.next(line, start)) {
    if (!line.empty() && line[0] == '/') {
      items.push_back({std::string(line), lines.number(), start, 0});
    } else if (!items.empty() && !line.empty()) {
      items.back().lines++;
    }
  }
  return items;
}

SectionStory readStory(std::string_view content,
                       const std::optional<DateTime>& clock) {
  StoryScan scan(content, clock);
  while (scan.step(SIZE_MAX)) {
  }
  return scan.take();
}

StoryScan::StoryScan(std::string_view content,
                     const std::optional<DateTime>& clock)
    : content_(content), clock_(clock), seen_(kFactKeys.size(), false) {}

void StoryScan::fact(size_t key, std::string_view value) {
  fact(key, value, number_, start_);
}

void StoryScan::fact(size_t key, std::string_view value, uint64_t line,
                     uint64_t offset) {
  if (seen_[key]) return;
  seen_[key] = true;
  story_.facts.push_back({kFactKeys[key], std::string(value), line, offset});
}

void StoryScan::takeEntries(std::vector<StoryEntry>& out) {
  std::vector<StoryEntry>& entries = story_.entries;
  // The last entry may go on over the lines to come, unless it is closed.
  const size_t done = at_ >= content_.size() || !open_ || entries.empty()
                          ? entries.size()
                          : entries.size() - 1;
  out.insert(out.end(), entries.begin(),
             entries.begin() + static_cast<std::ptrdiff_t>(done));
  entries.erase(entries.begin(),
                entries.begin() + static_cast<std::ptrdiff_t>(done));
}

namespace {

// An item of a log printed in detail that starts on `line`: "time=TIME",
// then " topics=TOPICS" on the same line. Its stamp, and where TIME and
// TOPICS stand and how long TOPICS is; none when the line is no such item
// (or its parts stand too far right to be kept).
struct DetailHead {
  Stamp stamp;
  size_t timeAt;
  size_t topicsAt;
  size_t topicsLength;
};

std::optional<DetailHead> detailHeadOf(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') i++;
  if (line.substr(i, 5) != "time=") return std::nullopt;
  const size_t timeAt = i + 5;
  std::optional<Stamp> stamp = stampAt(line.substr(timeAt));
  if (!stamp) return std::nullopt;
  const size_t topics = line.find(" topics=", timeAt + stamp->length);
  if (topics == std::string_view::npos ||
      line.substr(timeAt + stamp->length, 1) != " ") {
    return std::nullopt;
  }
  const size_t at = topics + 8;
  const size_t length = topicsAt(line, at);
  if (length == 0 || at > 255) return std::nullopt;
  return DetailHead{*stamp, timeAt, at, length};
}

}  // namespace

bool StoryScan::step(size_t budget) {
  budget = std::max<size_t>(budget, 1);
  Lines lines(content_, at_, number_);
  const size_t stop =
      budget >= content_.size() - at_ ? content_.size() : at_ + budget;
  std::string_view line;
  while (lines.at() < stop && lines.next(line, start_)) {
    number_ = lines.number();
    bool entry = false;
    if (auto stamp = stampAt(line)) {
      const size_t topics = topicsAt(line, stamp->length + 1);
      int64_t time = kNoTime;
      if (line.size() > stamp->length && line[stamp->length] == ' ' &&
          topics > 0 && dateStamp(*stamp, clock_, &time)) {
        StoryEntry e;
        e.offset = start_;
        e.end = start_ + line.size();
        e.time = time;
        e.line = number_;
        e.timeLength = static_cast<uint8_t>(stamp->length);
        e.topicsAt = static_cast<uint8_t>(stamp->length + 1);
        e.topicsLength = static_cast<uint32_t>(topics);
        e.severity = severityOf(line.substr(stamp->length + 1, topics));
        story_.entries.push_back(e);
        entry = true;
      }
    } else if (auto head = detailHeadOf(line)) {
      int64_t time = kNoTime;
      if (dateStamp(head->stamp, clock_, &time)) {
        StoryEntry e;
        e.offset = start_;
        e.end = start_ + line.size();
        e.time = time;
        e.line = number_;
        e.timeAt = static_cast<uint8_t>(head->timeAt);
        e.timeLength = static_cast<uint8_t>(head->stamp.length);
        e.topicsAt = static_cast<uint8_t>(head->topicsAt);
        e.topicsLength = static_cast<uint32_t>(head->topicsLength);
        e.severity =
            severityOf(line.substr(head->topicsAt, head->topicsLength));
        story_.entries.push_back(e);
        entry = true;
      }
    }
    if (!entry) {
      if (line.empty()) {
        open_ = false;
      } else if (open_) {
        story_.entries.back().end = start_ + line.size();
      }
    } else {
      open_ = true;
    }
    // Facts, which any line may also be.
    if (line.size() >= 2 && line[0] == '#' && line[1] == ' ') {
      std::string_view version;
      if (exportHeaderOf(line, &version)) fact(0, version);
      static constexpr std::array<std::pair<std::string_view, size_t>, 4>
          kComments = {{{"# model = ", 2},
                        {"# serial number = ", 3},
                        {"# software id = ", 14},
                        {"# system id = ", 15}}};
      for (const auto& [prefix, key] : kComments) {
        if (line.substr(0, prefix.size()) == prefix) {
          const std::string_view value = trimRight(line.substr(prefix.size()));
          if (!value.empty()) fact(key, value);
        }
      }
    } else {
      const std::string_view rest = trimLeft(line);
      const size_t colon = rest.find(':');
      if (colon != std::string_view::npos && colon > 0) {
        const std::string_view key = rest.substr(0, colon);
        for (size_t k = 0; k < 14; k++) {
          if (key != kFactKeys[k]) continue;
          if (auto value = valueOf(line, key)) fact(k, *value);
          break;
        }
      }
      identityOf(line);
    }
  }
  at_ = lines.at();
  const bool more = at_ < content_.size();
  // `/system identity print` prints one line, `name: NAME`, and nothing
  // else; so a content that holds only that line says the identity.
  if (!more && shown_ == 1 && printedName_) {
    fact(kIdentity, *printedName_, printedNameLine_, printedNameOffset_);
  }
  return more;
}

// The export's identity: `set name=` under `/system identity`, on its line
// or after it; and what a print of one name says.
void StoryScan::identityOf(std::string_view line) {
  const std::string_view t = trimLeft(line);
  if (t.empty()) return;
  if (++shown_ == 1) {
    if (auto value = valueOf(line, "name")) {
      printedName_ = std::string(*value);
      printedNameLine_ = number_;
      printedNameOffset_ = start_;
    }
  }
  std::string_view command = t;
  if (t.starts_with('/')) {
    const std::optional<std::string_view> after = afterIdentityMenu(t);
    identityMenu_ = after.has_value();
    if (!after || after->empty()) return;
    command = *after;
  } else if (!identityMenu_) {
    return;
  }
  if (command.starts_with("set ") || command.starts_with("set\t")) {
    // A fact's value is trimmed and never empty.
    if (std::optional<std::string> name = nameValueOf(command.substr(4))) {
      const std::string_view value = trimRight(trimLeft(*name));
      if (!value.empty()) fact(kIdentity, value);
    }
  }
}

}  // namespace rifcat
