// Arbitrary bytes as a section's text, read for its records: every record
// lies in the text, in line order, each field has a key and stands on a
// line of its record's, and every string is valid UTF-8. Fed a slice at a
// time, of a size the input's first byte names, the text must give the
// same records as read at once. Laid out as tables, every record is in one
// of them, each cell is valid UTF-8 and a sort gives its rows back in
// another order; compared with the records of the text less its first
// line, every change names records that are there.
#include "rifcat/records.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "rifcat/kept_section.h"
#include "rifcat/record_table.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkUtf8(const std::string& s) { check(rifcat::validUtf8(s) == s); }

bool same(const rifcat::Records& a, const rifcat::Records& b) {
  if (a.form != b.form || a.header != b.header ||
      a.flags.size() != b.flags.size() ||
      a.records.size() != b.records.size()) {
    return false;
  }
  for (size_t i = 0; i < a.flags.size(); i++) {
    if (a.flags[i].character != b.flags[i].character ||
        a.flags[i].name != b.flags[i].name) {
      return false;
    }
  }
  for (size_t i = 0; i < a.records.size(); i++) {
    const rifcat::Record& x = a.records[i];
    const rifcat::Record& y = b.records[i];
    if (x.line != y.line || x.index != y.index || x.flags != y.flags ||
        x.comment != y.comment || x.note != y.note || x.menu != y.menu ||
        x.verb != y.verb || x.target != y.target ||
        x.fields.size() != y.fields.size()) {
      return false;
    }
    for (size_t f = 0; f < x.fields.size(); f++) {
      if (x.fields[f].key != y.fields[f].key ||
          x.fields[f].value != y.fields[f].value ||
          x.fields[f].line != y.fields[f].line) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t slice = 1 + data[0] % 64;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1,
                              size - 1);
  const rifcat::Records whole = rifcat::readRecords(text);

  uint64_t lines = 1;
  for (char c : text) lines += c == '\n';
  uint64_t after = 0;
  for (const rifcat::Record& r : whole.records) {
    check(r.line >= 1 && r.line <= lines && r.line >= after);
    after = r.line;
    checkUtf8(r.flags);
    for (const auto* s : {&r.comment, &r.note, &r.menu, &r.verb, &r.target}) {
      if (*s) checkUtf8(**s);
    }
    for (const rifcat::RecordField& f : r.fields) {
      check(!f.key.empty() && f.line >= r.line && f.line <= lines);
      checkUtf8(f.key);
      if (f.value) checkUtf8(*f.value);
    }
  }
  check(whole.form != rifcat::RecordForm::kNone || whole.records.empty());

  rifcat::RecordReader reader;
  for (size_t at = 0; at < text.size(); at += slice)
    reader.feed(text.substr(at, slice));
  check(same(reader.finish(), whole));

  // Fed the same way, the records done taken after each slice.
  std::vector<rifcat::Record> taken;
  for (size_t at = 0; at < text.size(); at += slice) {
    reader.feed(text.substr(at, slice));
    reader.takeDone(taken);
  }
  rifcat::Records rest = reader.finish();
  taken.insert(taken.end(), rest.records.begin(), rest.records.end());
  rest.records = std::move(taken);
  check(same(rest, whole));

  if (whole.form == rifcat::RecordForm::kNone) return 0;
  size_t placed = 0;
  for (const rifcat::RecordTable& table : rifcat::recordTables(whole)) {
    placed += table.places.size();
    check(std::is_sorted(table.places.begin(), table.places.end()));
    for (const uint32_t place : table.places) {
      check(place < whole.records.size());
      for (const rifcat::TableColumn& c : table.columns)
        checkUtf8(rifcat::cellText(whole, table, place, c));
    }
    std::vector<uint32_t> sorted = rifcat::tableRows(
        whole, table, "", data[0] % (table.columns.size() + 1), true);
    std::sort(sorted.begin(), sorted.end());
    check(sorted == table.places);
  }
  check(placed == whole.records.size());

  const size_t lf = text.find('\n');
  const rifcat::Records less = rifcat::readRecords(
      lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1));
  for (const rifcat::RecordChange& c : rifcat::compareRecords(whole, less)) {
    check(!c.before || *c.before < whole.records.size());
    check(!c.after || *c.after < less.records.size());
    check((c.kind == rifcat::RecordChangeKind::kChanged) ==
          (c.before && c.after));
  }
  return 0;
}
