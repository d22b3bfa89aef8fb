#include "rifcat/story.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "date_forms.h"
#include "printed_text.h"
#include "rifcat/records.h"

namespace rifcat {

namespace {

using namespace calendar;

bool topicChar(char c) {
  return (c >= 'a' && c <= 'z') || digit(c) || c == '-' || c == '_';
}

// TOPICS at line[at]: words of topic characters joined by single commas,
// then the end of the line or a space; its length, or 0.
size_t topicsAt(std::string_view line, size_t at) {
  // An empty word gives 0, which rules out "system,,info" and a trailing comma. `at` may lie past
  // the end of the line, which gives 0 too.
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
      // A LF that ends the content is not followed by one more, empty line.
      at_ = end + 1;
      // A CR is dropped only before a LF; one that ends the content stays in the line.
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
  // timeAt has made sure that rest reaches n + 9, the blank and eight characters of time after the
  // date, so substr cannot throw. In "# 2024-01-02 10:00:00 by RouterOS 7.1", n is 10 and the
  // words start at 19 of rest.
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
  // The date must fill the whole value. The time of day stays unset here, for chooseClock to fill
  // in.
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
    // Each factor exceeds the largest value of the part it makes room for, so comparing the
    // numbers compares month, day and time in that order.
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
      // The log is taken to be no newer than the clock: with a clock of 2024-01-02, dec/31 falls
      // in 2023 and jan/01 in 2024. The chosen year can lack feb/29, hence the check that follows.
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
      // With the clock at 10:00:00, a stamp of 23:50:00 belongs to yesterday. dateTimeOf finds
      // that date across the start of a month or year.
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

std::string_view severityName(Severity s) {
  static constexpr std::array<std::string_view, kSeverities> kNames = {
      "critical", "error", "warning", "info", "debug", "other"};
  // The value of the enumerator is the index, so the names must keep the order of Severity.
  return kNames[static_cast<size_t>(s)];
}

Severity severityOf(std::string_view topics) {
  // The gravest topic wins, which is the one with the lowest number. In "system,info,error",
  // system changes nothing, info sets best to 3, and error, looked for only below 3, lowers it to
  // 1.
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
  // These values change while a device runs, so they say nothing of which device it is or what
  // state it was set up in.
  if (key == "uptime" || key == "cpu-load" || key == "free-memory" ||
      key == "free-hdd-space") {
    return "";
  }
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (key == "version") {
    const size_t channel = value.find(" (");
    // "7.1 (stable)" and "7.1" count as the same version.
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
  // Returning the content's size tells the caller to stop, here because all three are already
  // found. Otherwise the result is the `from` of the next call, with the same `found`.
  if (found.date && found.time && found.exportHeader) return content.size();
  Lines lines(content, std::min(from, content.size()));
  // Comparing the budget with what is left avoids an overflow for SIZE_MAX, and a budget of 0
  // still reads one line. A line begun before `stop` is read to its end, so the result is the
  // start of a line.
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
  // A section with both date and time wins over an export header, even one in an earlier section.
  // A date in one section is not joined with a time in another.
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
  // In an entry printed in detail "time=" stands before TIME, so timeAt is at least 5; in the
  // other kind TIME starts the line.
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
  // For "10:00:00 system,info up" head is 8 + 1 + 11 = 20, the place of the blank after the
  // topics, and the message starts at 21. A line that ends with its topics has no first line of
  // message.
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
  // Without an export header on the very first line there is no outline.
  if (!lines.next(line, start) || !exportHeaderOf(line, nullptr)) return items;
  while (lines.next(line, start)) {
    if (!line.empty() && line[0] == '/') {
      items.push_back({std::string(line), lines.number(), start, 0});
    } else if (!items.empty() && !line.empty()) {
      // Counts the non-empty lines under a path, up to the next line that starts with '/'; those
      // before the first path are not counted.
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
  // Other pairs may stand between TIME and the topics, but a blank must follow TIME directly. In "
  // time=10:00:00 topics=system,info" timeAt is 6, the find gives 14 and the topics start at 22.
  const size_t topics = line.find(" topics=", timeAt + stamp->length);
  if (topics == std::string_view::npos ||
      line.substr(timeAt + stamp->length, 1) != " ") {
    return std::nullopt;
  }
  const size_t at = topics + 8;
  const size_t length = topicsAt(line, at);
  // The entry keeps both places in a single byte; timeAt is the smaller, so testing the topics'
  // place covers it.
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
