// The entries of many sections in one order, by time (ties in file order,
// entries with no time last, in file order), with their counts, and the
// queries that the viewer's log asks of them. An engine keeps one for the
// sections it decoded; a front end merges the indexes of its engines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rifcat/story.h"

namespace rifcat {

struct StoryQuery {
  // Bit s for Severity s; all by default.
  unsigned severities = (1u << kSeverities) - 1;
  // Every one of these must be among the entry's topics.
  std::vector<std::string> topics;
  // Found in the message, ASCII letters in either case; empty for any.
  std::string text;
  // An inclusive range of secondsOf() times; an entry with no time falls
  // outside any range.
  std::optional<int64_t> from;
  std::optional<int64_t> to;
  // Only the entries whose message has this shape (messageShape).
  std::optional<std::string> shape;
};

// The entries whose messages have one shape (messageShape).
struct MessageGroup {
  std::string shape;
  uint64_t count = 0;
  unsigned severities = 0;  // bit s for Severity s, for each one seen
  // The earliest and the latest time among them, or kNoTime.
  int64_t first = kNoTime;
  int64_t last = kNoTime;
};

class StoryIndex {
 public:
  struct Item {
    StoryEntry entry;
    // The section's number, as its front end gives them in file order (the
    // viewer's page by its own keys, the Python module from 1).
    int32_t section = 0;
  };

  // Adds the entries of section `section`, whose content is `content`; the
  // content must stay where it is while the index holds it. A section's
  // entries may come in parts, one call after another. Throws
  // std::bad_alloc when the memory cannot be had.
  void add(int32_t section, std::string_view content,
           const std::vector<StoryEntry>& entries);
  // Makes room for `n` entries in all, so that adding them holds no more
  // than they need. Throws std::bad_alloc.
  void reserve(size_t n) { items_.reserve(n); }
  // Puts every entry added in its place; call after the last add().
  void sort();
  void clear();

  size_t size() const { return items_.size(); }
  const Item& at(size_t k) const { return items_[k]; }
  std::string_view contentOf(const Item& item) const;
  const std::array<uint64_t, kSeverities>& severities() const {
    return severities_;
  }
  // The earliest and the latest time, or kNoTime when no entry has one.
  int64_t first() const;
  int64_t last() const;
  // How many entries have no time, and how many have one from before the
  // router's clock was set (beforeClockSet); the earliest time after it
  // was, or kNoTime. After sort().
  size_t untimed() const;
  size_t beforeClock() const;
  int64_t firstSet() const;

  // How many entries match `q`, with the places (into at()) of the first
  // `limit` of them in order. Throws std::bad_alloc.
  size_t query(const StoryQuery& q, size_t limit,
               std::vector<size_t>* places) const;
  // The entries that match `q`, grouped by their messages' shapes: the
  // most entries first, then in the order of each group's first entry.
  // Throws std::bad_alloc.
  std::vector<MessageGroup> groups(const StoryQuery& q) const;

 private:
  // Whether `item` matches `q`, whose text is `text` in lower case;
  // `message` and `shape` are room to read its message into.
  bool matches(const Item& item, const StoryQuery& q, const std::string& text,
               std::string& message, std::string& shape) const;
  std::vector<Item> items_;
  // Each section's content, by its number.
  std::vector<std::pair<int32_t, std::string_view>> contents_;
  std::array<uint64_t, kSeverities> severities_{};
};

}  // namespace rifcat
