// Arbitrary bytes as a section's content, read for its story with no clock
// and with the clock the input names: every entry must lie in the content,
// in order, with a time of day and topics as the rules allow, and its
// message and time must be readable; the clock lines found must be dates
// the calendar has.
#include "story.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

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
    check(e.offset + e.timeLength + 1 + e.topicsLength <= e.end);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const rifcat::ClockLines lines = rifcat::findClockLines(content);
  for (const auto& t : {lines.date, lines.exportHeader}) {
    if (t) check(rifcat::dateTimeOf(rifcat::secondsOf(*t)) == *t);
  }
  checkStory(content, std::nullopt);
  checkStory(content, rifcat::chooseClock({lines}));
  // A clock from the input's first bytes, on either side of the new year.
  if (size >= 2) {
    checkStory(content, rifcat::DateTime{2000 + data[0] % 30, 1 + data[1] % 12,
                                         1 + data[0] % 28, data[1] % 24, 0, 0});
  }
  return 0;
}
