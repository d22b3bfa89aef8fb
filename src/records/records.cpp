/*
 * Reads printed text, fed in slices of any size, into records. The reader joins the slices into
 * lines and holds the first ones until they show which form the text has; it then replays them to
 * that form's reader, which gets the later lines directly. Finishing hands in a last unended line,
 * ends the form's reader, mends the text to valid UTF-8 and leaves a fresh state behind.
 * RecordSlices drives the same reader over one text and gives out finished records piece by piece,
 * holding back the newest, which later lines may still change.
 */
#include "rifcat/records.h"

#include <algorithm>

#include "printed_text.h"
#include "record_forms.h"
#include "rifcat/kept_section.h"

namespace rifcat {

using namespace printed;
using namespace record_forms;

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

// Stands in for free text so that `form` is set once the form is decided, even when there is
// nothing to read.
class NoRecords : public FormReader {
 public:
  using FormReader::FormReader;
  void take(uint64_t, std::string_view) override {}
};

// The text is a copy, because the slice it came from may be gone by the time the form is known.
struct Held {
  uint64_t line;
  std::string text;
};

// The form of a text, from its first lines that are neither blank nor
// noise, or none yet when more lines are needed to tell.
std::optional<RecordForm> decideForm(const std::vector<Held>& held,
                                     bool atEnd) {
  const auto isBlankLine = [&](size_t k) { return trim(held[k].text).empty(); };
  size_t i = 0;
  while (i < held.size() &&
         (isBlankLine(i) || trimLeft(held[i].text).starts_with(";;;"))) {
    i++;
  }
  if (i == held.size()) {
    // No value means "ask again with more lines". With `atEnd` every path gives an answer, which
    // finish relies on.
    return atEnd ? std::optional(RecordForm::kNone) : std::nullopt;
  }
  const std::string_view first = trimLeft(held[i].text);
  if (first.starts_with("Flags:") || first.starts_with("Columns:")) {
    LegendReader legendReader;
    Legend legend;
    // The legend alone doesn't tell a table from a detail print; the first line after it does, by
    // being a header row or not.
    size_t k = i;
    while (k < held.size() &&
           (isBlankLine(k) || legendReader.take(held[k].text, legend))) {
      k++;
    }
    if (k == held.size()) {
      return atEnd ? std::optional(RecordForm::kDetail) : std::nullopt;
    }
    return isHeaderRow(held[k].text) ? RecordForm::kTable : RecordForm::kDetail;
  }
  // This comes before the `#` case, because a table's header may itself start with `#`.
  if (isHeaderRow(first)) return RecordForm::kTable;
  if (first.starts_with('/')) return RecordForm::kExport;
  if (first.starts_with('#')) {
    // Comment lines are passed until another line decides. That line makes it an export if it
    // starts with `/`, or if a comment above it said "by RouterOS".
    bool byRouterOS = false;
    for (size_t k = i; k < held.size(); k++) {
      const std::string_view t = trim(held[k].text);
      if (t.empty()) continue;
      if (t.starts_with('#')) {
        byRouterOS =
            byRouterOS || t.find("by RouterOS") != std::string_view::npos;
        continue;
      }
      return t.starts_with('/') || byRouterOS ? RecordForm::kExport
                                              : RecordForm::kNone;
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
  // Blank lines were passed above, so this line has at least one character and `next[0]` below is
  // in range.
  const std::string_view next = held[k].text;
  if (blank)
    return readHead(next, none).shaped ? RecordForm::kDetail
                                       : RecordForm::kTerse;
  // An indented line of pairs goes on with the item; one that starts with
  // an index is the next item, a line each: terse.
  if (head.index && isBlank(next[0]) && holdsPair(next) &&
      !readHead(next, none).index) {
    return RecordForm::kDetail;
  }
  return RecordForm::kTerse;
}

bool needsMending(std::string_view s) {
  // Text of ASCII bytes only is valid UTF-8 already, so it is spared the rewrite.
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return (c & 0x80) != 0; });
}

void mend(std::string& s) {
  if (needsMending(s)) s = validUtf8(s);
}

void mend(std::optional<std::string>& s) {
  if (s) mend(*s);
}

void mend(Record& r) {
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

}  // namespace

// The form's reader writes into `out` by reference, so `out` must stay where it is for as long as
// `form` lives.
struct RecordReader::State {
  Records out;
  std::unique_ptr<FormReader> form;
  std::vector<Held> held;  // lines read before the form is known
  std::string partial;     // a line cut by the end of a slice
  uint64_t lines = 0;

  void line(std::string_view text) {
    // Counted before anything is dropped, so that a record's line number matches the fed text even
    // after blank lines and noise.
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
    // Set before the replay, as the readers are handed `out` and line() looks at its form.
    out.form = *decided;
    switch (*decided) {
      case RecordForm::kTable:
        form = tableReader(out);
        break;
      case RecordForm::kDetail:
        form = detailReader(out);
        break;
      case RecordForm::kTerse:
        form = terseReader(out);
        break;
      case RecordForm::kItem:
        form = itemReader(out);
        break;
      case RecordForm::kExport:
        form = exportReader(out);
        break;
      case RecordForm::kNone:
        form = std::make_unique<NoRecords>(out);
        break;
    }
    // The held lines keep their own numbers, and they must reach the reader before the next line
    // does.
    for (const Held& h : held) form->take(h.line, h.text);
    held.clear();
    held.shrink_to_fit();
  }
};

RecordReader::RecordReader() : state_(std::make_unique<State>()) {}
RecordReader::~RecordReader() = default;

// A slice may end anywhere, even within a character: "ab" and then "c\nd" give the line "abc" and
// leave "d" in `partial`.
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
      // A moved-from string has no specified content, so it is cleared before it collects the next
      // line.
      s.partial.clear();
      s.line(whole);
    }
    slice.remove_prefix(lf + 1);
  }
}

Records RecordReader::finish() {
  State& s = *state_;
  // The last line need not end in a newline.
  if (!s.partial.empty()) {
    const std::string last = std::move(s.partial);
    s.partial.clear();
    s.line(last);
  }
  // Without this a short or empty text would have no reader, and the call to `end` below would go
  // through a null pointer.
  if (!s.form) s.decide(true);
  // This must come before `out` is moved, since a reader may still add records here; the table's
  // adds a comment left without a row.
  s.form->end();
  Records out = std::move(s.out);
  for (RecordFlag& f : out.flags) mend(f.name);
  for (std::string& h : out.header) mend(h);
  for (Record& r : out.records) mend(r);
  // The old form's reader points into the state just emptied. A new state also lets the reader
  // take another text, with its lines counted from 1.
  state_ = std::make_unique<State>();
  return out;
}

RecordForm RecordReader::form() const { return state_->out.form; }

const std::vector<RecordFlag>& RecordReader::flags() const {
  return state_->out.flags;
}

std::string flagNames(const Record& record,
                      const std::vector<RecordFlag>& legend) {
  std::string out;
  for (char c : record.flags) {
    if (!out.empty()) out += ',';
    const auto named =
        std::find_if(legend.begin(), legend.end(),
                     [c](const RecordFlag& f) { return f.character == c; });
    if (named != legend.end()) {
      out += named->name;
    } else {
      out += c;
    }
  }
  mend(out);  // a legend read so far is not mended yet
  return out;
}

// Both "/ip firewall filter print where x" and "ip/firewall/filter print" give "/ip firewall
// filter". What follows `print` is not looked at; a name without `print`, or with no menu before
// it, gives nothing.
std::optional<std::string> printedMenu(std::string_view sectionName) {
  std::string_view s = trim(sectionName);
  if (s.starts_with('/')) s.remove_prefix(1);
  std::string menu;
  while (!s.empty()) {
    size_t end = 0;
    // v7's slash form, `ip/firewall/filter print`, parts words too.
    while (end < s.size() && !isBlank(s[end]) && s[end] != '/') end++;
    const std::string_view word = s.substr(0, end);
    // Steps over the one separator; the min keeps the start within range when the word ends the
    // text.
    s = trimLeft(s.substr(std::min(end + 1, s.size())));
    if (word == "print") {
      if (menu.empty()) return std::nullopt;
      return menu;
    }
    // A menu's words are of letters, digits and `-` (`dhcp-server`).
    if (word.empty() || !std::all_of(word.begin(), word.end(), [](char c) {
          return isLower(c) || isDigit(c) || c == '-';
        })) {
      return std::nullopt;
    }
    menu += menu.empty() ? "/" : " ";
    menu += word;
  }
  return std::nullopt;
}

// Moves out all records but the newest, which must stay: a table row with a blank first cell, for
// one, goes on with the record before it.
void RecordReader::takeDone(std::vector<Record>& into) {
  std::vector<Record>& read = state_->out.records;
  if (read.size() < 2) return;
  const size_t done = read.size() - 1;
  into.reserve(into.size() + done);
  for (size_t k = 0; k < done; k++) {
    mend(read[k]);
    into.push_back(std::move(read[k]));
  }
  read.erase(read.begin(), read.begin() + static_cast<ptrdiff_t>(done));
}

Records readRecords(std::string_view text) {
  RecordReader reader;
  reader.feed(text);
  return reader.finish();
}

// A slice of 0 would never move forward, so it is raised to 1.
RecordSlices::RecordSlices(std::string_view text, size_t slice)
    : text_(text), slice_(std::max<size_t>(slice, 1)) {}

// False means the text is used up, yet that first false still leaves the last records in `piece_`.
// A caller must handle the piece once more after its loop; calls after that find it empty.
bool RecordSlices::next() {
  piece_.records.clear();
  if (done_) return false;
  const size_t n = std::min(slice_, text_.size() - at_);
  reader_.feed(text_.substr(at_, n));
  at_ += n;
  if (at_ < text_.size()) {
    piece_.form = reader_.form();
    reader_.takeDone(piece_.records);
    return true;
  }
  piece_ = reader_.finish();
  done_ = true;
  return false;
}

const std::vector<RecordFlag>& RecordSlices::legend() const {
  // Finishing moves the flags into `piece_` and gives the reader a fresh state, so the place to
  // look changes with `done_`.
  return done_ ? piece_.flags : reader_.flags();
}

}  // namespace rifcat

namespace rifcat {

// The first field with the key decides. Null means either no such field or one without a value;
// otherwise the pointer is into this record and lasts only as long as that field is left alone.
const std::string* Record::get(std::string_view key) const {
  for (const RecordField& field : fields) {
    if (field.key == key) return field.value ? &*field.value : nullptr;
  }
  return nullptr;
}

}  // namespace rifcat
