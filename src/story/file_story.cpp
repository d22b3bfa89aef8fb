/*
 * Gathers from a file's sections what they say of the clock, facts about the router, and dated
 * entries, and settles them into one clock, one fact per known key and one sorted index. add()
 * takes sections one at a time and keeps the content of those with entries, since entries can only
 * be read for good once the clock is known. finish() then chooses the clock, reads the kept
 * contents again with it and builds the index, so it must follow the last add().
 */
#include "rifcat/file_story.h"

#include <algorithm>
#include <utility>

#include "rifcat/kept_section.h"

namespace rifcat {

bool readsStory(std::string_view content) {
  return !content.empty() && !looksBinary(content);
}

namespace {

// What `said` says of the clock, in file order.
std::vector<ClockLines> inFileOrder(std::vector<SectionClock>& said) {
  // The caller's own vector is sorted, not a copy: fileClockSection uses a position in the
  // returned lines as an index into `said`, so both must be in the same order.
  std::stable_sort(said.begin(), said.end(),
                   [](const SectionClock& a, const SectionClock& b) {
                     return a.section < b.section;
                   });
  std::vector<ClockLines> lines;
  lines.reserve(said.size());
  for (SectionClock& s : said) lines.push_back(s.lines);
  return lines;
}

}  // namespace

std::optional<DateTime> chooseFileClock(std::vector<SectionClock> said) {
  return chooseClock(inFileOrder(said));
}

int32_t fileClockSection(std::vector<SectionClock> said) {
  const size_t k = clockSource(inFileOrder(said));
  // A position past the end means that no section gave the clock, and -1 stands for that.
  return k < said.size() ? said[k].section : -1;
}

std::vector<size_t> chooseFactPlaces(const std::vector<FileFact>& found) {
  const auto place = [](std::string_view key) {
    return std::find(kFactKeys.begin(), kFactKeys.end(), key) -
           kFactKeys.begin();
  };
  std::vector<size_t> order(found.size());
  for (size_t k = 0; k < order.size(); k++) order[k] = k;
  std::sort(order.begin(), order.end(), [&](size_t i, size_t j) {
    const FileFact& a = found[i];
    const FileFact& b = found[j];
    const auto pa = place(a.key);
    const auto pb = place(b.key);
    if (pa != pb) return pa < pb;
    if (a.section != b.section) return a.section < b.section;
    if (a.line != b.line) return a.line < b.line;
    return i < j;
  });
  std::vector<size_t> chosen;
  for (const size_t k : order) {
    if (chosen.empty() || found[chosen.back()].key != found[k].key)
      chosen.push_back(k);
  }
  return chosen;
}

std::vector<FileFact> chooseFacts(std::vector<FileFact> found) {
  std::vector<FileFact> chosen;
  for (const size_t k : chooseFactPlaces(found))
    chosen.push_back(std::move(found[k]));
  return chosen;
}

// Takes `content` over only when the section has entries; the caller then gets an empty new buffer
// in exchange. Otherwise the buffer stays with the caller.
void FileStory::add(int32_t section, ByteBuffer& content) {
  const std::string_view text = content.view();
  if (!readsStory(text)) return;
  clocks_.push_back(SectionClock{section, findClockLines(text)});
  // With no clock a line is an entry whenever it can be one with some
  // clock, so a section without entries now has none with the clock.
  SectionStory story = readStory(text, std::nullopt);
  for (StoryFact& f : story.facts)
    facts_.push_back(
        FileFact{f.key, std::move(f.value), section, f.line, f.offset});
  if (story.entries.empty()) return;
  held_.emplace_back();
  held_.back().section = section;
  held_.back().content.swap(content);
  held_.back().content.shrinkToFit();
}

// Counts capacity, not length, as that is what the kept buffers really occupy. Facts and clock
// lines are not included.
size_t FileStory::held() const {
  size_t bytes = index_.size() * sizeof(StoryIndex::Item);
  for (const Held& h : held_) bytes += sizeof(Held) + h.content.capacity();
  return bytes;
}

void FileStory::finish() {
  // The clock comes first because the reading of entries below depends on it.
  clock_ = chooseFileClock(std::move(clocks_));
  facts_ = chooseFacts(std::move(facts_));
  // Each section's entries are read first, so that the index is made to
  // its size: growing it would hold it twice for a moment.
  std::vector<std::vector<StoryEntry>> entries;
  entries.reserve(held_.size());
  size_t total = 0;
  for (const Held& h : held_) {
    entries.push_back(readStory(h.content.view(), clock_).entries);
    total += entries.back().size();
  }
  index_.reserve(total);
  for (size_t k = 0; k < held_.size(); k++) {
    index_.add(held_[k].section, held_[k].content.view(), entries[k]);
    // Swapping with an empty vector frees the entries as soon as they are indexed; clear() would
    // keep their memory until the end.
    std::vector<StoryEntry>().swap(entries[k]);
  }
  index_.sort();
}

// Tries the keys from most to least telling and takes the first with a value that is not empty.
// The word in front keeps a serial from being equal to a software-id of the same text.
std::optional<std::string> routerKeyOf(const std::vector<FileFact>& facts) {
  const auto valueOf = [&](std::string_view key) -> std::string {
    for (const FileFact& f : facts) {
      if (f.key == key) return factIdentity(key, f.value);
    }
    return "";
  };
  if (std::string serial = valueOf("serial-number"); !serial.empty())
    return "serial " + serial;
  if (std::string id = valueOf("software-id"); !id.empty())
    return "software-id " + id;
  if (std::string id = valueOf("system-id"); !id.empty())
    return "system-id " + id;
  // An identity alone (a CHR's `MikroTik`, say) names too many routers.
  const std::string identity = valueOf("identity");
  std::string model = valueOf("model");
  if (model.empty()) model = valueOf("board-name");
  if (identity.empty() || model.empty()) return std::nullopt;
  return "identity " + identity + ", model " + model;
}

}  // namespace rifcat
