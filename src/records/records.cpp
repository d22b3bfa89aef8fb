#include "rifcat/records.h"

#include <algorithm>
#include <map>

#include "printed_text.h"

namespace rifcat {

using namespace printed;

std::string_view recordFormName(RecordForm form) {
  switch (form) {
    case RecordForm::kTable:
      return "table";
    case RecordForm::kDetail:
      return "detail";
    case RecordForm::kTerse:
      return "terse";
    case RecordForm::kItem:
      return "item";
    case RecordForm::kExport:
      return "export";
    case RecordForm::kNone:
      break;
  }
  return "";
}

namespace {

// The legend above a table or a detail listing: its flags and v7's full
// column names.
struct Legend {
  std::vector<RecordFlag> flags;
  std::vector<std::string> columns;

  bool has(char c) const {
    return std::any_of(flags.begin(), flags.end(),
                       [c](const RecordFlag& f) { return f.character == c; });
  }
};

// A character that may stand in an item's flag tokens.
bool isFlagChar(char c, const Legend& legend) {
  return isUpper(c) || c == '*' || c == '+' || legend.has(c);
}

// The flags printed on a record, in the legend's order, the characters
// that the legend does not name after them as printed.
std::string orderFlags(std::string_view printed, const Legend& legend) {
  std::string out;
  for (const RecordFlag& flag : legend.flags) {
    if (printed.find(flag.character) != std::string_view::npos) {
      out += flag.character;
    }
  }
  for (char c : printed) {
    if (!legend.has(c)) out += c;
  }
  return out;
}

// "C - name" at the start of a legend's next line.
bool startsFlagName(std::string_view t) {
  return t.size() >= 5 && !isBlank(t[0]) && t[1] == ' ' && t[2] == '-' &&
         t[3] == ' ' && !isBlank(t[4]);
}

class LegendReader {
 public:
  // Whether the line belongs to the legend; its flags and columns go into
  // `legend`.
  bool take(std::string_view line, Legend& legend) {
    const std::string_view t = trimLeft(line);
    if (t.starts_with("Flags:")) {
      readFlags(t.substr(6), legend);
      return true;
    }
    if (t.starts_with("Columns:")) {
      readColumns(t.substr(8), legend);
      return true;
    }
    if (open_ == kColumns) {
      readColumns(t, legend);
      return true;
    }
    if (open_ == kFlags || (open_ == kFlagsMayGoOn && startsFlagName(t))) {
      readFlags(t, legend);
      return true;
    }
    open_ = kShut;
    return false;
  }

 private:
  void readFlags(std::string_view s, Legend& legend) {
    s = trim(s);
    open_ = !s.empty() && (s.back() == ',' || s.back() == ';') ? kFlags : kFlagsMayGoOn;
    while (!s.empty()) {
      const size_t cut = s.find_first_of(",;");
      const std::string_view part = trim(s.substr(0, cut));
      s = cut == std::string_view::npos ? std::string_view() : s.substr(cut + 1);
      if (part.size() == 1) {
        sharing_ += part[0];
      } else if (part.size() >= 5 && part.substr(1, 3) == " - ") {
        sharing_ += part[0];
        const std::string name = lowerCase(trim(part.substr(4)));
        for (char c : sharing_) {
          if (!legend.has(c)) legend.flags.push_back({c, name});
        }
        sharing_.clear();
      }
    }
  }

  void readColumns(std::string_view s, Legend& legend) {
    s = trim(s);
    open_ = !s.empty() && s.back() == ',' ? kColumns : kShut;
    while (!s.empty()) {
      const size_t cut = s.find(',');
      const std::string_view name = trim(s.substr(0, cut));
      if (!name.empty()) legend.columns.emplace_back(name);
      s = cut == std::string_view::npos ? std::string_view() : s.substr(cut + 1);
    }
  }

  enum { kShut, kFlags, kFlagsMayGoOn, kColumns } open_ = kShut;
  std::string sharing_;  // letters that share the name that comes next
};

struct Token {
  size_t start;
  std::string_view text;
};

std::vector<Token> tokens(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isBlank(s[i])) i++;
    const size_t start = i;
    while (i < s.size() && !isBlank(s[i])) i++;
    if (i > start) out.push_back({start, s.substr(start, i - start)});
  }
  return out;
}

bool isHeaderName(std::string_view t) {
  if (!isUpper(t[0])) return false;
  return std::none_of(t.begin(), t.end(),
                      [](char c) { return isLower(c) || c == '=' || c == '"'; });
}

// A table's header: `#` or upper-case names, two tokens or more.
bool isHeaderRow(std::string_view line) {
  const std::vector<Token> all = tokens(line);
  if (all.size() < 2) return false;
  bool named = false;
  for (const Token& t : all) {
    if (t.text == "#") continue;
    if (!isHeaderName(t.text)) return false;
    named = true;
  }
  return named;
}

// "key: value" or "key:", the key right-aligned and starting with a letter:
// where its colon stands, or npos.
size_t itemColon(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) i++;
  if (i == line.size() || !isLetter(line[i])) return std::string_view::npos;
  for (; i < line.size(); i++) {
    const char c = line[i];
    if (c == ':') {
      return i + 1 == line.size() || isBlank(line[i + 1]) ? i : std::string_view::npos;
    }
    if (!(isLetter(c) || isDigit(c) || c == '-' || c == '_' || c == '.' || c == '/' ||
          c == '(' || c == ')')) {
      return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

// The start of an item in a detail or terse listing: its index, its flag
// tokens, and what follows them.
struct Head {
  std::optional<uint64_t> index;
  std::string flags;  // as printed
  std::string_view rest;
  bool shaped = false;  // then `;;;` or key= (an item line)
};

// The digits after the blanks at t[*at] as an index, *at then after them;
// `apart` asks for a blank or the end after them.
std::optional<uint64_t> readIndex(std::string_view t, size_t* at, bool apart) {
  size_t i = *at;
  while (i < t.size() && isBlank(t[i])) i++;
  const size_t start = i;
  uint64_t index = 0;
  bool fits = true;
  for (; i < t.size() && isDigit(t[i]); i++) {
    if (index > (UINT64_MAX - 9) / 10) fits = false;
    index = index * 10 + static_cast<uint64_t>(t[i] - '0');
  }
  if (i == start || !fits || (apart && i < t.size() && !isBlank(t[i]))) {
    return std::nullopt;
  }
  *at = i;
  return index;
}

Head readHead(std::string_view t, const Legend& legend) {
  Head head;
  size_t i = 0;
  head.index = readIndex(t, &i, true);
  while (true) {
    while (i < t.size() && isBlank(t[i])) i++;
    size_t end = i;
    while (end < t.size() && !isBlank(t[end])) end++;
    const std::string_view token = t.substr(i, end - i);
    if (token.empty() || token.starts_with(";;;")) break;
    if (head.flags.size() + token.size() > 8 ||
        !std::all_of(token.begin(), token.end(),
                     [&](char c) { return isFlagChar(c, legend); })) {
      break;
    }
    head.flags += token;
    i = end;
  }
  head.rest = t.substr(i);
  head.shaped = head.rest.starts_with(";;;") || keyLength(head.rest) > 0;
  return head;
}

void putHead(const Head& head, const Legend& legend, Record& record) {
  record.index = head.index;
  record.flags = orderFlags(head.flags, legend);
}

class FormReader {
 public:
  virtual ~FormReader() = default;
  virtual void take(uint64_t line, std::string_view text) = 0;
  virtual void end() {}
};

class NoRecords : public FormReader {
 public:
  void take(uint64_t, std::string_view) override {}
};

// A table: columns start at their header's names.
class TableReader : public FormReader {
 public:
  explicit TableReader(Records& out) : out_(out) {}

  void take(uint64_t line, std::string_view text) override {
    if (columns_.empty() || text.starts_with("Flags:") || text.starts_with("Columns:")) {
      if (legendReader_.take(text, legend_)) return;
      if (columns_.empty()) {
        if (isHeaderRow(text)) setHeader(text);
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
    const bool rowLike = static_cast<size_t>(t.data() - text.data()) <= columns_[0].start;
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
      readPrintPairs(t, record, dotted);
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
      if (t.text == "#" && columns_.empty()) continue;
      std::string_view name = t.text;
      if (name.ends_with("...")) name.remove_suffix(3);
      std::string key = lowerCase(name);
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
      cuts[c] = std::max(cuts[c - 1], boundary(text, columns_[c].start, cuts[c - 1] + 1));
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
      if (at < columns_[0].start && blank != std::string_view::npos && blank <= 8 &&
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
        fill(pending_, std::move(cells));
        push(std::move(pending_));
        return;
      }
      closePending();
    }
    if (trim(prefix).empty() && cells[0].empty() && !out_.records.empty() && !comment_) {
      Record& last = out_.records.back();
      for (size_t c = 0; c < cells.size() && c < last.fields.size(); c++) {
        if (cells[c].empty()) continue;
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
    fill(record, std::move(cells));
    push(std::move(record));
  }

  static Head readPrefix(std::string_view prefix) {
    Head head;
    size_t i = 0;
    head.index = readIndex(prefix, &i, false);
    for (; i < prefix.size(); i++) {
      if (!isBlank(prefix[i])) head.flags += prefix[i];
    }
    return head;
  }

  void fill(Record& record, std::vector<std::string> cells) {
    for (size_t c = 0; c < columns_.size(); c++) {
      record.fields.push_back({columns_[c].key, std::move(cells[c])});
    }
  }
  void fillBlank(Record& record) { fill(record, std::vector<std::string>(columns_.size())); }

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

  Records& out_;
  Legend legend_;
  LegendReader legendReader_;
  std::vector<Column> columns_;
  std::string header_;
  std::optional<std::string> comment_;  // v7: a `;;;` line, for the next row
  uint64_t commentLine_ = 0;
  bool awaiting_ = false;  // v6: a row whose comment came and cells come next
  Record pending_;
};

// A detail listing: items apart by blank lines or starting with an index.
class DetailReader : public FormReader {
 public:
  explicit DetailReader(Records& out) : out_(out) {}

  void take(uint64_t line, std::string_view text) override {
    if (!started_ && legendReader_.take(text, legend_)) return;
    const std::string_view t = trim(text);
    if (t.empty()) {
      afterBlank_ = true;
      return;
    }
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
  }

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
    size_t next = 1;
    if (head.rest.starts_with(";;;")) {
      std::string comment(trim(head.rest.substr(3)));
      for (; next < lines_.size() && keyLength(lines_[next]) == 0; next++) {
        comment += '\n';
        comment += lines_[next];
      }
      record.comment = std::move(comment);
    } else {
      pairs = head.rest;
    }
    for (; next < lines_.size(); next++) {
      if (!pairs.empty()) pairs += ' ';
      pairs += lines_[next];
    }
    std::string dotted;
    readPrintPairs(pairs, record, dotted);
    takeCommentPair(record);
    out_.records.push_back(std::move(record));
    lines_.clear();
  }

  Records& out_;
  Legend legend_;
  LegendReader legendReader_;
  bool started_ = false;
  bool afterBlank_ = false;
  uint64_t first_ = 0;
  std::vector<std::string> lines_;
};

// Terse: an item a line.
class TerseReader : public FormReader {
 public:
  explicit TerseReader(Records& out) : out_(out) {}

  void take(uint64_t line, std::string_view text) override {
    const std::string_view t = trim(text);
    if (t.empty()) return;
    Record record;
    record.line = line;
    const Head head = readHead(t, legend_);
    putHead(head, legend_, record);
    if (head.rest.starts_with(";;;")) {
      record.comment = std::string(trim(head.rest.substr(3)));
    } else {
      std::string dotted;
      readPrintPairs(head.rest, record, dotted);
    }
    takeCommentPair(record);
    out_.records.push_back(std::move(record));
  }

 private:
  Records& out_;
  Legend legend_;
};

// One item's `key: value` lines, held whole: its key column is the one
// that most of them share.
class ItemReader : public FormReader {
 public:
  explicit ItemReader(Records& out) : out_(out) {}

  void take(uint64_t line, std::string_view text) override {
    if (trim(text).empty()) return;
    lines_.push_back({line, std::string(text)});
  }

  void end() override {
    if (lines_.empty()) return;
    std::map<size_t, size_t> shared;
    for (const auto& [no, text] : lines_) {
      const size_t colon = itemColon(text);
      if (colon != std::string_view::npos) shared[colon]++;
    }
    size_t column = std::string_view::npos;
    size_t most = 0;
    for (const auto& [at, count] : shared) {
      if (count > most) {
        most = count;
        column = at;
      }
    }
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
    if (i > 0) record.comment = std::move(comment);
    for (; i < lines_.size(); i++) {
      const std::string_view text = lines_[i].second;
      const size_t colon = itemColon(text);
      if (colon == column || (colon != std::string_view::npos && record.fields.empty())) {
        record.fields.push_back({lowerCase(trim(text.substr(0, colon))),
                                 std::string(trim(text.substr(colon + 1)))});
      } else {
        std::string& value = *record.fields.back().value;
        value += '\n';
        value += trim(text);
      }
    }
    out_.records.push_back(std::move(record));
  }

 private:
  Records& out_;
  std::vector<std::pair<uint64_t, std::string>> lines_;
};

bool isVerb(std::string_view t) {
  static constexpr std::string_view kVerbs[] = {
      "add",   "set",   "remove", "unset", "enable", "disable", "move",
      "comment", "reset", "print", "edit", "export", "import", "run"};
  return std::find(std::begin(kVerbs), std::end(kVerbs), t) != std::end(kVerbs);
}

// The export: menus, their commands, and the `#` lines above them. A line
// that ends in an odd number of backslashes goes on to the next.
class ExportReader : public FormReader {
 public:
  explicit ExportReader(Records& out) : out_(out) {}

  void take(uint64_t line, std::string_view text) override {
    if (goesOn_) {
      size_t blanks = 0;
      while (blanks < 4 && blanks < text.size() && isBlank(text[blanks])) blanks++;
      logical_ += text.substr(blanks);
    } else {
      const std::string_view t = trimLeft(text);
      if (t.empty()) return;
      if (t.front() == '#') {
        std::string_view said = t.substr(1);
        if (said.starts_with(' ')) said.remove_prefix(1);
        if (!menu_) {
          out_.header.emplace_back(said);
        } else {
          if (notes_.empty()) noteLine_ = line;
          notes_.emplace_back(said);
        }
        return;
      }
      logical_ = t;
      start_ = line;
    }
    size_t backslashes = 0;
    while (backslashes < logical_.size() &&
           logical_[logical_.size() - 1 - backslashes] == '\\') {
      backslashes++;
    }
    goesOn_ = backslashes % 2 == 1;
    if (goesOn_) {
      logical_.pop_back();
      return;
    }
    command();
  }

  void end() override {
    if (goesOn_) command();
    goesOn_ = false;
  }

 private:
  void command() {
    std::string_view s = trim(logical_);
    if (s.starts_with('/')) {
      const std::vector<Token> all = tokens(s);
      size_t verb = 0;
      while (verb < all.size() && !isVerb(all[verb].text) && keyLength(all[verb].text) == 0) {
        verb++;
      }
      const size_t menuEnd =
          verb == 0 ? 0 : all[verb - 1].start + all[verb - 1].text.size();
      menu_ = std::string(s.substr(0, menuEnd));
      if (verb == all.size()) return;
      s = s.substr(all[verb].start);
    }
    Record record;
    record.line = notes_.empty() ? start_ : noteLine_;
    if (!notes_.empty()) {
      std::string note;
      for (const std::string& n : notes_) {
        if (!note.empty()) note += '\n';
        note += n;
      }
      record.note = std::move(note);
      notes_.clear();
    }
    record.menu = menu_;
    size_t verbEnd = 0;
    while (verbEnd < s.size() && !isBlank(s[verbEnd])) verbEnd++;
    record.verb = std::string(s.substr(0, verbEnd));
    s = trimLeft(s.substr(verbEnd));
    if (!s.empty() && *record.verb != "add" && keyLength(s) == 0 && s[0] != '!') {
      size_t end = 0;
      if (s[0] == '[') {
        int depth = 0;
        for (; end < s.size(); end++) {
          if (s[end] == '"') {
            end += quotedEnd(s.substr(end)) - 1;
          } else if (s[end] == '[') {
            depth++;
          } else if (s[end] == ']' && --depth == 0) {
            end++;
            break;
          }
        }
      } else {
        while (end < s.size() && !isBlank(s[end])) end++;
      }
      record.target = std::string(s.substr(0, end));
      s = s.substr(std::min(end, s.size()));
    }
    readExportPairs(s, record);
    takeCommentPair(record);
    out_.records.push_back(std::move(record));
  }

  Records& out_;
  std::optional<std::string> menu_;
  std::vector<std::string> notes_;
  uint64_t noteLine_ = 0;
  std::string logical_;
  uint64_t start_ = 0;
  bool goesOn_ = false;
};

// Whether a line holds a key= at its start or after a blank.
bool holdsPair(std::string_view line) {
  const std::string_view t = trimLeft(line);
  if (keyLength(t) > 0) return true;
  for (size_t i = 0; i < t.size(); i++) {
    if (isBlank(t[i]) && keyLength(t.substr(i + 1)) > 0) return true;
  }
  return false;
}

struct Held {
  uint64_t line;
  std::string text;
};

// The form of a text, from its first lines that are neither blank nor
// noise, or none yet when more lines are needed to tell.
std::optional<RecordForm> decideForm(const std::vector<Held>& held, bool atEnd) {
  const auto isBlankLine = [&](size_t k) { return trim(held[k].text).empty(); };
  size_t i = 0;
  while (i < held.size() &&
         (isBlankLine(i) || trimLeft(held[i].text).starts_with(";;;"))) {
    i++;
  }
  if (i == held.size()) {
    return atEnd ? std::optional(RecordForm::kNone) : std::nullopt;
  }
  const std::string_view first = trimLeft(held[i].text);
  if (first.starts_with("Flags:") || first.starts_with("Columns:")) {
    LegendReader legendReader;
    Legend legend;
    size_t k = i;
    while (k < held.size() && (isBlankLine(k) || legendReader.take(held[k].text, legend))) {
      k++;
    }
    if (k == held.size()) {
      return atEnd ? std::optional(RecordForm::kDetail) : std::nullopt;
    }
    return isHeaderRow(held[k].text) ? RecordForm::kTable : RecordForm::kDetail;
  }
  if (isHeaderRow(first)) return RecordForm::kTable;
  if (first.starts_with('/')) return RecordForm::kExport;
  if (first.starts_with('#')) {
    bool byRouterOS = false;
    for (size_t k = i; k < held.size(); k++) {
      const std::string_view t = trim(held[k].text);
      if (t.empty()) continue;
      if (t.starts_with('#')) {
        byRouterOS = byRouterOS || t.find("by RouterOS") != std::string_view::npos;
        continue;
      }
      return t.starts_with('/') || byRouterOS ? RecordForm::kExport : RecordForm::kNone;
    }
    if (!atEnd) return std::nullopt;
    return byRouterOS ? RecordForm::kExport : RecordForm::kNone;
  }
  if (itemColon(first) != std::string_view::npos) return RecordForm::kItem;
  const Legend none;
  const Head head = readHead(first, none);
  if (!head.shaped) return RecordForm::kNone;
  if (head.rest.starts_with(";;;")) return RecordForm::kDetail;
  size_t k = i + 1;
  bool blank = false;
  while (k < held.size() && isBlankLine(k)) {
    blank = true;
    k++;
  }
  if (k == held.size()) {
    return atEnd ? std::optional(RecordForm::kTerse) : std::nullopt;
  }
  const std::string_view next = held[k].text;
  if (blank) return readHead(next, none).shaped ? RecordForm::kDetail : RecordForm::kTerse;
  if (head.index && isBlank(next[0]) && holdsPair(next)) {
    return RecordForm::kDetail;
  }
  return RecordForm::kTerse;
}

bool needsMending(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return (c & 0x80) != 0; });
}

void mend(std::string& s) {
  if (needsMending(s)) s = validUtf8(s);
}

void mend(std::optional<std::string>& s) {
  if (s) mend(*s);
}

}  // namespace

struct RecordReader::State {
  Records out;
  std::unique_ptr<FormReader> form;
  std::vector<Held> held;  // lines read before the form is known
  std::string partial;     // a line cut by the end of a slice
  uint64_t lines = 0;

  void line(std::string_view text) {
    const uint64_t no = ++lines;
    // Free text gives no records: the rest of it is not looked at.
    if (form && out.form == RecordForm::kNone) return;
    text = trimRight(text);
    if (isNoise(text)) return;
    if (form) {
      form->take(no, text);
      return;
    }
    held.push_back({no, std::string(text)});
    decide(false);
  }

  void decide(bool atEnd) {
    const std::optional<RecordForm> decided = decideForm(held, atEnd);
    if (!decided) return;
    out.form = *decided;
    switch (*decided) {
      case RecordForm::kTable:
        form = std::make_unique<TableReader>(out);
        break;
      case RecordForm::kDetail:
        form = std::make_unique<DetailReader>(out);
        break;
      case RecordForm::kTerse:
        form = std::make_unique<TerseReader>(out);
        break;
      case RecordForm::kItem:
        form = std::make_unique<ItemReader>(out);
        break;
      case RecordForm::kExport:
        form = std::make_unique<ExportReader>(out);
        break;
      case RecordForm::kNone:
        form = std::make_unique<NoRecords>();
        break;
    }
    for (const Held& h : held) form->take(h.line, h.text);
    held.clear();
    held.shrink_to_fit();
  }
};

RecordReader::RecordReader() : state_(std::make_unique<State>()) {}
RecordReader::~RecordReader() = default;

void RecordReader::feed(std::string_view slice) {
  State& s = *state_;
  while (!slice.empty()) {
    const size_t lf = slice.find('\n');
    if (lf == std::string_view::npos) {
      s.partial.append(slice);
      return;
    }
    if (s.partial.empty()) {
      s.line(slice.substr(0, lf));
    } else {
      s.partial.append(slice.substr(0, lf));
      const std::string whole = std::move(s.partial);
      s.partial.clear();
      s.line(whole);
    }
    slice.remove_prefix(lf + 1);
  }
}

Records RecordReader::finish() {
  State& s = *state_;
  if (!s.partial.empty()) {
    const std::string last = std::move(s.partial);
    s.partial.clear();
    s.line(last);
  }
  if (!s.form) s.decide(true);
  s.form->end();
  Records out = std::move(s.out);
  for (RecordFlag& f : out.flags) mend(f.name);
  for (std::string& h : out.header) mend(h);
  for (Record& r : out.records) {
    mend(r.flags);
    mend(r.comment);
    mend(r.note);
    mend(r.menu);
    mend(r.verb);
    mend(r.target);
    for (RecordField& f : r.fields) {
      mend(f.key);
      mend(f.value);
    }
  }
  state_ = std::make_unique<State>();
  return out;
}

Records readRecords(std::string_view text) {
  RecordReader reader;
  reader.feed(text);
  return reader.finish();
}

}  // namespace rifcat
