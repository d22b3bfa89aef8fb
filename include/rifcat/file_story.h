// The story of a whole file, put together from its sections: which
// sections are read for it, which clock dates it, which fact wins, and the
// time order of its entries. A front end that holds all the sections reads
// them through one FileStory; one that spreads them over several engines
// has each engine read its own part, and merges the parts with the same
// rules (chooseFileClock, chooseFacts, mergeOrders), so that both reach the
// same story.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rifcat/byte_buffer.h"
#include "rifcat/story.h"
#include "rifcat/story_index.h"

namespace rifcat {

// Whether a section's content is read for the story: one that is empty, or
// shown as a hex dump (looksBinary), is not.
bool readsStory(std::string_view content);

// What one section says of the clock, with its number in file order.
struct SectionClock {
  int32_t section = 0;
  ClockLines lines;
};
// The file's clock, from what its sections say, in any order: chooseClock()
// over them in file order.
std::optional<DateTime> chooseFileClock(std::vector<SectionClock> said);
// The number of the section that chooseFileClock() takes the clock from,
// or -1 when there is none.
int32_t fileClockSection(std::vector<SectionClock> said);

// A fact with where it was found.
struct FileFact {
  std::string_view key;  // one of kFactKeys
  std::string value;
  int32_t section = 0;
  uint64_t line = 0;
  uint64_t offset = 0;  // where its line starts
};
// The file's facts, from those its sections give, in any order: for each
// key the one found first in file order (by section, then line), in the
// order of kFactKeys.
std::vector<FileFact> chooseFacts(std::vector<FileFact> found);
// The same as places in `found`, for a front end that keeps the values.
std::vector<size_t> chooseFactPlaces(const std::vector<FileFact>& found);

// Which router a file is of, from its facts: two files with the same key
// are of one router. The key is its serial number where the file shows
// one ("serial HE0123456"), else its software id ("software-id
// ABCD-1234"), else v7's system id ("system-id …"), else its identity with
// its model ("identity edge, model RB5009UG+S+"; the model is the `model`
// fact, else `board-name`; neither alone), else none. Values are compared
// as factIdentity() reads them.
std::optional<std::string> routerKeyOf(const std::vector<FileFact>& facts);

// One part's entries in its order (StoryIndex's): each one's time and
// section.
struct OrderPart {
  const int64_t* times = nullptr;
  const int32_t* sections = nullptr;
  size_t size = 0;
};
// Whether an entry of time `t` in section `s` comes before one of time
// `u` in section `r` in the merged order, that of StoryIndex: by time, ties
// in file order, entries with no time last.
inline bool mergedBefore(int64_t t, int32_t s, int64_t u, int32_t r) {
  const bool untimed = t == kNoTime;
  if (untimed != (u == kNoTime)) return !untimed;
  if (!untimed && t != u) return t < u;
  return s < r;
}
// The parts' orders merged into one (each section lies in one part, whose
// order keeps its lines'): `take(part, place)` for each entry of the
// merged order in turn, with its part and its place in that part's order.
// So the order goes where its reader wants it, with no copy of its own.
// Throws std::bad_alloc.
template <typename Take>
void mergeOrders(const std::vector<OrderPart>& parts, Take&& take) {
  std::vector<size_t> heads(parts.size(), 0);
  for (;;) {
    size_t best = parts.size();
    for (size_t i = 0; i < parts.size(); i++) {
      if (heads[i] >= parts[i].size) continue;
      const size_t h = heads[i];
      if (best == parts.size() ||
          mergedBefore(parts[i].times[h], parts[i].sections[h],
                       parts[best].times[heads[best]],
                       parts[best].sections[heads[best]]))
        best = i;
    }
    if (best == parts.size()) return;
    take(static_cast<uint32_t>(best), static_cast<uint32_t>(heads[best]));
    heads[best]++;
  }
}

// The story of a file whose sections all come to one reader, in file
// order.
class FileStory {
 public:
  // Section `section` (numbered by the caller, in file order), whose whole
  // content is `content`. A content that holds entries is taken over
  // (swapped out of `content`) and kept for the index. Throws
  // std::bad_alloc.
  void add(int32_t section, ByteBuffer& content);
  // Chooses the clock, dates the entries by it and puts them in order;
  // call once, after the last add(). Throws std::bad_alloc.
  void finish();

  const std::optional<DateTime>& clock() const { return clock_; }
  const std::vector<FileFact>& facts() const { return facts_; }
  const StoryIndex& index() const { return index_; }
  // About how many bytes it holds: the contents taken over, and the index.
  size_t held() const;

 private:
  struct Held {
    int32_t section = 0;
    ByteBuffer content;
  };
  std::vector<SectionClock> clocks_;
  std::vector<FileFact> facts_;
  std::deque<Held> held_;
  std::optional<DateTime> clock_;
  StoryIndex index_;
};

}  // namespace rifcat
