// Arbitrary bytes as a section's content, read for its story with no clock
// and with the clock the input names: every entry must lie in the content,
// in order, with a time of day and topics as the rules allow, and its
// message and time must be readable; the clock lines found must be dates
// the calendar has. Read a slice at a time, of a size the input names, the
// story and the clock lines must be those read at once.
#include "rifcat/story.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkStory(std::string_view content,
                const std::optional<rifcat::DateTime>& clock) {
  const rifcat::SectionStory story = rifcat::readStory(content, clock);
  uint64_t after = 0;
  for (const rifcat::StoryEntry& e : story.entries) {
    check(e.offset >= after && e.offset <= e.end && e.end <= content.size());
    check(e.timeAt + e.timeLength < e.topicsAt &&
          e.offset + e.topicsAt + e.topicsLength <= e.end);
    after = e.end;
    for (const char c : rifcat::topicsOf(content, e)) {
      check((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == ',');
    }
    (void)rifcat::messageOf(content, e);
    if (e.time != rifcat::kNoTime) {
      check(rifcat::secondsOf(rifcat::dateTimeOf(e.time)) == e.time);
    } else {
      // Only a line that leaves out the year can lack a time, and only
      // without a clock.
      check(!clock);
    }
  }
  for (const rifcat::StoryFact& f : story.facts)
    check(!f.value.empty() && f.value.back() != ' ');
}

bool sameEntry(const rifcat::StoryEntry& a, const rifcat::StoryEntry& b) {
  return a.offset == b.offset && a.end == b.end && a.time == b.time &&
         a.line == b.line && a.topicsLength == b.topicsLength &&
         a.timeLength == b.timeLength && a.severity == b.severity;
}

void checkSlices(std::string_view content,
                 const std::optional<rifcat::DateTime>& clock, size_t budget) {
  const rifcat::SectionStory whole = rifcat::readStory(content, clock);
  rifcat::StoryScan scan(content, clock);
  std::vector<rifcat::StoryEntry> entries;
  bool more = true;
  while (more) {
    more = scan.step(budget);
    scan.takeEntries(entries);
  }
  const rifcat::SectionStory rest = scan.take();
  check(rest.entries.empty() && entries.size() == whole.entries.size());
  for (size_t k = 0; k < entries.size(); k++)
    check(sameEntry(entries[k], whole.entries[k]));
  check(rest.facts.size() == whole.facts.size());
  for (size_t k = 0; k < rest.facts.size(); k++) {
    check(rest.facts[k].key == whole.facts[k].key &&
          rest.facts[k].value == whole.facts[k].value &&
          rest.facts[k].line == whole.facts[k].line &&
          rest.facts[k].offset == whole.facts[k].offset);
  }
  const rifcat::ClockLines once = rifcat::findClockLines(content);
  rifcat::ClockLines sliced;
  for (size_t at = 0; at < content.size();)
    at = rifcat::findClockLinesFrom(content, at, budget, sliced);
  check(sliced.date == once.date && sliced.time == once.time &&
        sliced.exportHeader == once.exportHeader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const rifcat::ClockLines lines = rifcat::findClockLines(content);
  for (const auto& t : {lines.date, lines.exportHeader}) {
    if (t) check(rifcat::dateTimeOf(rifcat::secondsOf(*t)) == *t);
  }
  checkStory(content, std::nullopt);
  checkStory(content, rifcat::chooseClock({lines}));
  if (size >= 1)
    checkSlices(content, rifcat::chooseClock({lines}), data[0] % 97);
  // A clock from the input's first bytes, on either side of the new year.
  if (size >= 2) {
    checkStory(content, rifcat::DateTime{2000 + data[0] % 30, 1 + data[1] % 12,
                                         1 + data[0] % 28, data[1] % 24, 0, 0});
  }
  return 0;
}
