#include "rifcat/file_story.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rifcat {
namespace {

// Sections with entries at equal times across sections, lines with no
// date (dated by the clock, or with none), a binary one and an empty one.
const std::vector<std::string> kSections = {
    "date: jan/02/2025\ntime: 00:30:00\n",
    "00:10:00 system,info same time, later section\n"
    "2025-01-01 10:00:00 system,error one\n",
    "2025-01-01 10:00:00 interface,warning tie with section 1\n"
    "jan/01 09:00:00 dhcp,info no year\n",
    std::string("\x00\x01 binary 2025-01-01 10:00:00 system,info x\n", 45),
    "",
    "version: 7.16.2 (stable)\nuptime: 1d\n"
    "00:10:00 system,critical the same second again\n",
    "# jan/03/2025 10:00:00 by RouterOS 7.15\nversion: 7.15\n",
};

// "section:line" of each entry in the merged order.
std::string orderOf(const StoryIndex& index) {
  std::string out;
  for (size_t k = 0; k < index.size(); k++)
    out += std::to_string(index.at(k).section) + ":" +
           std::to_string(index.at(k).entry.line) + " ";
  return out;
}

TEST(FileStory, ChoosesTheClockAndTheFirstFactOfEachKeyInFileOrder) {
  FileStory story;
  for (size_t k = 0; k < kSections.size(); k++) {
    ByteBuffer content;
    ASSERT_TRUE(content.append(kSections[k].data(), kSections[k].size()));
    story.add(static_cast<int32_t>(k + 1), content);
  }
  story.finish();
  ASSERT_TRUE(story.clock());
  EXPECT_EQ(formatDateTime(*story.clock()), "2025-01-02T00:30:00");
  std::string facts;
  for (const FileFact& f : story.facts())
    facts += std::string(f.key) + "=" + f.value + "@" +
             std::to_string(f.section) + ":" + std::to_string(f.line) + " ";
  EXPECT_EQ(facts, "version=7.16.2 (stable)@6:1 uptime=1d@6:2 ");
  // The binary section (4) tells nothing; entries in time order, ties in
  // file order.
  EXPECT_EQ(orderOf(story.index()), "3:2 2:2 3:1 2:1 6:3 ");
}

// What a story holds is what it took over, shrunk to its size, not the
// room the decoder made for a content: the indexer reads files ahead by it.
TEST(FileStory, HoldsTheContentsItTookOverAtTheirSize) {
  FileStory story;
  for (size_t k = 0; k < kSections.size(); k++) {
    ByteBuffer content;
    ASSERT_TRUE(content.reserve(size_t{1} << 20));
    ASSERT_TRUE(content.append(kSections[k].data(), kSections[k].size()));
    story.add(static_cast<int32_t>(k + 1), content);
  }
  story.finish();
  // Sections 2, 3 and 6 have entries: a page or so each, where the room
  // made for them was a MiB each.
  EXPECT_GE(story.held(),
            kSections[1].size() + kSections[2].size() + kSections[5].size());
  EXPECT_LT(story.held(), size_t{1} << 20);
}

// Each way of spreading the sections over engines, each engine with an
// index of its own, merges to the order of one index of them all.
TEST(MergeOrders, AnySpreadOverPartsGivesTheOrderOfOneIndex) {
  const std::optional<DateTime> clock = DateTime{2025, 1, 2, 0, 30, 0};
  StoryIndex whole;
  for (size_t k = 0; k < kSections.size(); k++)
    whole.add(static_cast<int32_t>(k), kSections[k],
              readStory(kSections[k], clock).entries);
  whole.sort();
  for (const size_t parts : {1, 2, 3, 7}) {
    std::vector<StoryIndex> indexes(parts);
    for (size_t k = 0; k < kSections.size(); k++)
      indexes[(k * 5 + 1) % parts].add(static_cast<int32_t>(k), kSections[k],
                                       readStory(kSections[k], clock).entries);
    std::vector<std::vector<int64_t>> times(parts);
    std::vector<std::vector<int32_t>> sections(parts);
    std::vector<OrderPart> orders;
    for (size_t p = 0; p < parts; p++) {
      indexes[p].sort();
      for (size_t k = 0; k < indexes[p].size(); k++) {
        times[p].push_back(indexes[p].at(k).entry.time);
        sections[p].push_back(indexes[p].at(k).section);
      }
      orders.push_back(
          OrderPart{times[p].data(), sections[p].data(), times[p].size()});
    }
    std::string merged;
    mergeOrders(orders, [&](uint32_t part, uint32_t place) {
      const StoryIndex::Item& item = indexes[part].at(place);
      merged += std::to_string(item.section) + ":" +
                std::to_string(item.entry.line) + " ";
    });
    EXPECT_EQ(merged, orderOf(whole)) << parts << " parts";
  }
}

TEST(MergeOrders, EntriesWithNoTimeComeLastInFileOrder) {
  const std::vector<int64_t> a = {5, kNoTime, kNoTime};
  const std::vector<int32_t> aSections = {2, 0, 2};
  const std::vector<int64_t> b = {5, 9, kNoTime};
  const std::vector<int32_t> bSections = {1, 1, 1};
  std::string out;
  mergeOrders(
      {{a.data(), aSections.data(), 3}, {b.data(), bSections.data(), 3}},
      [&](uint32_t part, uint32_t place) {
        out += std::to_string(part) + "." + std::to_string(place) + " ";
      });
  EXPECT_EQ(out, "1.0 0.0 1.1 0.1 1.2 0.2 ");
}

TEST(ChooseFileClock, InAnyOrderAsInFileOrder) {
  const DateTime date{2025, 1, 2, 0, 0, 0};
  const DateTime time{0, 0, 0, 0, 30, 0};
  const DateTime header{2024, 5, 6, 7, 8, 9};
  std::vector<SectionClock> said = {
      {9, {date, time, std::nullopt}},
      {3, {std::nullopt, std::nullopt, header}},
      {5,
       {DateTime{2023, 1, 1, 0, 0, 0}, DateTime{0, 0, 0, 1, 2, 3},
        std::nullopt}},
  };
  ASSERT_TRUE(chooseFileClock(said));
  EXPECT_EQ(formatDateTime(*chooseFileClock(said)), "2023-01-01T01:02:03");
  EXPECT_EQ(fileClockSection(said), 5);
  said.erase(said.begin() + 2);
  EXPECT_EQ(formatDateTime(*chooseFileClock(said)), "2025-01-02T00:30:00");
  EXPECT_EQ(fileClockSection(said), 9);
  said.erase(said.begin());
  EXPECT_EQ(formatDateTime(*chooseFileClock(said)), "2024-05-06T07:08:09");
  EXPECT_EQ(fileClockSection(said), 3);
  EXPECT_FALSE(chooseFileClock({}));
  EXPECT_EQ(fileClockSection({}), -1);
  EXPECT_EQ(fileClockSection({{4, {date, std::nullopt, std::nullopt}}}), -1);
}

TEST(RouterKey, SerialThenSoftwareIdThenIdentityWithModel) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string_view, std::string>> facts;
    std::optional<std::string> want;
  } cases[] = {
      {"Serial",
       {{"identity", "edge"},
        {"software-id", "ABCD-1234"},
        {"serial-number", " HE0123456 "}},
       "serial HE0123456"},
      {"SoftwareId",
       {{"identity", "edge"}, {"software-id", "ABCD-1234"}},
       "software-id ABCD-1234"},
      {"IdentityAndModel",
       {{"identity", "edge"}, {"board-name", "hAP"}, {"model", "RB962"}},
       "identity edge, model RB962"},
      {"IdentityAndBoard",
       {{"identity", "edge"}, {"board-name", "hAP"}},
       "identity edge, model hAP"},
      {"SystemId",
       {{"system-id", "xyz"}, {"identity", "edge"}, {"model", "m"}},
       "system-id xyz"},
      // An identity alone names too many routers (every CHR's `MikroTik`).
      {"IdentityAlone", {{"identity", "edge"}}, std::nullopt},
      {"NothingThatTells",
       {{"version", "7.16"}, {"model", "RB962"}},
       std::nullopt},
      {"AnEmptySerial",
       {{"serial-number", ""}, {"identity", "e"}, {"model", "m"}},
       "identity e, model m"},
  };
  for (const auto& c : cases) {
    std::vector<FileFact> facts;
    for (const auto& [key, value] : c.facts) facts.push_back({key, value});
    EXPECT_EQ(routerKeyOf(facts), c.want) << c.name;
  }
}

}  // namespace
}  // namespace rifcat
