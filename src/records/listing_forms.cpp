// The readers of a detail listing, of terse lines and of one item.
#include <algorithm>
#include <map>

#include "printed_text.h"
#include "record_forms.h"

namespace rifcat::record_forms {

using namespace printed;

namespace {

// A detail listing: items apart by blank lines or starting with an index.
class DetailReader : public FormReader {
 public:
  using FormReader::FormReader;

  void take(uint64_t line, std::string_view text) override {
    // Legend lines are looked for only until the first item starts; after that, a line that begins
    // like a legend's is item text.
    if (!started_ && legendReader_.take(text, legend_)) return;
    const std::string_view t = trim(text);
    if (t.empty()) {
      afterBlank_ = true;
      return;
    }
    // The legend is whole before the first item.
    if (!started_) out_.flags = legend_.flags;
    started_ = true;
    size_t d = 0;
    while (d < t.size() && isDigit(t[d])) d++;
    const bool indexed = d > 0 && d < t.size() && isBlank(t[d]);
    if (lines_.empty() || afterBlank_ || indexed) {
      flush();
      first_ = line;
    }
    afterBlank_ = false;
    lines_.emplace_back(t);
    numbers_.push_back(line);
  }

  // The last item is still held when the lines run out, so it is lost unless this is called. The
  // flags are set here too for a listing that has a legend but no items.
  void end() override {
    flush();
    out_.flags = legend_.flags;
  }

 private:
  void flush() {
    if (lines_.empty()) return;
    Record record;
    record.line = first_;
    const Head head = readHead(lines_[0], legend_);
    putHead(head, legend_, record);
    std::string pairs;
    std::vector<LineStart> starts;
    size_t next = 1;
    // After `;;;` the lines belong to the comment up to the first that starts with a key=: `;;;
    // uplink`, `to core`, `name=a` give the comment "uplink\nto core" and leave `name=a` for the
    // pairs.
    if (head.rest.starts_with(";;;")) {
      std::string comment(trim(head.rest.substr(3)));
      for (; next < lines_.size() && keyLength(lines_[next]) == 0; next++) {
        comment += '\n';
        comment += lines_[next];
      }
      record.comment = std::move(comment);
    } else {
      pairs = head.rest;
      starts.push_back({0, numbers_[0]});
    }
    for (; next < lines_.size(); next++) {
      if (!pairs.empty()) pairs += ' ';
      // Taken after the space and before the append, so it is the offset at which this line
      // begins: after `name=a` (6 characters) and a space, 7. An empty rest on the first line
      // leaves two entries at offset 0.
      starts.push_back({pairs.size(), numbers_[next]});
      pairs += lines_[next];
    }
    std::string dotted;
    readPrintPairs(pairs, record, dotted, starts);
    takeCommentPair(record);
    out_.records.push_back(std::move(record));
    lines_.clear();
    numbers_.clear();
  }

  Legend legend_;
  LegendReader legendReader_;
  bool started_ = false;
  bool afterBlank_ = false;
  uint64_t first_ = 0;
  std::vector<std::string> lines_;
  std::vector<uint64_t> numbers_;  // each one's line
};

// Terse: an item a line, with or without its index. A line of no index
// or flags after an item that is only a `;;;` comment goes on with it: the
// comment's next line, or the item's pairs.
class TerseReader : public FormReader {
 public:
  using FormReader::FormReader;

  void take(uint64_t line, std::string_view text) override {
    const std::string_view t = trim(text);
    if (t.empty()) return;
    const Head head = readHead(t, legend_);
    if (!out_.records.empty() && !head.index && head.flags.empty() &&
        !head.rest.starts_with(";;;")) {
      Record& last = out_.records.back();
      if (last.comment && last.fields.empty() && commented_) {
        // The rest has no `;;;` here, so an unshaped line is one that does not start with a key=:
        // more of the comment.
        if (!head.shaped) {
          *last.comment += '\n';
          last.comment->append(t);
          return;
        }
        // One line of pairs completes the item; the next line then starts a record of its own,
        // even if this one gave no fields.
        commented_ = false;
        const LineStart starts[] = {{0, line}};
        std::string dotted;
        readPrintPairs(t, last, dotted, starts);
        return;
      }
    }
    Record record;
    record.line = line;
    putHead(head, legend_, record);
    commented_ = head.rest.starts_with(";;;");
    if (commented_) {
      record.comment = std::string(trim(head.rest.substr(3)));
    } else {
      const LineStart starts[] = {{0, line}};
      std::string dotted;
      readPrintPairs(head.rest, record, dotted, starts);
      takeCommentPair(record);
    }
    out_.records.push_back(std::move(record));
  }

 private:
  // Nothing here fills it, so flags are judged by the rules for no legend and kept in printed
  // order.
  Legend legend_;
  bool commented_ = false;  // the last item is a `;;;` comment so far
};

// One item's `key: value` lines, held whole: its key column is the one
// that most of them share.
}  // namespace

size_t itemKeyColumn(const std::vector<std::string_view>& lines) {
  std::map<size_t, size_t> shared;
  for (const std::string_view text : lines) {
    const size_t colon = itemColon(text);
    if (colon != std::string_view::npos) shared[colon]++;
  }
  size_t column = std::string_view::npos;
  size_t most = 0;
  for (const auto& [at, count] : shared) {
    // The map runs from the leftmost column up, so a strict `>` keeps the leftmost on a tie: one
    // colon at 4 and one at 9 give 4.
    if (count > most) {
      most = count;
      column = at;
    }
  }
  return column;
}

namespace {

class ItemReader : public FormReader {
 public:
  using FormReader::FormReader;

  void take(uint64_t line, std::string_view text) override {
    if (trim(text).empty()) return;
    // Kept with its leading blanks, since the key column is counted from the start of the line.
    lines_.push_back({line, std::string(text)});
  }

  void end() override {
    if (lines_.empty()) return;
    std::vector<std::string_view> texts;
    texts.reserve(lines_.size());
    for (const auto& [no, text] : lines_) texts.emplace_back(text);
    const size_t column = itemKeyColumn(texts);
    Record record;
    record.line = lines_[0].first;
    size_t i = 0;
    std::string comment;
    for (; i < lines_.size(); i++) {
      const std::string_view text = lines_[i].second;
      if (itemColon(text) != std::string_view::npos) break;
      const std::string_view t = trim(text);
      if (!comment.empty()) comment += '\n';
      comment += t.starts_with(";;;") ? trim(t.substr(3)) : t;
    }
    // Tests the lines passed, not the text: a bare `;;;` gives an empty comment rather than none.
    // With no `key:` line at all, everything becomes the comment.
    if (i > 0) record.comment = std::move(comment);
    for (; i < lines_.size(); i++) {
      const std::string_view text = lines_[i].second;
      const size_t colon = itemColon(text);
      // The first line here has a colon and always becomes a field, wherever its colon stands, so
      // the branch below has a field to extend. With the column at 7, a later `note: b` (colon at
      // 4) is added to the value above it.
      if (colon == column ||
          (colon != std::string_view::npos && record.fields.empty())) {
        record.fields.push_back({lowerCase(trim(text.substr(0, colon))),
                                 std::string(trim(text.substr(colon + 1))),
                                 lines_[i].first});
      } else {
        std::string& value = *record.fields.back().value;
        value += '\n';
        value += trim(text);
      }
    }
    out_.records.push_back(std::move(record));
  }

 private:
  std::vector<std::pair<uint64_t, std::string>> lines_;
};

}  // namespace

// The reader keeps a reference to `out`, which must outlive it.
std::unique_ptr<FormReader> detailReader(Records& out) {
  return std::make_unique<DetailReader>(out);
}
std::unique_ptr<FormReader> terseReader(Records& out) {
  return std::make_unique<TerseReader>(out);
}
std::unique_ptr<FormReader> itemReader(Records& out) {
  return std::make_unique<ItemReader>(out);
}

}  // namespace rifcat::record_forms
