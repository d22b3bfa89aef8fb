#include "rifcat/file_analysis.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "rifcat/records.h"
#include "rifcat/story.h"

namespace rifcat {
namespace {

std::string repeat(const std::string& line, int n) {
  std::string out;
  for (int k = 0; k < n; k++) out += line;
  return out;
}

// Each finding as "id@section:line,...", with its count and subject.
std::vector<std::string> textsOf(const std::vector<Finding>& found) {
  std::vector<std::string> out;
  for (const Finding& f : found) {
    std::string line = f.id;
    for (size_t k = 0; k < f.evidence.size(); k++) {
      line += k == 0 ? "@" : ",";
      line += std::to_string(f.evidence[k].section) + ":" +
              std::to_string(f.evidence[k].line);
    }
    line += " of " + std::to_string(f.total);
    if (!f.subject.empty()) line += " [" + f.subject + "]";
    out.push_back(line);
  }
  return out;
}

// `text` as a decoded section's content.
void fill(ByteBuffer& content, const std::string& text) {
  ASSERT_TRUE(content.append(text.data(), text.size()));
}

// A whole file's sections, numbered from 1, read through one analysis.
void readAll(FileAnalysis& analysis, const std::vector<std::string>& texts) {
  for (size_t k = 0; k < texts.size(); k++) {
    ByteBuffer content;
    fill(content, texts[k]);
    analysis.begin(static_cast<int32_t>(k + 1), content, std::nullopt);
    while (analysis.step()) {
      // Each piece goes to the findings as it is read.
    }
  }
  analysis.finish();
}

// A story as text: its clock, its facts, and each entry in the index's
// order as "section:line@time".
std::string storyText(const FileStory& story) {
  std::string out = story.clock() ? formatDateTime(*story.clock()) : "none";
  for (const FileFact& f : story.facts()) {
    out.append(" ").append(f.key).append("=").append(f.value);
  }
  for (size_t k = 0; k < story.index().size(); k++) {
    const StoryIndex::Item& item = story.index().at(k);
    out.append(" ")
        .append(std::to_string(item.section))
        .append(":")
        .append(std::to_string(item.entry.line))
        .append("@")
        .append(std::to_string(item.entry.time));
  }
  return out;
}

struct File {
  const char* name;
  std::vector<std::string> sections;
  std::vector<std::string> want;  // the ids found, in their order
};

// Files made of the findings' cases (tests/findings_test.cpp): the clock,
// the log, records, the export and the version, over several sections.
const File kFiles[] = {
    {"LogAcrossSections",
     {"date: jan/02/2025\ntime: 12:00:00\n",
      repeat("jan/01 10:00:00 interface,info ether1 link down\n", 6),
      "jan/01 10:00:00 system,error,critical router was rebooted without "
      "proper shutdown\n",
      repeat("jan/01 11:00:00 interface,info ether1 link down\n", 4) +
          "jan/02 09:00:00 system,info Kernel Failure in previous boot\n"},
     {"critical-log", "unplanned-reboot", "link-flaps"}},
    {"RecordsAndTheExport",
     {"  free-memory: 31.2MiB\n total-memory: 1024.0MiB\n",
      "/tool sniffer\nset streaming-server=203.0.113.7\n",
      "  cpu-load: 95%\n  uptime: 59m59s\n",
      "/tool sniffer\nset streaming-enabled=yes\n/ip socks\nset enabled=yes\n"},
     {"socks-enabled", "cpu-high", "memory-low", "sniffer-streaming",
      "recent-reboot"}},
    {"TheVersionWithTheLog",
     {"  version: 6.42 (stable)\n  uptime: 1d\n",
      repeat("jan/02/2025 10:00:00 system,critical kernel failure\n", 25),
      "  version: 7.16 (stable)\n"},
     {"critical-log", "unplanned-reboot", "vulnerable-version"}},
};

void PrintTo(const File& file, std::ostream* out) { *out << file.name; }

class FileAnalysisTest : public testing::TestWithParam<File> {};

// The viewer's engines each read some of the sections (in turn, each
// engine's index holding the entries of all of them under its own numbers,
// some records read already for the Table): the findings of their parts
// are those of one analysis of the whole file.
TEST_P(FileAnalysisTest, SpreadOverEnginesFindsWhatOneAnalysisDoes) {
  const std::vector<std::string>& texts = GetParam().sections;
  FileAnalysis whole;
  readAll(whole, texts);
  const std::vector<std::string> found = textsOf(whole.findings());
  std::vector<std::string> ids;
  for (const Finding& f : whole.findings()) ids.push_back(f.id);
  EXPECT_EQ(ids, GetParam().want);

  std::vector<Records> tabled;
  for (const std::string& t : texts) tabled.push_back(readRecords(t));
  for (const size_t engines : {1, 2, 3}) {
    std::vector<std::string> parts;
    for (size_t e = 0; e < engines; e++) {
      StoryIndex index;
      std::vector<KeptShare> share;
      for (size_t k = 0; k < texts.size(); k++) {
        const int32_t id = static_cast<int32_t>(100 + k);
        index.add(id, texts[k],
                  readStory(texts[k], whole.story().clock()).entries);
        if (k % engines != e) continue;
        share.push_back({id, static_cast<int32_t>(k + 1), texts[k],
                         k % 2 == 0 ? &tabled[k] : nullptr});
      }
      index.sort();
      parts.push_back(findingsPart(share, index));
    }
    const std::optional<std::vector<Finding>> merged = findingsOfParts(
        std::vector<std::string_view>(parts.begin(), parts.end()),
        whole.story().facts());
    ASSERT_TRUE(merged) << engines << " engines";
    EXPECT_EQ(textsOf(*merged), found) << engines << " engines";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FileAnalysisTest, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<File>& info) {
                           return info.param.name;
                         });

// A record as the parts of it that a front end hands on.
std::string recordText(const Record& r) {
  std::string out = std::to_string(r.line) + " " + r.flags + ":";
  for (const RecordField& f : r.fields)
    out += " " + f.key + "=" + f.value.value_or("");
  return out;
}

// Read a slice at a time, however small, a section hands on each of its
// records once and in order, as reading it whole gives them, and the story
// is the one of its contents read at once.
TEST(FileAnalysisStepsTest, EachRecordOnceInOrderAndTheSameStory) {
  const std::vector<std::string> texts = {
      "date: jan/02/2025\ntime: 12:00:00\nversion: 7.16 (stable)\n",
      "Flags: X - disabled, R - running\n"
      " 0  R name=\"ether1\" mtu=1500\n"
      " 1 X  name=\"ether2\" mtu=1500\n"
      "      comment=\"spare\"\n"
      " 2  R name=\"ether3\" mtu=9000\n",
      repeat("jan/02 10:00:00 system,info user admin logged in\n", 3),
      "/interface bridge\nadd name=br\n/ip address\n"
      "add address=10.0.0.1/24 interface=br\n",
  };
  FileStory atOnce;
  for (size_t k = 0; k < texts.size(); k++) {
    ByteBuffer content;
    fill(content, texts[k]);
    atOnce.add(static_cast<int32_t>(k + 1), content);
  }
  atOnce.finish();
  ASSERT_NE(storyText(atOnce).find(" 3:1@"), std::string::npos);
  for (const size_t slice :
       {size_t{1}, size_t{7}, size_t{64}, RecordSlices::kSlice}) {
    FileAnalysis analysis(slice);
    for (size_t k = 0; k < texts.size(); k++) {
      ByteBuffer content;
      fill(content, texts[k]);
      analysis.begin(static_cast<int32_t>(k + 1), content, "interface print");
      const Records whole = readRecords(texts[k]);
      std::vector<std::string> handed;
      size_t legend = 0;
      const auto handOn = [&](const Records& piece) {
        EXPECT_EQ(analysis.before(), handed.size()) << slice;
        for (const Record& r : piece.records) handed.push_back(recordText(r));
        legend = analysis.legend().size();
        EXPECT_EQ(analysis.printed(), "/interface");
      };
      while (analysis.step(handOn)) {
        EXPECT_TRUE(analysis.reading());
      }
      EXPECT_FALSE(analysis.reading());
      std::vector<std::string> want;
      for (const Record& r : whole.records) want.push_back(recordText(r));
      EXPECT_EQ(handed, want) << "section " << k + 1 << ", slice " << slice;
      EXPECT_EQ(legend, whole.flags.size());
    }
    analysis.finish();
    EXPECT_EQ(storyText(analysis.story()), storyText(atOnce)) << slice;
  }
}

// A content that tells no story (a hex dump's, or none) gives the findings
// nothing, though its bytes would find something as a text and its records
// are still handed on to a front end that asks for them.
TEST(FileAnalysisStepsTest, AContentThatTellsNoStoryFindsNothing) {
  const std::string socks = "/ip socks\nset enabled=yes\n";
  const struct {
    const char* name;
    std::string content;
    bool records;  // whether it has records to hand on
  } cases[] = {
      {"Binary", socks + std::string("\0", 1), true},
      {"Empty", "", false},
  };
  for (const auto& c : cases) {
    for (const bool everyContent : {false, true}) {
      FileAnalysis analysis(RecordSlices::kSlice, everyContent);
      ByteBuffer content;
      fill(content, c.content);
      analysis.begin(1, content, std::nullopt);
      size_t handed = 0;
      const auto handOn = [&](const Records& piece) {
        handed += piece.records.size();
      };
      while (analysis.step(handOn)) {
        // Each piece, counted.
      }
      analysis.finish();
      EXPECT_TRUE(analysis.findings().empty()) << c.name;
      EXPECT_EQ(handed > 0, everyContent && c.records) << c.name;
    }
    const Records records = readRecords(c.content);
    const std::optional<std::vector<Finding>> parted = findingsOfParts(
        {findingsPart({{1, 1, c.content, &records}}, StoryIndex())}, {});
    ASSERT_TRUE(parted) << c.name;
    EXPECT_TRUE(parted->empty()) << c.name;
  }
  // The same records as a text find.
  FileAnalysis analysis;
  readAll(analysis, {socks});
  EXPECT_EQ(textsOf(analysis.findings()),
            std::vector<std::string>{"socks-enabled@1:2 of 1"});
}

}  // namespace
}  // namespace rifcat
