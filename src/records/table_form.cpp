// The reader of a table: columns start at their header's names.
#include <algorithm>

#include "printed_text.h"
#include "record_forms.h"

namespace rifcat::record_forms {

using namespace printed;

namespace {

// A table: columns start at their header's names.
class TableReader : public FormReader {
 public:
  using FormReader::FormReader;

  void take(uint64_t line, std::string_view text) override {
    if (columns_.empty() || text.starts_with("Flags:") ||
        text.starts_with("Columns:")) {
      if (legendReader_.take(text, legend_)) return;
      if (columns_.empty()) {
        if (isHeaderRow(text)) {
          setHeader(text);
          // The legend is whole before the header.
          out_.flags = legend_.flags;
        }
        return;
      }
    }
    const std::string_view t = trimLeft(text);
    if (t.empty() || trim(text) == header_) return;
    if (t.starts_with(";;;")) {
      closePending();
      finishComment();
      comment_ = std::string(trim(t.substr(3)));
      commentLine_ = line;
      return;
    }
    const bool rowLike =
        static_cast<size_t>(t.data() - text.data()) <= columns_[0].start;
    if (!rowLike && (comment_ || awaiting_)) {
      std::string& c = awaiting_ ? *pending_.comment : *comment_;
      c += '\n';
      c += trim(t);
      return;
    }
    if (keyLength(t) > 0 && !awaiting_) {
      Record record;
      record.line = comment_ ? commentLine_ : line;
      record.comment = std::move(comment_);
      comment_.reset();
      std::string dotted;
      const LineStart starts[] = {{0, line}};
      readPrintPairs(t, record, dotted, starts);
      takeCommentPair(record);
      push(std::move(record));
      return;
    }
    row(line, text);
  }

  void end() override {
    closePending();
    finishComment();
    out_.flags = legend_.flags;
  }

 private:
  struct Column {
    size_t start;
    std::string key;
  };

  void setHeader(std::string_view text) {
    header_ = std::string(trim(text));
    size_t next = 0;  // the first legend column not yet matched
    for (const Token& t : tokens(text)) {
      // A leading # heads the row numbers, which readPrefix takes, so it makes no column.
      if (t.text == "#" && columns_.empty()) continue;
      std::string_view name = t.text;
      if (name.ends_with("...")) name.remove_suffix(3);
      std::string key = lowerCase(name);
      // A header name may be cut short: `SRC-AD...` matches a legend's `SRC-ADDRESS` and gives the
      // key src-address. The search goes on after the last match, so two names cut to the same
      // letters take successive legend columns. A name with no match keeps its own letters.
      for (size_t j = next; j < legend_.columns.size(); j++) {
        if (legend_.columns[j].starts_with(name)) {
          key = lowerCase(legend_.columns[j]);
          next = j + 1;
          break;
        }
      }
      columns_.push_back({t.start, std::move(key)});
    }
  }

  // Where the cell of the column that starts at `at` begins: the last
  // blank at or before it, no further left than `floor`; else the first
  // blank after it; else the line's end.
  static size_t boundary(std::string_view s, size_t at, size_t floor) {
    if (s.size() <= at) return s.size();
    // p runs from `at` down to `floor`; testing before the decrement keeps the unsigned p from
    // wrapping when `floor` is 0.
    for (size_t p = at + 1; p-- > floor;) {
      if (isBlank(s[p])) return p;
    }
    for (size_t p = std::max(at + 1, floor); p < s.size(); p++) {
      if (isBlank(s[p])) return p;
    }
    return s.size();
  }

  void row(uint64_t line, std::string_view text) {
    std::vector<size_t> cuts(columns_.size() + 1);
    cuts[0] = columns_[0].start == 0 ? 0 : boundary(text, columns_[0].start, 0);
    for (size_t c = 1; c < columns_.size(); c++) {
      cuts[c] = std::max(cuts[c - 1],
                         boundary(text, columns_[c].start, cuts[c - 1] + 1));
    }
    cuts[columns_.size()] = std::max(cuts[columns_.size() - 1], text.size());

    const std::string_view prefix = text.substr(0, cuts[0]);
    Head head = readPrefix(prefix);
    // A flag written up to the first column's start is a flag too.
    if (!legend_.flags.empty()) {
      std::string_view first = text.substr(cuts[0], cuts[1] - cuts[0]);
      const size_t at = cuts[0] + (first.size() - trimLeft(first).size());
      first = trimLeft(first);
      const size_t blank = first.find_first_of(" \t");
      if (at < columns_[0].start && blank != std::string_view::npos &&
          blank <= 8 &&
          std::all_of(first.begin(), first.begin() + static_cast<long>(blank),
                      [&](char c) { return legend_.has(c); })) {
        head.flags.append(first.substr(0, blank));
        cuts[0] = at + blank;
      }
    }
    const std::string_view afterPrefix = trimLeft(text.substr(cuts[0]));
    if (afterPrefix.starts_with(";;;")) {
      closePending();
      finishComment();
      pending_ = Record();
      pending_.line = line;
      putHead(head, legend_, pending_);
      pending_.comment = std::string(trim(afterPrefix.substr(3)));
      awaiting_ = true;
      return;
    }
    std::vector<std::string> cells;
    for (size_t c = 0; c < columns_.size(); c++) {
      cells.emplace_back(trim(text.substr(cuts[c], cuts[c + 1] - cuts[c])));
    }
    if (awaiting_) {
      awaiting_ = false;
      if (head.flags.empty() && !head.index) {
        fill(pending_, std::move(cells), line);
        push(std::move(pending_));
        return;
      }
      closePending();
    }
    if (trim(prefix).empty() && cells[0].empty() && !out_.records.empty() &&
        !comment_) {
      Record& last = out_.records.back();
      for (size_t c = 0; c < cells.size() && c < last.fields.size(); c++) {
        if (cells[c].empty() || !last.fields[c].value) continue;
        std::string& value = *last.fields[c].value;
        if (!value.empty()) value += '\n';
        value += cells[c];
      }
      return;
    }
    Record record;
    record.line = comment_ ? commentLine_ : line;
    record.comment = std::move(comment_);
    comment_.reset();
    putHead(head, legend_, record);
    fill(record, std::move(cells), line);
    push(std::move(record));
  }

  static Head readPrefix(std::string_view prefix) {
    Head head;
    size_t i = 0;
    head.index = readIndex(prefix, &i, false);
    // Whatever is not blank after the index is a flag, so "0 XR" gives the flags XR.
    for (; i < prefix.size(); i++) {
      if (!isBlank(prefix[i])) head.flags += prefix[i];
    }
    return head;
  }

  void fill(Record& record, std::vector<std::string> cells, uint64_t line) {
    for (size_t c = 0; c < columns_.size(); c++) {
      record.fields.push_back({columns_[c].key, std::move(cells[c]), line});
    }
  }
  // A record with no row: its cells blank, on its own line.
  void fillBlank(Record& record) {
    fill(record, std::vector<std::string>(columns_.size()), record.line);
  }

  void finishComment() {
    // A `;;;` line with no row after it before the next: a record of its own.
    if (!comment_) return;
    Record record;
    record.line = commentLine_;
    record.comment = std::move(comment_);
    comment_.reset();
    fillBlank(record);
    push(std::move(record));
  }

  void push(Record record) { out_.records.push_back(std::move(record)); }

  // A v6 row whose comment came with no cells after it.
  void closePending() {
    if (!awaiting_) return;
    awaiting_ = false;
    fillBlank(pending_);
    push(std::move(pending_));
  }

  Legend legend_;
  LegendReader legendReader_;
  std::vector<Column> columns_;
  std::string header_;
  std::optional<std::string> comment_;  // v7: a `;;;` line, for the next row
  uint64_t commentLine_ = 0;
  bool awaiting_ = false;  // v6: a row whose comment came and cells come next
  Record pending_;
};

}  // namespace

// A row or comment still held, and the legend's flags, reach `out` only when the reader's end() is
// called.
std::unique_ptr<FormReader> tableReader(Records& out) {
  return std::make_unique<TableReader>(out);
}

}  // namespace rifcat::record_forms
