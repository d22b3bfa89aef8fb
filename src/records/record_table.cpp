/*
 * Turns parsed records into the tables that are shown: which columns a table has, what text each
 * cell holds, and which rows stay after filtering and in what order. An export gives one table per
 * menu, the other forms one table for everything. A table holds indexes into `records.records`,
 * not records, so cell text and rows must be asked for with the same, unchanged Records the table
 * was made from. Filtering and sorting both work on the cell text, so a search matches what the
 * reader sees, such as a flag's name.
 */
#include "rifcat/record_table.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "printed_text.h"

namespace rifcat {

namespace {

// Columns come in a fixed order, then the fields. Most are made only when some record in this
// table has a value for them; an export gets its index and verb columns regardless.
RecordTable tableOf(const Records& records, std::string name,
                    std::vector<uint32_t> places) {
  RecordTable table{std::move(name), std::move(places), {}, {}};
  const auto any = [&](auto has) {
    return std::any_of(table.places.begin(), table.places.end(),
                       [&](uint32_t k) { return has(records.records[k]); });
  };
  // An export's `add`s are numbered in their menu from 0, as `print`
  // numbers what they add: a firewall's rules are in the order they act.
  if (records.form == RecordForm::kExport) {
    // `numbers` runs parallel to `places`, so both kinds of record must push: the verbs add, set,
    // add give 0, kNoNumber, 1.
    uint32_t added = 0;
    for (const uint32_t k : table.places) {
      const bool adds = records.records[k].verb == "add";
      table.numbers.push_back(adds ? added++ : kNoNumber);
    }
  }
  if (records.form == RecordForm::kExport ||
      any([](const Record& r) { return r.index.has_value(); })) {
    table.columns.push_back({ColumnKind::kIndex, "#"});
  }
  if (any([](const Record& r) { return !r.flags.empty(); })) {
    table.columns.push_back({ColumnKind::kFlags, "Flags"});
  }
  if (records.form == RecordForm::kExport) {
    table.columns.push_back({ColumnKind::kVerb, "Verb"});
    if (any([](const Record& r) { return r.target.has_value(); })) {
      table.columns.push_back({ColumnKind::kTarget, "Target"});
    }
  }
  if (any([](const Record& r) { return r.comment.has_value(); })) {
    table.columns.push_back({ColumnKind::kComment, "Comment"});
  }
  if (any([](const Record& r) { return r.note.has_value(); })) {
    table.columns.push_back({ColumnKind::kNote, "Note"});
  }
  // Field columns stand in the order their keys are first met: records with fields a, b and then
  // b, c give the columns a, b, c.
  std::unordered_set<std::string> seen;
  for (const uint32_t k : table.places) {
    for (const RecordField& f : records.records[k].fields) {
      if (seen.insert(f.key).second)
        table.columns.push_back({ColumnKind::kField, f.key});
    }
  }
  return table;
}

}  // namespace

std::vector<RecordTable> recordTables(const Records& records) {
  std::vector<RecordTable> out;
  // Outside an export there is one table even when there are no records; an export without records
  // gives no table at all.
  if (records.form != RecordForm::kExport) {
    std::vector<uint32_t> all(records.records.size());
    for (size_t k = 0; k < all.size(); k++) all[k] = static_cast<uint32_t>(k);
    out.push_back(tableOf(records, "", std::move(all)));
    return out;
  }
  std::vector<std::string> menus;
  std::vector<std::vector<uint32_t>> places;
  std::unordered_map<std::string, size_t> menuAt;
  for (size_t k = 0; k < records.records.size(); k++) {
    const std::string menu = records.records[k].menu.value_or("");
    // The size before the push is the slot a new menu is about to take in both `menus` and
    // `places`. A menu that comes up again later goes on in its first table.
    const auto [at, fresh] = menuAt.try_emplace(menu, menus.size());
    if (fresh) {
      menus.push_back(menu);
      places.emplace_back();
    }
    places[at->second].push_back(static_cast<uint32_t>(k));
  }
  for (size_t m = 0; m < menus.size(); m++) {
    out.push_back(tableOf(records, menus[m], std::move(places[m])));
  }
  return out;
}

std::string cellText(const Records& records, const RecordTable& table,
                     uint32_t place, const TableColumn& column) {
  const Record& record = records.records[place];
  switch (column.kind) {
    case ColumnKind::kIndex: {
      if (record.index) return std::to_string(*record.index);
      // The binary search needs `places` in ascending order, which recordTables keeps by going
      // through the records from first to last. When the table was not numbered, `numbers` is
      // empty and the cell is blank.
      const auto at =
          std::lower_bound(table.places.begin(), table.places.end(), place);
      const size_t k = static_cast<size_t>(at - table.places.begin());
      if (k >= table.numbers.size() || table.numbers[k] == kNoNumber) return "";
      return std::to_string(table.numbers[k]);
    }
    case ColumnKind::kFlags: {
      std::string out;
      for (const char c : record.flags) {
        // A character of many bytes (one the legend does not name) is one
        // flag: its bytes stay together.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) {
          out += c;
          continue;
        }
        // With a legend that names only X as disabled, the flags XD read "disabled D".
        if (!out.empty()) out += ' ';
        const auto named =
            std::find_if(records.flags.begin(), records.flags.end(),
                         [c](const RecordFlag& f) { return f.character == c; });
        if (named == records.flags.end()) {
          out += c;
        } else {
          out += named->name;
        }
      }
      return out;
    }
    case ColumnKind::kVerb:
      return record.verb.value_or("");
    case ColumnKind::kTarget:
      return record.target.value_or("");
    case ColumnKind::kComment:
      return record.comment.value_or("");
    case ColumnKind::kNote:
      return record.note.value_or("");
    case ColumnKind::kField: {
      const std::string* value = record.get(column.key);
      // A missing field and a field without a value both come back as null, and both show as
      // blank.
      return value ? *value : "";
    }
  }
  return "";
}

// The result holds indexes into `records.records`, as `places` does, not positions within the
// table.
std::vector<uint32_t> tableRows(const Records& records,
                                const RecordTable& table,
                                std::string_view filter, size_t sort,
                                bool ascending) {
  const std::string needle = printed::lowerCase(filter);
  // An empty filter counts as blank too and keeps every row. Any other filter is matched with its
  // spaces, as it is not trimmed.
  const bool blank = std::all_of(needle.begin(), needle.end(),
                                 [](char c) { return c == ' '; });
  std::vector<uint32_t> rows;
  rows.reserve(table.places.size());
  for (const uint32_t k : table.places) {
    if (!blank) {
      bool holds = false;
      for (const TableColumn& c : table.columns) {
        // The needle must lie within one cell; text that runs over two neighbouring cells is not
        // found.
        if (printed::lowerCase(cellText(records, table, k, c)).find(needle) !=
            std::string::npos) {
          holds = true;
          break;
        }
      }
      if (!holds) continue;
    }
    rows.push_back(k);
  }
  // A `sort` past the last column means no sorting: the rows keep the table's order.
  if (sort >= table.columns.size()) return rows;
  const TableColumn& column = table.columns[sort];
  struct Key {
    ValueKind kind;
    double number;
    std::string text;
  };
  // The keys are made once per row, so the comparisons don't have to build and parse cell texts
  // again.
  std::vector<Key> keys(rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    std::string text = cellText(records, table, rows[i], column);
    ValueOrder order;
    // Only index and field cells are read as values. The others compare as plain text, so a
    // comment "10" comes before "9".
    if (column.kind == ColumnKind::kIndex ||
        column.kind == ColumnKind::kField) {
      order = valueOrder(text);
    } else {
      order = {text.empty() ? ValueKind::kBlank : ValueKind::kText, 0};
    }
    keys[i] = {order.kind, order.number, std::move(text)};
  }
  std::vector<uint32_t> order(rows.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = static_cast<uint32_t>(i);
  // Positions are sorted rather than rows because `keys` is looked up by position. Rows with equal
  // keys keep the table's order in both directions.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    const Key& a = keys[x];
    const Key& b = keys[y];
    if (a.kind != b.kind) {
      // Exactly one of the two is blank here, as the kinds differ. Blanks go last whichever way
      // the sort runs.
      if (a.kind == ValueKind::kBlank || b.kind == ValueKind::kBlank) {
        return b.kind == ValueKind::kBlank;
      }
      return ascending ? a.kind < b.kind : a.kind > b.kind;
    }
    if (a.number != b.number)
      return ascending ? a.number < b.number : a.number > b.number;
    // Text values all carry the number 0, so this is where they are told apart; for numbers it
    // only settles ties.
    if (a.text != b.text) return ascending ? a.text < b.text : a.text > b.text;
    return false;
  });
  std::vector<uint32_t> sorted(rows.size());
  for (size_t i = 0; i < order.size(); i++) sorted[i] = rows[order[i]];
  return sorted;
}

}  // namespace rifcat
