// A shortest line diff of two texts (dtl's O(NP) algorithm, after the lines
// the texts begin and end with alike are set aside), with its work capped:
// two texts with little in common would otherwise take time that grows as
// the product of their lengths.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace rifcat {

// A line ends after its line feed; a last line without one is a line too,
// and differs from the same line with one (as diff has it).
std::vector<std::string_view> splitLines(std::string_view text);

struct DiffRun {
  enum class Kind : uint8_t { kSame = 0, kRemoved = 1, kAdded = 2 };
  Kind kind;
  uint32_t lines;
};

struct LineDiff {
  bool identical = false;  // the same bytes
  bool complete = false;   // a shortest edit script was found within the cap
  uint64_t removed = 0;    // lines of `a` not in `b`; 0 when not complete
  uint64_t added = 0;      // lines of `b` not in `a`; 0 when not complete
  uint64_t firstDifference = 0;  // the first line that differs, from 1
  // The edit script in file order, when asked for and complete; within a
  // change, removed lines come before added ones.
  std::vector<DiffRun> runs;
};

// Line comparisons allowed past the lines alike at both ends: about 0.1 s
// of work natively, and a few times that in a browser. Texts of a million
// lines that differ in a few thousand stay well within it.
constexpr uint64_t kDiffCompareCap = 10'000'000;

LineDiff diffLines(std::string_view a, std::string_view b, bool withRuns,
                   uint64_t compareCap = kDiffCompareCap);

}  // namespace rifcat
