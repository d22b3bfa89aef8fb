/*
 * Checks that logs of several sections, held in one index, come out in the right order, counts,
 * filter matches and groups. Each test passes a log through readStory, with a clock or without,
 * and adds the entries under a section number together with the text they point into. After sort,
 * the tests read entries by position, query them, group them or take totals. Most results are
 * flattened to one string, so a single comparison covers both content and order.
 */
#include "rifcat/story_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rifcat {
namespace {

// Two sections' logs, indexed together: the order, the counts and each
// filter of the query.
class StoryIndexTest : public ::testing::Test {
 protected:
  // Section 1 is added before section 0, so ties that come out in section order owe it to sort and
  // not to the order of the add calls.
  void SetUp() override {
    const std::optional<DateTime> clock = DateTime{2024, 6, 15, 12, 0, 0};
    index.add(1, second, readStory(second, clock).entries);
    index.add(0, first, readStory(first, clock).entries);
    index.sort();
  }

  // "section:line" of each match of `q`, in order, then its total.
  std::string run(const StoryQuery& q, size_t limit = 100) const {
    std::vector<size_t> places;
    const size_t total = index.query(q, limit, &places);
    std::string out;
    for (const size_t k : places) {
      const StoryIndex::Item& item = index.at(k);
      out += std::to_string(item.section) + ":" +
             std::to_string(item.entry.line) + " ";
    }
    return out + "= " + std::to_string(total);
  }

  const std::string first =
      "2024-06-15 10:00:00 system,info started\n"
      "2024-06-15 11:00:00 interface,error ether1 Link Down\n"
      "  cable unplugged\n"
      "2024-06-15 11:00:00 system,critical watchdog\n";
  const std::string second =
      "jun/15 10:30:00 dhcp,warning lease for 10.0.0.9\r\n"
      "11:00:00 system,error,critical FAN failure\r\n"
      "feb/29 00:00:00 script,debug leap\r\n";
  StoryIndex index;
};

TEST_F(StoryIndexTest, OrderedByTimeThenFileOrder) {
  // feb/29 of a clock in 2024 is this year's; the two 11:00:00 of section 0
  // come before section 1's.
  EXPECT_EQ(run({}), "1:3 0:1 1:1 0:2 0:4 1:2 = 6");
  EXPECT_EQ(run({}, 2), "1:3 0:1 = 6");
  // The slots run critical, error, warning, info, debug, other, and an entry counts once, under
  // its gravest: the FAN failure is both error and critical but adds only to slot 0, which
  // watchdog brings to 2.
  EXPECT_EQ(index.severities(),
            (std::array<uint64_t, kSeverities>{2, 1, 1, 1, 1, 0}));
  EXPECT_EQ(formatDateTime(dateTimeOf(index.first())), "2024-02-29T00:00:00");
  EXPECT_EQ(formatDateTime(dateTimeOf(index.last())), "2024-06-15T11:00:00");
}

TEST_F(StoryIndexTest, EachFilter) {
  struct Case {
    const char* name;
    StoryQuery q;
    const char* want;
  };
  const int64_t ten = secondsOf({2024, 6, 15, 10, 0, 0});
  const int64_t half = secondsOf({2024, 6, 15, 10, 30, 0});
  // Each helper sets one kind of filter and leaves the rest at defaults that let everything
  // through. Bit n of the mask selects severity slot n, so bits 0 and 2 ask for critical and
  // warning.
  const auto severities = [](unsigned mask) {
    StoryQuery q;
    q.severities = mask;
    return q;
  };
  const auto topics = [](std::vector<std::string> words) {
    StoryQuery q;
    q.topics = std::move(words);
    return q;
  };
  const auto text = [](std::string t) {
    StoryQuery q;
    q.text = std::move(t);
    return q;
  };
  const auto range = [](std::optional<int64_t> from,
                        std::optional<int64_t> to) {
    StoryQuery q;
    q.from = from;
    q.to = to;
    return q;
  };
  const auto shape = [](std::string t) {
    StoryQuery q;
    q.shape = std::move(t);
    return q;
  };
  // Both 0:4 and 1:2 are critical, have the topic system and fall in the range; only the text
  // separates them, so losing that filter in the combination would show.
  StoryQuery all = range(ten, std::nullopt);
  all.severities = 1u << 0;
  all.topics = {"system"};
  all.text = "fan";
  // A topic has to match a whole word and a shape the whole message, while text may match anywhere
  // inside it. Lines are joined by a bare LF, so the CR that ended the FAN line cannot be found.
  const std::vector<Case> cases = {
      {"severities", severities(1u << 0 | 1u << 2), "1:1 0:4 1:2 = 3"},
      {"one topic", topics({"system"}), "0:1 0:4 1:2 = 3"},
      {"all topics present", topics({"system", "critical"}), "0:4 1:2 = 2"},
      {"a topic as a whole word", topics({"sys"}), "= 0"},
      {"text in either case", text("LINK down"), "0:2 = 1"},
      {"text in a continuation", text("unplugged"), "0:2 = 1"},
      {"text across the joining LF", text("down\n  cable"), "0:2 = 1"},
      {"no text across a CR LF", text("failure\r"), "= 0"},
      {"only ASCII letters fold", text("fan FAILURE"), "1:2 = 1"},
      {"an inclusive range", range(ten, half), "0:1 1:1 = 2"},
      {"from alone", range(half, std::nullopt), "1:1 0:2 0:4 1:2 = 4"},
      {"every filter at once", all, "1:2 = 1"},
      {"a message's shape", shape("lease for *"), "1:1 = 1"},
      {"a shape is whole", shape("lease for"), "= 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.q), c.want) << c.name;
}

TEST(StoryIndexGroups, ByShapeMostFirstThenByTheFirstEntry) {
  const std::string log =
      "jun/15 09:00:00 system,info user admin logged in from 10.0.0.1\n"
      "jun/15 09:10:00 system,error,critical login failure for user x\n"
      "jun/15 09:20:00 system,info user root logged in from 10.0.0.2\n"
      "jun/15 09:30:00 system,error login failure for user y\n"
      "jun/15 09:40:00 system,warning fan 2 slow\n";
  // Of a section read with no clock: its entry has no time.
  const std::string undated =
      "jun/15 10:00:00 system,info user guest logged in from 10.0.0.3\n";
  StoryIndex index;
  index.add(0, log, readStory(log, DateTime{2024, 6, 15, 12, 0, 0}).entries);
  index.add(1, undated, readStory(undated, std::nullopt).entries);
  index.sort();
  // The severities print as a raw mask with bit n for slot n: the login failures were one critical
  // and one error, so 1 + 2 gives s3, and info alone gives s8.
  const auto text = [](const std::vector<MessageGroup>& groups) {
    std::string out;
    for (const MessageGroup& g : groups) {
      out += g.shape + " =" + std::to_string(g.count) + " s" +
             std::to_string(g.severities) + " " +
             (g.first == kNoTime ? "-" : formatDateTime(dateTimeOf(g.first))) +
             " " +
             (g.last == kNoTime ? "-" : formatDateTime(dateTimeOf(g.last))) +
             "\n";
    }
    return out;
  };
  // The entry with no time counts, but has no time to bound its group by.
  EXPECT_EQ(text(index.groups({})),
            "user * logged in from * =3 s8 2024-06-15T09:00:00 "
            "2024-06-15T09:20:00\n"
            "login failure for user * =2 s3 2024-06-15T09:10:00 "
            "2024-06-15T09:30:00\n"
            "fan * slow =1 s4 2024-06-15T09:40:00 2024-06-15T09:40:00\n");
  // Entries are filtered before they are grouped. The first login failure ranks as critical, so
  // only the second stays, and the count, the mask and both times shrink to that one entry.
  StoryQuery errors;
  errors.severities = 1u << 1;
  EXPECT_EQ(text(index.groups(errors)),
            "login failure for user * =1 s2 2024-06-15T09:30:00 "
            "2024-06-15T09:30:00\n");
  StoryQuery found;
  found.text = "ROOT";
  EXPECT_EQ(text(index.groups(found)),
            "user * logged in from * =1 s8 2024-06-15T09:20:00 "
            "2024-06-15T09:20:00\n");
  StoryQuery shaped;
  shaped.shape = "fan * slow";
  EXPECT_EQ(index.groups(shaped).size(), 1u);
}

TEST(StoryIndex, EntriesWithNoTimeComeLastInFileOrder) {
  // With no clock, only the line with a full date gets a time, so three leads. The others follow
  // by section, then by line, although section 1 was added first.
  const std::string a = "10:00:00 a one\njan/01 00:00:00 a two\n";
  const std::string b = "2020-01-01 00:00:00 a three\n09:00:00 a four\n";
  StoryIndex index;
  index.add(1, b, readStory(b, std::nullopt).entries);
  index.add(0, a, readStory(a, std::nullopt).entries);
  index.sort();
  std::vector<std::string> messages;
  for (size_t k = 0; k < index.size(); k++) {
    messages.push_back(
        messageOf(index.contentOf(index.at(k)), index.at(k).entry));
  }
  EXPECT_EQ(messages,
            (std::vector<std::string>{"three", "one", "two", "four"}));
  StoryQuery ranged;
  // This bound is low enough for any real date, so the total of 1 shows that entries with no time
  // fail a range. A limit of 0 goes with a null places pointer, and the total is still counted.
  ranged.from = INT64_MIN + 1;
  EXPECT_EQ(index.query(ranged, 0, nullptr), 1u);
  EXPECT_EQ(sizeof(StoryIndex::Item), 48u);
}

TEST(StoryIndexClock, EntriesBeforeTheClockWasSetAndWithNone) {
  // The line is drawn at the start of the year 2000: a time one second earlier counts in before,
  // and midnight itself is firstSet. An entry with no time counts as untimed and not in before, as
  // the third case shows.
  const struct {
    const char* log;
    size_t untimed, before;
    const char* firstSet;  // "" for none
  } cases[] = {
      {"1970-01-01 00:00:05 system,info boot\n"
       "1999-12-31 23:59:59 system,info late\n"
       "2000-01-01 00:00:00 system,info set\n"
       "2025-01-05 09:00:00 system,info later\n",
       0, 2, "2000-01-01T00:00:00"},
      {"1970-01-01 00:00:05 system,info boot\n10:00:00 system,info x\n", 1, 1,
       ""},
      {"10:00:00 system,info x\n", 1, 0, ""},
      {"", 0, 0, ""},
  };
  for (const auto& c : cases) {
    StoryIndex index;
    index.add(0, c.log, readStory(c.log, std::nullopt).entries);
    index.sort();
    EXPECT_EQ(index.untimed(), c.untimed) << c.log;
    EXPECT_EQ(index.beforeClock(), c.before) << c.log;
    EXPECT_EQ(index.firstSet() == kNoTime
                  ? ""
                  : formatDateTime(dateTimeOf(index.firstSet())),
              c.firstSet)
        << c.log;
  }
}

}  // namespace
}  // namespace rifcat
