/*
 * Checks how the text of a section is read as a story: dated log entries with their continuation
 * lines, facts such as version or identity, the clock that dates incomplete times, and the menu
 * outline of an export. findClockLines looks for clock lines in each content, chooseClock picks
 * one moment from them, and readStory uses it to date the entries. Entries keep offsets into the
 * content instead of copies, so helpers such as messageOf need the very string that was read.
 * StoryScan and findClockLinesFrom do the same work in slices, and the tests hold them to the
 * results of reading at once.
 */
#include "rifcat/story.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace rifcat {
namespace {

// The time defaults to midnight, so a date alone can be written with three numbers. The values are
// not checked, which lets at(0, 0, 0, 10, 23, 45) stand for a time without a date.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return DateTime{y, mo, d, h, mi, s};
}

// The one entry of `line`, dated by `clock`, as "TIME|topics|severity|
// message|time", or "none" when the line is no entry.
std::string entryOf(const std::string& line,
                    const std::optional<DateTime>& clock) {
  const SectionStory story = readStory(line, clock);
  if (story.entries.empty()) return "none";
  // Only the first entry is looked at, which is enough for the one-line cases given here.
  const StoryEntry& e = story.entries[0];
  // The time goes last so that a caller can cut it off after the last '|', even if a message
  // should contain that character. An entry without a time is caught before dateTimeOf, since
  // kNoTime marks the absence of a moment.
  return std::string(timeTextOf(line, e)) + "|" +
         std::string(topicsOf(line, e)) + "|" +
         std::string(severityName(e.severity)) + "|" + messageOf(line, e) +
         "|" +
         (e.time == kNoTime ? "no time" : formatDateTime(dateTimeOf(e.time)));
}

struct EntryCase {
  const char* name;
  const char* line;
  const char* want;
};

// An entry needs a valid time, one space, a list of topics in lower case and then either the end
// of the line or a space. Anything else gives "none", so ordinary text that merely begins with a
// time is not taken for a log. Ranges are checked as well: hour 24, minute 60 and feb/30 are
// refused.
TEST(StoryEntry, EveryFormAndEachLookAlike) {
  // Noon on June 15th lies after the incomplete times in the table, so they fall in 2024, or on
  // that same day when only a time is given.
  const std::optional<DateTime> clock = at(2024, 6, 15, 12, 0, 0);
  // The severity is the gravest one named, wherever it stands: "debug,error,critical,info" is
  // critical. Topics that name none, or only contain such a word as "errors" does, give "other".
  // One space ends the topics and a second one belongs to the message, so "a  b" has the message "
  // b". In the detailed form pairs that are not needed, such as buffer=memory, are passed over,
  // and the escapes inside a quoted message are undone.
  const std::vector<EntryCase> cases = {
      {"an older year", "dec/30/2023 23:59:58 system,info rebooted",
       "dec/30/2023 23:59:58|system,info|info|rebooted|2023-12-30T23:59:58"},
      {"RouterOS 7.10's date", "2024-03-01 08:00:00 dhcp,warning lease",
       "2024-03-01 08:00:00|dhcp,warning|warning|lease|2024-03-01T08:00:00"},
      {"this year", "mar/02 01:02:03 interface,error link down",
       "mar/02 01:02:03|interface,error|error|link down|2024-03-02T01:02:03"},
      {"today", "10:11:12 system,critical watchdog",
       "10:11:12|system,critical|critical|watchdog|2024-06-15T10:11:12"},
      {"a month in any case", "JUN/15 11:00:00 a b",
       "JUN/15 11:00:00|a|other|b|2024-06-15T11:00:00"},
      {"no message", "10:00:00 script",
       "10:00:00|script|other||2024-06-15T10:00:00"},
      {"an empty message", "10:00:00 script ",
       "10:00:00|script|other||2024-06-15T10:00:00"},
      {"a message that starts with a space", "10:00:00 a  b",
       "10:00:00|a|other| b|2024-06-15T10:00:00"},
      {"digits, dashes and underscores in topics",
       "10:00:00 ospf-v3,l2_tp9,debug x",
       "10:00:00|ospf-v3,l2_tp9,debug|debug|x|2024-06-15T10:00:00"},
      {"critical over the rest", "10:00:00 debug,error,critical,info x",
       "10:00:00|debug,error,critical,info|critical|x|2024-06-15T10:00:00"},
      {"a severity only as a whole word", "10:00:00 errors,informational x",
       "10:00:00|errors,informational|other|x|2024-06-15T10:00:00"},
      {"two spaces before the topics", "10:00:00  system,info x", "none"},
      {"an empty topic", "10:00:00 system,,info x", "none"},
      {"a topic that ends in a comma", "10:00:00 system, x", "none"},
      {"a capital in a topic", "10:00:00 System,info x", "none"},
      {"leading spaces", " 10:00:00 system,info x", "none"},
      {"no topics", "10:00:00", "none"},
      {"no topics after the space", "10:00:00 ", "none"},
      {"a topic followed by a colon", "10:00:00 system: x", "none"},
      {"hour 24", "24:00:00 a x", "none"},
      {"minute 60", "10:60:00 a x", "none"},
      {"second 60", "10:00:60 a x", "none"},
      {"one digit", "1:00:00 a x", "none"},
      {"no such month", "foo/01 10:00:00 a x", "none"},
      {"feb/30", "feb/30 10:00:00 a x", "none"},
      {"jun/31/2024", "jun/31/2024 10:00:00 a x", "none"},
      {"month 13", "2024-13-01 10:00:00 a x", "none"},
      {"day 00", "2024-01-00 10:00:00 a x", "none"},
      {"a date without its time", "2024-01-01 a x", "none"},
      {"a slash date with dashes", "2024/01/01 10:00:00 a x", "none"},
      {"feb/29 in a leap year", "feb/29/2024 10:00:00 a x",
       "feb/29/2024 10:00:00|a|other|x|2024-02-29T10:00:00"},
      {"feb/29 in a year that lacks it", "feb/29/2023 10:00:00 a x", "none"},
      // A log printed in detail.
      {"in detail", " time=jun/14 14:27:01 topics=script,info message=\"say \\\"hi\\\"\"",
       "jun/14 14:27:01|script,info|info|say \"hi\"|2024-06-14T14:27:01"},
      {"in detail, a pair between", "time=10:00:00 buffer=memory topics=system,error message=x",
       "10:00:00|system,error|error|x|2024-06-15T10:00:00"},
      {"in detail, no message", "time=2024-01-02 10:00:00 topics=a",
       "2024-01-02 10:00:00|a|other||2024-01-02T10:00:00"},
      {"in detail, no topics", "time=10:00:00 message=x", "none"},
      {"in detail, a time it cannot read", "time=jun/31 10:00:00 topics=a", "none"},
      {"in detail, the time not first", "topics=a time=10:00:00", "none"},
  };
  for (const EntryCase& c : cases) {
    EXPECT_EQ(entryOf(c.line, clock), c.want) << c.name;
  }
}

// A date without a year takes the clock's year, or the year before if that would put it after the
// clock; a time alone takes the clock's day or the day before in the same way. The comparison is
// strict: with a clock of 2025-01-02 03:00:00, "jan/02 03:00:00" is in 2025 and "jan/02 03:00:01"
// in 2024.
TEST(StoryEntry, TheClockDatesWhatTheLineLeavesOut) {
  // The year is chosen first and the day checked in it. With the clock at 2025-03-01, feb/29 is
  // not later, stays in 2025 and is no entry; with the clock at 2025-02-01 it moves to 2024, where
  // the day exists. Without a clock the day only has to exist in some year, so feb/29 is an entry
  // with no time while feb/30 is none.
  const std::vector<std::tuple<const char*, std::optional<DateTime>,
                               const char*, const char*>>
      cases = {
          {"a day after the clock's is last year", at(2025, 1, 2, 3, 0, 0),
           "dec/30 10:00:00 a x", "2024-12-30T10:00:00"},
          {"the clock's own moment is this year", at(2025, 1, 2, 3, 0, 0),
           "jan/02 03:00:00 a x", "2025-01-02T03:00:00"},
          {"a second after it is last year", at(2025, 1, 2, 3, 0, 0),
           "jan/02 03:00:01 a x", "2024-01-02T03:00:01"},
          {"feb/29 is checked in the year taken", at(2024, 3, 1),
           "feb/29 10:00:00 a x", "2024-02-29T10:00:00"},
          {"feb/29 taken into a year that lacks it", at(2025, 3, 1),
           "feb/29 10:00:00 a x", "none"},
          {"feb/29 after the clock's day goes to the year before",
           at(2025, 2, 1), "feb/29 10:00:00 a x", "2024-02-29T10:00:00"},
          {"a time alone before the clock is of the clock's day",
           at(2025, 3, 1, 10, 0, 47), "10:00:46 a x", "2025-03-01T10:00:46"},
          {"a time alone at the clock's moment is of its day",
           at(2025, 3, 1, 10, 0, 47), "10:00:47 a x", "2025-03-01T10:00:47"},
          {"a time alone after the clock is of the day before",
           at(2025, 3, 1, 10, 0, 47), "11:11:43 a x", "2025-02-28T11:11:43"},
          {"the day before may be last year", at(2025, 1, 1, 0, 0, 10),
           "00:00:11 a x", "2024-12-31T00:00:11"},
          {"no clock: feb/29 is an entry with no time", std::nullopt,
           "feb/29 10:00:00 a x", "no time"},
          {"no clock: feb/30 is none", std::nullopt, "feb/30 10:00:00 a x",
           "none"},
          {"no clock: the time alone has no time", std::nullopt, "10:00:00 a x",
           "no time"},
          {"no clock: a full date stands", std::nullopt,
           "2023-05-06 07:08:09 a x", "2023-05-06T07:08:09"},
      };
  for (const auto& [name, clock, line, want] : cases) {
    const std::string got = entryOf(line, clock);
    // These cases are about the date alone, so the part after the last '|' is kept. "none" has no
    // parts and is passed through.
    const std::string time =
        got == "none" ? "none" : got.substr(got.rfind('|') + 1);
    EXPECT_EQ(time, want) << name;
  }
}

TEST(StoryEntry, ContinuationsCrLfAndLineNumbers) {
  // Lines that are no entry are joined to the entry above them until a blank line, so "preamble"
  // and "not joined" belong to nothing. The line endings are mixed on purpose: a joined message
  // has LF alone, whichever ending the content used.
  const std::string content =
      "preamble\r\n"
      "10:00:00 system,error first\r\n"
      "  goes on\r\n"
      "and on\r\n"
      "\r\n"
      "not joined\n"
      "10:00:01 system,info second\n"
      "2024-01-01 10:00:00 a third\n"
      "10:00:02 a\n"
      "then more";
  const SectionStory story = readStory(content, at(2024, 6, 15));
  // The checks below index and compare the entries, so a wrong count ends the test here.
  ASSERT_EQ(story.entries.size(), 4u);
  std::vector<std::string> messages;
  std::vector<uint64_t> lines;
  for (const StoryEntry& e : story.entries) {
    messages.push_back(messageOf(content, e));
    lines.push_back(e.line);
  }
  // The last message begins with a line feed because its first line has topics but no message, and
  // the continuation is still put on a line of its own. The parentheses around the vector keep the
  // commas in its braces from being read as separators between macro arguments.
  EXPECT_EQ(messages,
            (std::vector<std::string>{"first\n  goes on\nand on", "second",
                                      "third", "\nthen more"}));
  EXPECT_EQ(lines, (std::vector<uint64_t>{2, 7, 8, 9}));
  // In detail, an item's lines are joined before its pairs are read, and a
  // blank line ends it.
  const std::string detail =
      " time=10:00:00 topics=system,info message=\"one\r\n"
      "    two\"\r\n\r\n"
      "not joined\n"
      " time=10:00:01 topics=a message=b\n";
  const SectionStory inDetail = readStory(detail, at(2024, 6, 15));
  ASSERT_EQ(inDetail.entries.size(), 2u);
  // Unlike in the plain form, where the break and the indentation are kept, here the line break
  // and the four spaces after it become a single space, and the quoted value may run across them.
  EXPECT_EQ(messageOf(detail, inDetail.entries[0]), "one two");
  EXPECT_EQ(messageOf(detail, inDetail.entries[1]), "b");
  EXPECT_EQ(inDetail.entries[1].line, 5u);
  // A CR in the middle of a line is kept; only the one before LF goes.
  const std::string cr = "10:00:00 a x\ry\r\n";
  // The story is a temporary, but it lives until the end of the full expression, and messageOf has
  // read the entry by then.
  EXPECT_EQ(messageOf(cr, readStory(cr, std::nullopt).entries.at(0)), "x\ry");
}

// A story as text: each entry's place and parts, then each fact.
std::string storyText(const SectionStory& story) {
  std::string out;
  // The fields are written as raw numbers, so two stories give the same text only if their
  // offsets, lengths and line numbers agree too, and not just what a reader would see.
  for (const StoryEntry& e : story.entries) {
    out += std::to_string(e.offset) + "-" + std::to_string(e.end) + " t" +
           std::to_string(e.time) + " l" + std::to_string(e.line) + " " +
           std::to_string(e.timeLength) + "/" + std::to_string(e.topicsLength) +
           " s" + std::to_string(static_cast<int>(e.severity)) + "\n";
  }
  for (const StoryFact& f : story.facts) {
    out += std::string(f.key) + "=" + f.value + " l" + std::to_string(f.line) +
           " @" + std::to_string(f.offset) + "\n";
  }
  return out;
}

TEST(StoryScan, EverySliceGivesTheStoryReadAtOnce) {
  // Entries that go on over lines, a blank line that ends one, CR LF,
  // facts seen twice, and a last line with no LF: a slice may end after
  // any of them.
  const std::string content =
      "                  version: 7.16.2\r\n"
      "10:00:00 system,error first\r\n"
      "  goes on\r\n"
      "\r\n"
      "not joined\n"
      "jan/02 10:00:01 system,info second\n"
      "  more\n"
      "                  version: 6.0\n"
      "# software id = ABCD\n"
      "10:00:02 a\n"
      "then more";
  // A fixed clock is needed because the content holds a date without a year and times without a
  // date; both ways of reading must date them alike.
  const std::optional<DateTime> clock = at(2024, 6, 15, 12);
  const std::string whole = storyText(readStory(content, clock));
  // Makes sure the content really yields facts. Otherwise a scan that lost them could still match
  // the story it is compared with.
  ASSERT_NE(whole.find("software-id=ABCD"), std::string::npos);
  // The budgets run from 0, where a step must still move forward, through every length up to one
  // more than the content, where a single slice can hold it all.
  for (size_t budget = 0; budget <= content.size() + 1; budget++) {
    // The slices share one scan because an entry or a fact may be begun in one and finished in
    // another.
    StoryScan scan(content, clock);
    size_t steps = 0;
    while (scan.step(budget)) ASSERT_LT(++steps, content.size()) << budget;
    EXPECT_EQ(storyText(scan.take()), whole) << "budget " << budget;
    // The entries taken after each slice, then the rest, are the same.
    StoryScan taken(content, clock);
    std::vector<StoryEntry> entries;
    bool more = true;
    // Entries are taken once more after the step that returns false, so that the last one is
    // collected as well. An entry may still gain lines in a later slice, so one handed out too
    // early would have the wrong end and fail the comparison.
    while (more) {
      more = taken.step(budget);
      taken.takeEntries(entries);
    }
    SectionStory rest = taken.take();
    // The entries already handed out must not come back with the rest. They are put in place again
    // below so that the whole story can be compared.
    EXPECT_TRUE(rest.entries.empty());
    rest.entries = entries;
    EXPECT_EQ(storyText(rest), whole) << "budget " << budget;
  }
  StoryScan empty("", clock);
  // An empty content has nothing left to do after the first step.
  EXPECT_FALSE(empty.step(1));
  EXPECT_EQ(storyText(empty.take()), "");
}

TEST(StoryClock, FromTheFirstSectionWithBothElseAnExportHeader) {
  const ClockLines print = findClockLines(
      "                  time: 10:23:45\n"
      "                  date: dec/21/2026   \n"
      "  time-zone-autodetect: yes\n");
  // The date and the time come from separate lines and are kept apart, each with the other's
  // fields at zero. Surrounding blanks are ignored, and time-zone-autodetect is not mistaken for
  // the time.
  EXPECT_EQ(print.date, at(2026, 12, 21));
  EXPECT_EQ(print.time, at(0, 0, 0, 10, 23, 45));
  const ClockLines iso = findClockLines("date: 2026-12-20\ntime: 01:02:03\n");
  const ClockLines dateOnly = findClockLines("date: 2020-01-01\n");
  const ClockLines timeOnly = findClockLines("time: 05:00:00\n");
  const ClockLines header = findClockLines(
      "# 2026-12-19 08:00:01 by RouterOS 7.16.2\n# software id = X\n");
  // Each of these misses by one thing: a day 32, an hour 25, no space after the colon, no space
  // after the '#', and a header that does not name RouterOS.
  const ClockLines none = findClockLines(
      "date: dec/32/2026\ntime: 25:00:00\ndate:2026-01-01\n"
      "#2026-12-19 08:00:01 by RouterOS 7\n# 2026-12-19 08:00:01 by Linux\n");
  EXPECT_FALSE(none.date || none.time || none.exportHeader);

  // The header and the two halves come first, yet the section that has both a date and a time
  // wins. dateOnly and timeOnly are not combined, since they come from different sections and need
  // not belong to the same moment.
  EXPECT_EQ(chooseClock({header, dateOnly, timeOnly, print, iso}),
            at(2026, 12, 21, 10, 23, 45));
  // No section has both a date and a time here, so the export header supplies the clock although
  // it is last in the list.
  EXPECT_EQ(chooseClock({dateOnly, timeOnly, header}),
            at(2026, 12, 19, 8, 0, 1));
  // A date without a time is not enough for a clock, and neither is an empty list; the answer is
  // then no clock, not a guess.
  EXPECT_EQ(chooseClock({none, dateOnly}), std::nullopt);
  EXPECT_EQ(chooseClock({}), std::nullopt);
}

TEST(StoryClock, FoundASliceAtATimeAsAtOnce) {
  const std::string content =
      "dec/01 08:00:02 system,info a date-like word that is no date\n"
      "                  time: 10:23:45\n"
      "# 2026-12-19 08:00:01 by RouterOS 7.16.2\n"
      "                  date: dec/21/2026\n"
      "                  date: jan/01/2020\n";
  const ClockLines whole = findClockLines(content);
  // All three have to be present in the reference, or the comparisons below would only show that
  // nothing equals nothing.
  ASSERT_TRUE(whole.date && whole.time && whole.exportHeader);
  for (size_t budget = 0; budget <= content.size() + 1; budget++) {
    ClockLines found;
    // Hides the helper at() within the loop. It holds the place where the next slice begins, which
    // each call returns, while `found` carries what earlier slices saw.
    size_t at = 0;
    size_t steps = 0;
    while (at < content.size()) {
      at = findClockLinesFrom(content, at, budget, found);
      // Without this limit a call that returned the place it was given, most likely with a budget
      // of 0, would keep the loop running forever.
      ASSERT_LT(++steps, content.size()) << budget;
    }
    EXPECT_EQ(found.date, whole.date) << budget;
    EXPECT_EQ(found.time, whole.time) << budget;
    EXPECT_EQ(found.exportHeader, whole.exportHeader) << budget;
  }
  // Once all three are found, there is no more to look for.
  ClockLines all = whole;
  // The place returned is the end of the content even though the budget is 1, so a caller's loop
  // ends at once instead of walking through the rest.
  EXPECT_EQ(findClockLinesFrom(content, 0, 1, all), content.size());
}

TEST(StoryFacts, KeysOfThePrintsAndTheExportHeader) {
  const std::string content =
      "                   uptime: 3d4h12m51s\n"
      "                  version: 7.16.2 (stable)  \n"
      "                      cpu: ARM64\n"
      "                cpu-count: 4\n"
      "                 cpu-load: 3%\n"
      "              free-memory: 812.5MiB\n"
      "             total-memory: 1024.0MiB\n"
      "           free-hdd-space: 100.0MiB\n"
      "          total-hdd-space: 128.0MiB\n"
      "        architecture-name: arm64\n"
      "               board-name: RB5009UG+S+\n"
      "                   model: RB5009UG+S+\n"
      "            serial-number: HE0123456\n"
      "         current-firmware: 7.16.2\n"
      "                  version: 6.0 (a second one)\n"
      "                    empty: \n"
      "                   uptime:\n"
      "# 2026-12-19 08:00:01 by RouterOS 7.15\n"
      "# software id = ABCD-1234\n"
      "# system id = xyz  \n"
      "# serial number = ignored, seen already\n"
      "# model = \n"
      "  cpu:no space\n";
  // Facts do not depend on the clock, so none is given.
  const SectionStory story = readStory(content, std::nullopt);
  std::vector<std::string> got;
  for (const StoryFact& f : story.facts) {
    got.push_back(std::string(f.key) + "=" + f.value + "@" +
                  std::to_string(f.line));
  }
  // The facts are expected in the order of their lines, each with the line of its first value.
  // Blanks around a value are gone: "7.16.2 (stable)  " is listed without its trailing spaces.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "uptime=3d4h12m51s@1", "version=7.16.2 (stable)@2",
                     "cpu=ARM64@3", "cpu-count=4@4", "cpu-load=3%@5",
                     "free-memory=812.5MiB@6", "total-memory=1024.0MiB@7",
                     "free-hdd-space=100.0MiB@8", "total-hdd-space=128.0MiB@9",
                     "architecture-name=arm64@10", "board-name=RB5009UG+S+@11",
                     "model=RB5009UG+S+@12", "serial-number=HE0123456@13",
                     "current-firmware=7.16.2@14", "software-id=ABCD-1234@19",
                     "system-id=xyz@20"}));
  // An export's header gives the version where nothing came before it.
  const SectionStory exported = readStory(
      "# jan/02/2024 10:00:00 by RouterOS 6.49.7\n# model = RB4011\n"
      "# serial number = X1\n",
      std::nullopt);
  // The header line yields the version here because no earlier line did, so three lines give three
  // facts.
  ASSERT_EQ(exported.facts.size(), 3u);
  EXPECT_EQ(exported.facts[0].key, "version");
  EXPECT_EQ(exported.facts[0].value, "6.49.7");
  EXPECT_EQ(exported.facts[1].value, "RB4011");
  EXPECT_EQ(exported.facts[2].key, "serial-number");
}

TEST(StoryOutline, TheMenuPathsOfAnExportWithTheirLines) {
  const std::string exported =
      "# 2024-01-02 10:00:00 by RouterOS 7.13\r\n"
      "# software id = X\r\n"
      "/interface bridge\r\n"
      "add name=bridge1\r\n"
      "\r\n"
      "/ip address\n"
      "add address=10.0.0.1/24 interface=bridge1\n"
      "add address=10.0.1.1/24 interface=ether2\n"
      "/system identity\n";
  std::vector<std::string> got;
  for (const OutlineItem& item : exportOutline(exported)) {
    // The offset is checked by cutting the path's length out of the content: it must point at the
    // slash, also where the lines before it end in CR LF.
    got.push_back(item.path + "@" + std::to_string(item.line) + "+" +
                  std::to_string(item.lines) + " " +
                  std::string(exported.substr(item.offset, item.path.size())));
  }
  EXPECT_EQ(
      got, (std::vector<std::string>{"/interface bridge@3+1 /interface bridge",
                                     "/ip address@6+2 /ip address",
                                     "/system identity@9+0 /system identity"}));
  // Only a content that begins with the header is an export.
  EXPECT_TRUE(
      exportOutline("\n# 2024-01-02 10:00:00 by RouterOS 7.13\n/ip\n").empty());
  EXPECT_TRUE(exportOutline("/ip address\nadd\n").empty());
}

TEST(StoryFacts, TheIdentity) {
  // A name counts as the identity only where its surroundings say so: in a set under /system
  // identity, on one line or after the menu line, or in a print whose only key is name. With an
  // mtu beside it, or under another menu, the same word names something else. Quotes and escapes
  // are undone, blanks are trimmed, and an empty name gives no fact.
  const struct {
    const char* name;
    const char* content;
    const char* want;  // "value@line", or "" for none
  } cases[] = {
      {"ExportMenuThenSet", "/ip pool\nadd name=p\n/system identity\nset name=edge\n",
       "edge@4"},
      {"OnOneLineQuoted", "/system identity set name=\"my \\\"r\\\"\"\n",
       "my \"r\"@1"},
      {"V7SlashForm", "/system/identity/set name=r7\n", "r7@1"},
      {"IdentityPrint", "\n  name: MikroTik\n\n", "MikroTik@2"},
      {"ANameAmongOtherKeys", "  name: ether1\n   mtu: 1500\n", ""},
      {"AnotherMenusName", "/interface bridge\nset name=br\n", ""},
      {"TheMenuEnded", "/system identity\n/ip pool\nset name=p\n", ""},
      {"AnEmptyName", "/system identity\nset name=\"\n", ""},
      {"BlanksAroundTheName", "/system identity\nset name=\" r1 \"\n", "r1@2"},
  };
  for (const auto& c : cases) {
    const SectionStory story = readStory(c.content, std::nullopt);
    std::string got;
    for (const StoryFact& f : story.facts) {
      // `got` stays empty when the story has no identity, which is what the cases with "" expect.
      // The loop does not stop at the first match, so of several identities the last would be
      // compared.
      if (f.key == "identity") got = f.value + "@" + std::to_string(f.line);
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// Pins down which part of a value counts when two are compared. A version loses the closed
// parenthesis at its end, so "7.16.2 (stable)" and "7.16.2" are the same, while "7.16 (x" has no
// closing parenthesis and is kept whole. Readings that change from one moment to the next, such as
// uptime, cpu-load and free-memory, give an empty string, as does an empty value.
TEST(StoryFact, WhatTellsTwoValuesApart) {
  const struct {
    const char* key;
    const char* value;
    const char* identity;
  } cases[] = {
      {"version", "7.16.2 (stable)", "7.16.2"},
      {"version", "7.16.2", "7.16.2"},
      {"version", "7.17beta4 (testing)", "7.17beta4"},
      {"version", "6.49 (long-term) ", "6.49"},
      {"version", "7.16 (x", "7.16 (x"},
      {"model", "RB750Gr3", "RB750Gr3"},
      {"board-name", " hEX ", "hEX"},
      {"uptime", "3d4h", ""},
      {"cpu-load", "3%", ""},
      {"free-memory", "40.2MiB", ""},
      {"free-hdd-space", "1MiB", ""},
      {"serial-number", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(factIdentity(c.key, c.value), c.identity)
        << c.key << "=" << c.value;
  }
}

}  // namespace
}  // namespace rifcat
