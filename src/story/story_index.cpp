/*
 * Gathers story entries from many sections into one time-ordered list, then filters, counts and
 * groups them. Entries come in section by section through add(), and sort() must run after the
 * last add(), because the lookups by section and by time rely on its order. An entry's message and
 * topics are read from its section's content when a query needs them. query() and groups() share
 * one filter, matches(), and differ only in what they do with the entries that pass.
 */
#include "rifcat/story_index.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace rifcat {

namespace {

// Bytes outside A to Z pass unchanged, so multi-byte UTF-8 characters stay whole.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Whether `needle` (in lower case) is in `hay`, ASCII letters in either case.
bool containsFolded(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return true;
  if (hay.size() < needle.size()) return false;
  const char first = needle[0];
  // For a first character that is not a letter both candidates are equal, so the quick test below
  // still holds.
  const char upper =
      first >= 'a' && first <= 'z' ? static_cast<char>(first - 32) : first;
  for (size_t i = 0; i + needle.size() <= hay.size(); i++) {
    if (hay[i] != first && hay[i] != upper) continue;
    size_t j = 1;
    while (j < needle.size() && lower(hay[i + j]) == needle[j]) j++;
    if (j == needle.size()) return true;
  }
  return false;
}

// Compares whole comma-separated words, case included. With "system,info" it tests 0 to 6, then 7
// to 11, and stops at 12, past the size of 11.
bool hasTopic(std::string_view topics, std::string_view word) {
  size_t at = 0;
  while (at <= topics.size()) {
    size_t comma = topics.find(',', at);
    if (comma == std::string_view::npos) comma = topics.size();
    if (topics.substr(at, comma - at) == word) return true;
    at = comma + 1;
  }
  return false;
}

}  // namespace

void StoryIndex::add(int32_t section, std::string_view content,
                     const std::vector<StoryEntry>& entries) {
  // Only the section added last is compared, so several batches of one section must follow each
  // other directly to share one content entry.
  if (contents_.empty() || contents_.back().first != section) {
    contents_.emplace_back(section, content);
  }
  // No exact reserve: for many small sections it would copy the whole
  // index at every section; push_back's growth keeps it linear.
  for (const StoryEntry& e : entries) {
    items_.push_back({e, section});
    severities_[static_cast<size_t>(e.severity)]++;
  }
}

void StoryIndex::sort() {
  std::sort(contents_.begin(), contents_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // Section and line make the order total: no stable sort is needed.
  std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
    // Entries without a time go last whatever value kNoTime has; first(), last() and untimed()
    // depend on this.
    const bool ta = a.entry.time != kNoTime;
    const bool tb = b.entry.time != kNoTime;
    if (ta != tb) return ta;
    if (ta && a.entry.time != b.entry.time) return a.entry.time < b.entry.time;
    if (a.section != b.section) return a.section < b.section;
    return a.entry.line < b.entry.line;
  });
}

void StoryIndex::clear() {
  items_.clear();
  items_.shrink_to_fit();
  contents_.clear();
  // add() only raises these counts, so they must return to zero along with the items.
  severities_ = {};
}

// The binary search needs contents_ in section order, as sort() leaves it. An unknown section
// gives an empty view.
std::string_view StoryIndex::contentOf(const Item& item) const {
  const auto it = std::lower_bound(
      contents_.begin(), contents_.end(), item.section,
      [](const auto& c, int32_t section) { return c.first < section; });
  return it == contents_.end() || it->first != item.section ? std::string_view()
                                                            : it->second;
}

int64_t StoryIndex::first() const {
  // An untimed entry at the front means that no entry has a time.
  return items_.empty() || items_.front().entry.time == kNoTime
             ? kNoTime
             : items_.front().entry.time;
}

int64_t StoryIndex::last() const {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (it->entry.time != kNoTime) return it->entry.time;
  }
  return kNoTime;
}

size_t StoryIndex::untimed() const {
  size_t n = 0;
  // Untimed entries form the tail, so counting stops at the first timed one from the back.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it, ++n) {
    if (it->entry.time != kNoTime) break;
  }
  return n;
}

size_t StoryIndex::beforeClock() const {
  // In time order, the entries with no time last.
  const auto set = std::partition_point(
      items_.begin(), items_.end(),
      [](const Item& item) { return beforeClockSet(item.entry.time); });
  return static_cast<size_t>(set - items_.begin());
}

int64_t StoryIndex::firstSet() const {
  const size_t k = beforeClock();
  // If the place found holds an untimed entry, its time is already kNoTime, the same answer as for
  // no entry at all.
  return k < items_.size() ? items_[k].entry.time : kNoTime;
}

// Runs the cheap tests first and extracts the message only for a text or shape filter. `text` must
// already be in lower case. `message` and `shape` are the caller's buffers, reused between entries
// and left unchanged when no filter needs them.
bool StoryIndex::matches(const Item& item, const StoryQuery& q,
                         const std::string& text, std::string& message,
                         std::string& shape) const {
  const StoryEntry& e = item.entry;
  // The filter is a bit mask: severity 2 passes when bit value 4 is set.
  if ((q.severities & (1u << static_cast<unsigned>(e.severity))) == 0)
    return false;
  if (q.from || q.to) {
    // Both bounds are inclusive, and an entry without a time fails as soon as either is set.
    if (e.time == kNoTime || (q.from && e.time < *q.from) ||
        (q.to && e.time > *q.to)) {
      return false;
    }
  }
  const std::string_view content = contentOf(item);
  if (!q.topics.empty()) {
    const std::string_view topics = topicsOf(content, e);
    for (const std::string& t : q.topics) {
      if (!hasTopic(topics, t)) return false;
    }
  }
  if (!text.empty() || q.shape) messageInto(content, e, message);
  if (!text.empty() && !containsFolded(message, text)) return false;
  if (q.shape) {
    messageShapeInto(message, shape);
    if (shape != *q.shape) return false;
  }
  return true;
}

// `limit` caps only the places stored, not the count: with 5 matches and a limit of 2, two places
// are appended and 5 is returned. A null `places` just counts.
size_t StoryIndex::query(const StoryQuery& q, size_t limit,
                         std::vector<size_t>* places) const {
  std::string text = q.text;
  for (char& c : text) c = lower(c);
  std::string message;
  std::string shape;
  size_t total = 0;
  for (size_t k = 0; k < items_.size(); k++) {
    if (!matches(items_[k], q, text, message, shape)) continue;
    if (total < limit && places != nullptr) places->push_back(k);
    total++;
  }
  return total;
}

std::vector<MessageGroup> StoryIndex::groups(const StoryQuery& q) const {
  std::string text = q.text;
  for (char& c : text) c = lower(c);
  std::string message;
  std::string shape;
  std::vector<MessageGroup> out;
  // Each group's place in `out`, by its shape.
  std::unordered_map<std::string, size_t> placeOf;
  for (const Item& item : items_) {
    if (!matches(item, q, text, message, shape)) continue;
    // With a shape filter, matches() has already left the entry's shape in `shape`.
    if (!q.shape) {
      // matches() read the message only for a text to find.
      if (text.empty()) messageInto(contentOf(item), item.entry, message);
      messageShapeInto(message, shape);
    }
    auto at = placeOf.find(shape);
    if (at == placeOf.end()) {
      at = placeOf.emplace(shape, out.size()).first;
      out.push_back({shape, 0, 0, kNoTime, kNoTime});
    }
    // Taken only after the push_back, which may move the groups; placeOf holds positions rather
    // than pointers for the same reason.
    MessageGroup& g = out[at->second];
    const StoryEntry& e = item.entry;
    g.count++;
    g.severities |= 1u << static_cast<unsigned>(e.severity);
    if (e.time != kNoTime) {
      // kNoTime marks a bound not yet set, so a group of untimed entries keeps it in both.
      if (g.first == kNoTime || e.time < g.first) g.first = e.time;
      if (g.last == kNoTime || e.time > g.last) g.last = e.time;
    }
  }
  // Found in the index's order, so the first entry's order is the group's
  // place: a stable sort by count keeps it among equals.
  std::stable_sort(out.begin(), out.end(),
                   [](const MessageGroup& a, const MessageGroup& b) {
                     return a.count > b.count;
                   });
  return out;
}

}  // namespace rifcat
