/*
 * Tests the splitting of texts into lines and the line diff built on it: its counts, its first
 * differing line and its runs. The runs are checked by replaying them with apply(), which must
 * turn the first text into the second. Counts come from tables, from the system's diff command on
 * random texts, and from long texts whose answer is known by construction. A search that reaches
 * its step cap must say so through `complete`.
 */
#include "rifcat/line_diff.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace rifcat {
namespace {

// Turns `a` into the text the runs describe, taking added lines from `b`.
std::string apply(std::string_view a, std::string_view b,
                  const std::vector<DiffRun>& runs) {
  // `i` and `j` are the next unread lines of `a` and `b`. A same run moves both, a removed run
  // just `i`, an added run just `j`. at() throws if the runs reach past either text.
  const auto linesA = splitLines(a);
  const auto linesB = splitLines(b);
  std::string out;
  size_t i = 0;
  size_t j = 0;
  for (const DiffRun& run : runs) {
    for (uint32_t n = 0; n < run.lines; ++n) {
      switch (run.kind) {
        case DiffRun::Kind::kSame:
          EXPECT_EQ(linesA.at(i), linesB.at(j));
          out += linesA.at(i++);
          ++j;
          break;
        case DiffRun::Kind::kRemoved:
          ++i;
          break;
        case DiffRun::Kind::kAdded:
          out += linesB.at(j++);
          break;
      }
    }
  }
  // Runs that stop early would leave lines unread, so both texts must be used up.
  EXPECT_EQ(i, linesA.size());
  EXPECT_EQ(j, linesB.size());
  return out;
}

// A line keeps its line feed, so the lines joined give the text back. A final line feed starts no
// further empty line: "\n" is one line, and the empty text has none.
TEST(SplitLines, EndsAfterEachLineFeed) {
  const struct {
    std::string text;
    std::vector<std::string_view> lines;
  } cases[] = {
      {"", {}},
      {"\n", {"\n"}},
      {"a", {"a"}},
      {"a\nb", {"a\n", "b"}},
      {"a\n\nb\n", {"a\n", "\n", "b\n"}},
      {"a\r\nb\r\n", {"a\r\n", "b\r\n"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitLines(c.text), c.lines) << c.text;
}

TEST(LineDiff, CountsAndScripts) {
  const struct {
    const char* what;
    std::string a, b;
    // firstDifference counts lines from 1. If one text is the start of the other, it is the line
    // after the shorter: three lines of "a" against two give 3.
    uint64_t removed, added, firstDifference;
  } cases[] = {
      {"identical", "x\ny\n", "x\ny\n", 0, 0, 0},
      {"both empty", "", "", 0, 0, 0},
      {"from nothing", "", "a\nb\n", 0, 2, 1},
      {"to nothing", "a\nb\n", "", 2, 0, 1},
      {"one line changed", "a\nb\nc\n", "a\nB\nc\n", 1, 1, 2},
      {"line added in the middle", "a\nc\n", "a\nb\nc\n", 0, 1, 2},
      {"last line loses its line feed", "a\nb\n", "a\nb", 1, 1, 2},
      {"line feed added to the last line", "a", "a\n", 1, 1, 1},
      {"moved line", "a\nb\nc\nd\n", "b\nc\nd\na\n", 1, 1, 1},
      {"repeated lines", "a\na\na\n", "a\na\n", 1, 0, 3},
      {"all different", "a\nb\n", "c\nd\ne\n", 2, 3, 1},
      {"line endings", "a\r\nb\r\n", "a\nb\r\n", 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Counts must be the same whether or not the runs are asked for.
    for (const bool withRuns : {false, true}) {
      const LineDiff d = diffLines(c.a, c.b, withRuns);
      EXPECT_TRUE(d.complete);
      EXPECT_EQ(d.identical, c.a == c.b);
      EXPECT_EQ(d.removed, c.removed);
      EXPECT_EQ(d.added, c.added);
      if (!d.identical) {
        EXPECT_EQ(d.firstDifference, c.firstDifference);
      }
      if (withRuns) {
        EXPECT_EQ(apply(c.a, c.b, d.runs), c.b);
      }
    }
  }
}

TEST(LineDiff, RunsPutRemovedBeforeAddedInEachChange) {
  const LineDiff d = diffLines("a\nb\nc\nd\n", "a\nX\nY\nd\n", true);
  using K = DiffRun::Kind;
  const std::vector<std::pair<K, uint32_t>> expected = {
      {K::kSame, 1}, {K::kRemoved, 2}, {K::kAdded, 2}, {K::kSame, 1}};
  std::vector<std::pair<K, uint32_t>> got;
  for (const DiffRun& r : d.runs) got.emplace_back(r.kind, r.lines);
  EXPECT_EQ(got, expected);
}

std::string runDiffMinimal(const std::string& a, const std::string& b) {
  const std::string dir = ::testing::TempDir();
  // The unnamed stream is destroyed at the end of the statement, which writes the file out before
  // diff reads it.
  std::ofstream(dir + "/line_diff_a", std::ios::binary) << a;
  std::ofstream(dir + "/line_diff_b", std::ios::binary) << b;
  const std::string command =
      "diff --minimal '" + dir + "/line_diff_a' '" + dir + "/line_diff_b'";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  size_t n;
  while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, n);
  if (pipe) pclose(pipe);
  return out;
}

// The counts are those of a shortest script, which are unique: diff
// --minimal must give the same on texts made to share many lines.
TEST(LineDiff, CountsMatchDiffMinimal) {
  // A fixed seed gives the same texts on each run.
  std::mt19937 random(7);
  const auto text = [&](size_t lines) {
    std::string t;
    for (size_t k = 0; k < lines; ++k) {
      // Four possible letters make many equal lines, and so many competing scripts. The last line
      // goes without its line feed about one time in three.
      t += std::string(1, static_cast<char>('a' + random() % 4));
      if (k + 1 < lines || random() % 3 != 0) t += '\n';
    }
    return t;
  };
  for (int round = 0; round < 60; ++round) {
    const std::string a = text(random() % 40);
    const std::string b = text(random() % 40);
    const LineDiff d = diffLines(a, b, true);
    ASSERT_TRUE(d.complete);
    uint64_t removed = 0;
    uint64_t added = 0;
    const std::string normal = runDiffMinimal(a, b);
    // diff's normal output marks removed lines with "< " and added ones with "> ". Its positions,
    // "---" and the note on a missing line feed match neither.
    for (const std::string_view line : splitLines(normal)) {
      if (line.starts_with("< ")) ++removed;
      if (line.starts_with("> ")) ++added;
    }
    EXPECT_EQ(d.removed, removed) << a << "----\n" << b;
    EXPECT_EQ(d.added, added) << a << "----\n" << b;
    EXPECT_EQ(apply(a, b, d.runs), b);
  }
}

// Past two million steps of its path dtl goes on from where they led, and
// its script may be longer than the shortest: the counts must not be.
TEST(LineDiff, CountsStayShortestOnLongPaths) {
  std::string a;
  std::string b;
  for (int k = 0; k < 6000; ++k) {
    const std::string n = std::to_string(k);
    a.append(n).append("\n");
    // Even numbers get an "x" in `b`, so 3000 lines differ and the 3000 odd ones stay common.
    b.append(k % 2 == 0 ? "x" : "").append(n).append("\n");
  }
  // The highest cap keeps the search from being cut short.
  const LineDiff d = diffLines(a, b, true, UINT64_MAX);
  ASSERT_TRUE(d.complete);
  EXPECT_EQ(d.removed, 3000U);
  EXPECT_EQ(d.added, 3000U);
  EXPECT_EQ(apply(a, b, d.runs), b);
}

TEST(LineDiff, StopsAtTheCap) {
  std::string a = "same\n";
  std::string b = "same\n";
  for (int k = 0; k < 2000; ++k) {
    const std::string n = std::to_string(k);
    a.append("a").append(n).append("\n");
    b.append("b").append(n).append("\n");
  }
  a += "end\n";
  b += "end\n";
  for (const bool withRuns : {false, true}) {
    const LineDiff d = diffLines(a, b, withRuns, 100000);
    EXPECT_FALSE(d.complete);
    EXPECT_FALSE(d.identical);
    // The common first line is passed before the search, so the first difference is known even
    // when the cap leaves the counts at 0 and the runs empty.
    EXPECT_EQ(d.firstDifference, 2U);
    EXPECT_EQ(d.added + d.removed, 0U);
    EXPECT_TRUE(d.runs.empty());
  }
  // Lengths far apart: each pass of the search is as long as the longer.
  std::string many;
  for (int k = 0; k < 200000; ++k) many.append(std::to_string(k)).append("\n");
  for (const bool withRuns : {false, true}) {
    const LineDiff d = diffLines("x\ny\n", many, withRuns, 300000);
    EXPECT_FALSE(d.complete);
    EXPECT_EQ(d.firstDifference, 1U);
    // The default cap is enough for the same texts: no number equals "x" or "y", so 2 lines go and
    // 200000 come.
    const LineDiff whole = diffLines("x\ny\n", many, withRuns);
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.removed, 2U);
    EXPECT_EQ(whole.added, 200000U);
  }
  const LineDiff full = diffLines(a, b, false);
  EXPECT_TRUE(full.complete);
  EXPECT_EQ(full.removed, 2000U);
  EXPECT_EQ(full.added, 2000U);
}

}  // namespace
}  // namespace rifcat
