// The story of a support file, read from its sections' content: the log
// entries in them, the clock that dates the entries whose lines leave out
// the year or the date, and the facts about the router (its version, board,
// serial number, uptime, memory...). Apart from the command line's path:
// the viewer's engines and other front ends use it.
//
// A content is read as lines split at LF; a CR right before the LF is not
// part of its line. Lines are numbered from 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rifcat/calendar.h"

namespace rifcat {

enum class Severity : uint8_t {
  kCritical = 0,
  kError,
  kWarning,
  kInfo,
  kDebug,
  kOther
};
constexpr int kSeverities = 6;
// "critical", "error", "warning", "info", "debug", "other".
std::string_view severityName(Severity s);
// From the topics: critical if one is "critical", else error, else warning,
// else info, else debug, else other.
Severity severityOf(std::string_view topics);

// What one section says of the file's clock: its first line "date: D" and
// its first line "time: HH:MM:SS" (of /system clock print), and its first
// export header "# D HH:MM:SS by RouterOS V".
struct ClockLines {
  std::optional<DateTime> date;  // its time of day is zero
  std::optional<DateTime> time;  // its date is zero
  std::optional<DateTime> exportHeader;
};
ClockLines findClockLines(std::string_view content);
// The same a slice at a time: looks from byte `from`, at a line's start,
// through whole lines until at least `budget` bytes have been looked at,
// adding what it finds to `found`; returns where to go on, or the content's
// size once there is no more to look for.
size_t findClockLinesFrom(std::string_view content, size_t from, size_t budget,
                          ClockLines& found);

// The file's clock, from each section's ClockLines in file order: the first
// section that has both a date and a time; failing that, the first export
// header; failing that, none.
std::optional<DateTime> chooseClock(const std::vector<ClockLines>& sections);
// Which of `sections` chooseClock() takes the clock from, or
// sections.size() when there is none.
size_t clockSource(const std::vector<ClockLines>& sections);

// A line "TIME TOPICS" or "TIME TOPICS MESSAGE", with the lines that
// continue it (not empty, not entries themselves); or an item of a log
// printed in detail, "time=TIME topics=TOPICS message=\"...\"" (the pairs as
// `print` writes them, over the lines of the item). Its parts are found in
// the content by the offsets here; messageOf() puts the message together.
struct StoryEntry {
  uint64_t offset = 0;     // where its first line starts
  uint64_t end = 0;        // where its last line ends, before its CR LF or LF
  int64_t time = kNoTime;  // secondsOf() its time, as written or inferred
  uint64_t line = 0;       // its first line's number
  uint32_t topicsLength = 0;  // TOPICS: [offset + topicsAt, + topicsLength)
  uint8_t timeLength = 0;     // TIME: [offset + timeAt, + timeLength)
  Severity severity = Severity::kOther;
  uint8_t timeAt = 0;  // 0, or after "time=" in a log printed in detail
  uint8_t topicsAt = 0;
};

std::string_view timeTextOf(std::string_view content, const StoryEntry& e);
std::string_view topicsOf(std::string_view content, const StoryEntry& e);
// The rest of the first line after TOPICS and one space (empty when there
// is none), then each continuation line after a LF; in detail, the value
// of `message`, unquoted.
std::string messageOf(std::string_view content, const StoryEntry& e);
// The same, into `out` (emptied first), so that its memory serves again.
void messageInto(std::string_view content, const StoryEntry& e,
                 std::string& out);

// A message with what varies from one entry to the next written as "*",
// so that entries that say the same thing group together:
//  - an address or a number standing as a word of its own: a run of
//    digits, hexadecimal letters, ':' and '.' (with a "/" prefix length
//    after it) that holds a digit or two ':' (IPv4, IPv6, MAC addresses,
//    times, versions, numbers), without a '.' or ':' that ends it;
//  - a MAC address written with '-' (six pairs of hexadecimal digits);
//  - any other run of digits, inside a word as well ("ether*");
//  - the word after "user", "from", "via" or "by" (in either case), less
//    the ',', '.', ';', ':' or ')' that ends it, quoted or not.
// "login failure for user admin from 10.0.0.1 via ssh" and "login failure
// for user root from 10.0.0.2 via telnet" are both "login failure for user
// * from * via *".
std::string messageShape(std::string_view message);
// The same, into `out` (emptied first).
void messageShapeInto(std::string_view message, std::string& out);

// A line "KEY: VALUE" of /system resource print or /system routerboard
// print, for the keys below, or one of an export's header comments.
struct StoryFact {
  std::string_view key;  // one of kFactKeys
  std::string value;
  uint64_t line = 0;
  uint64_t offset = 0;  // where its line starts
};
// Every key a fact may have.
extern const std::vector<std::string_view> kFactKeys;

// What tells two values of a fact about what the router is apart, so that
// a file that gives two can be flagged: a version without its channel
// ("7.16.2 (stable)" and an export header's "7.16.2" are one), any other
// value as it stands. Empty for a fact that changes as the router runs
// (uptime, loads, free memory and space), which a file's prints may
// rightly differ on, and for an empty value.
std::string factIdentity(std::string_view key, std::string_view value);

struct SectionStory {
  std::vector<StoryEntry> entries;
  // The first of each key in the section, in the order found.
  std::vector<StoryFact> facts;
};

// One menu path of an export, a line that begins with "/".
struct OutlineItem {
  std::string path;
  uint64_t line = 0;
  uint64_t offset = 0;  // where its line starts
  uint64_t lines = 0;   // the lines after it, up to the next path or the end
};

// The menu paths of an export, in order: a content whose first line is an
// export's header ("# D HH:MM:SS by RouterOS V"); empty for any other.
std::vector<OutlineItem> exportOutline(std::string_view content);

// The entries and the facts of one section's content, each entry dated by
// `clock` where its line leaves out the year or the date. Throws
// std::bad_alloc when the memory cannot be had.
SectionStory readStory(std::string_view content,
                       const std::optional<DateTime>& clock);

// readStory() a slice at a time, so that a front end can answer other
// requests between slices: the same story, however the slices fall. The
// content must stay where it is until the scan is done.
class StoryScan {
 public:
  StoryScan(std::string_view content, const std::optional<DateTime>& clock);
  // Reads whole lines until at least `budget` bytes have been read, or the
  // content ends; returns whether any remain. Throws std::bad_alloc.
  bool step(size_t budget);
  // How much of the content has been read.
  size_t offset() const { return at_; }
  // Moves the entries read so far that the lines still to come cannot
  // change to the end of `out`: all of them once step() has returned false.
  void takeEntries(std::vector<StoryEntry>& out);
  // The story read so far, less the entries taken; all of it once step()
  // has returned false.
  SectionStory take() { return std::move(story_); }

 private:
  void fact(size_t key, std::string_view value);
  void fact(size_t key, std::string_view value, uint64_t line, uint64_t offset);
  void identityOf(std::string_view line);
  static constexpr size_t kIdentity = 16;  // in kFactKeys
  std::string_view content_;
  std::optional<DateTime> clock_;
  size_t at_ = 0;        // where the next line starts
  uint64_t number_ = 0;  // the last line's number
  uint64_t start_ = 0;   // where the last line starts
  bool open_ = false;    // the last line belongs to an entry
  std::vector<bool> seen_;
  SectionStory story_;
  bool identityMenu_ = false;  // the export's last menu is /system identity
  uint64_t shown_ = 0;         // lines that are not blank
  std::optional<std::string> printedName_;  // the first line's `name: `
  uint64_t printedNameLine_ = 0;
  uint64_t printedNameOffset_ = 0;
};

}  // namespace rifcat
