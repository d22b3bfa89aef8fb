#include "rifcat/line_diff.h"

#include <algorithm>
#include <cstddef>
#include <dtl/dtl.hpp>

namespace rifcat {

namespace {

using Lines = std::vector<std::string_view>;

// Counts the comparisons, and past the cap calls every pair of lines alike:
// dtl has no bound of its own, and this ends its search within one more
// pass over the texts (each diagonal then runs to the end at once), with a
// script that is thrown away.
class CappedCompare {
 public:
  CappedCompare() = default;
  CappedCompare(uint64_t* count, uint64_t cap) : count_(count), cap_(cap) {}
  bool impl(std::string_view a, std::string_view b) const {
    if (*count_ >= cap_) return true;
    ++*count_;
    return a == b;
  }

 private:
  uint64_t* count_ = nullptr;
  uint64_t cap_ = 0;
};

using Diff = dtl::Diff<std::string_view, Lines, CappedCompare>;

void addRun(std::vector<DiffRun>& runs, DiffRun::Kind kind, uint64_t lines) {
  while (lines > 0) {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(lines, UINT32_MAX));
    if (!runs.empty() && runs.back().kind == kind &&
        runs.back().lines <= UINT32_MAX - n)
      runs.back().lines += n;
    else
      runs.push_back({kind, n});
    lines -= n;
  }
}

// The runs of dtl's edit script, each change's removed lines first.
void collectRuns(const Diff& diff, std::vector<DiffRun>& runs) {
  uint64_t removed = 0;
  uint64_t added = 0;
  const auto flush = [&] {
    addRun(runs, DiffRun::Kind::kRemoved, removed);
    addRun(runs, DiffRun::Kind::kAdded, added);
    removed = added = 0;
  };
  for (const auto& [line, info] : diff.getSes().getSequence()) {
    (void)line;
    if (info.type == dtl::SES_DELETE) {
      ++removed;
    } else if (info.type == dtl::SES_ADD) {
      ++added;
    } else {
      flush();
      addRun(runs, DiffRun::Kind::kSame, 1);
    }
  }
  flush();
}

// dtl records at most two million steps of its path, then goes on from where
// they led: the script still turns one text into the other, but may be longer
// than the shortest. It takes |lengths differ| + 2p + 1 steps in its p-th
// round, and stops early only at the end of a round; an edit script of
// `edits` lines that it found within the limit is a shortest one.
bool mayHaveGoneOn(uint64_t linesA, uint64_t linesB, uint64_t edits) {
  const uint64_t delta = linesA > linesB ? linesA - linesB : linesB - linesA;
  const uint64_t p = (edits - delta) / 2;
  return p > 0 && p * (delta + 1) + (p - 1) * p >= dtl::MAX_CORDINATES_SIZE;
}

}  // namespace

std::vector<std::string_view> splitLines(std::string_view text) {
  Lines lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, next - start));
    start = next;
  }
  return lines;
}

LineDiff diffLines(std::string_view a, std::string_view b, bool withRuns,
                   uint64_t compareCap) {
  LineDiff result;
  if (a == b) {
    result.identical = result.complete = true;
    if (withRuns) {
      const uint64_t lines =
          static_cast<uint64_t>(std::count(a.begin(), a.end(), '\n')) +
          (!a.empty() && a.back() != '\n' ? 1 : 0);
      addRun(result.runs, DiffRun::Kind::kSame, lines);
    }
    return result;
  }
  Lines linesA = splitLines(a);
  Lines linesB = splitLines(b);
  // The lines both begin and end with are in every shortest script; only
  // what lies between goes to dtl.
  const size_t shorter = std::min(linesA.size(), linesB.size());
  size_t head = 0;
  while (head < shorter && linesA[head] == linesB[head]) ++head;
  size_t tail = 0;
  while (tail < shorter - head &&
         linesA[linesA.size() - 1 - tail] == linesB[linesB.size() - 1 - tail])
    ++tail;
  result.firstDifference = head + 1;
  // What lies between, in place: a million lines take 16 MB a side, and
  // dtl makes its own copy.
  const auto middleOf = [&](Lines& lines) -> Lines& {
    lines.resize(lines.size() - tail);
    lines.erase(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(head));
    return lines;
  };
  const Lines& middleA = middleOf(linesA);
  const Lines& middleB = middleOf(linesB);
  uint64_t compares = 0;
  const auto stopped = [&] {
    if (compares < compareCap) return false;
    result.added = result.removed = 0;
    result.runs.clear();
    return true;
  };
  if (withRuns) {
    Diff diff(middleA, middleB, CappedCompare(&compares, compareCap));
    diff.compose();
    if (stopped()) return result;
    addRun(result.runs, DiffRun::Kind::kSame, head);
    collectRuns(diff, result.runs);
    addRun(result.runs, DiffRun::Kind::kSame, tail);
    for (const DiffRun& run : result.runs) {
      if (run.kind == DiffRun::Kind::kRemoved) result.removed += run.lines;
      if (run.kind == DiffRun::Kind::kAdded) result.added += run.lines;
    }
  }
  if (!withRuns || mayHaveGoneOn(middleA.size(), middleB.size(),
                                 result.added + result.removed)) {
    // The counts from the edit distance alone, which needs no memory for
    // the script. Every edit adds or removes one line, so the counts follow
    // from the distance and the two lengths.
    compares = 0;
    Diff distanceOnly(middleA, middleB, CappedCompare(&compares, compareCap));
    distanceOnly.onOnlyEditDistance();
    distanceOnly.compose();
    if (stopped()) return result;
    const auto distance = static_cast<uint64_t>(distanceOnly.getEditDistance());
    result.added = (distance + middleB.size() - middleA.size()) / 2;
    result.removed = distance - result.added;
  }
  result.complete = true;
  return result;
}

}  // namespace rifcat
