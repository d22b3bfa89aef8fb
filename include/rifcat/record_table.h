// A section's records as a viewer lays them out in tables: one per menu of
// an export, else one, each with its columns in printed order; the cells'
// texts; and the rows that hold a text, sorted by a column in the order
// that valueOrder gives its values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rifcat/records.h"

namespace rifcat {

enum class ColumnKind {
  kIndex,
  kFlags,
  kVerb,
  kTarget,
  kComment,
  kNote,
  kField
};

struct TableColumn {
  ColumnKind kind = ColumnKind::kField;
  std::string key;  // a field's key; "#", "Flags", "Verb", ... for the others
};

// An export's record that adds nothing has no number.
inline constexpr uint32_t kNoNumber = UINT32_MAX;

struct RecordTable {
  std::string name;              // the export's menu, or "" for the only table
  std::vector<uint32_t> places;  // its records' places in Records::records
  // An export's: each record's number, as `print` numbers what it adds
  // (its place among its menu's `add`s, from 0), or kNoNumber.
  std::vector<uint32_t> numbers;
  // The index (an export's number of what it adds), the flags,
  // an export's verb and target, the comment and the note, those that any
  // of its records has, then every key in printed order.
  std::vector<TableColumn> columns;
};

std::vector<RecordTable> recordTables(const Records& records);

// The text of the cell of `table` in `column` for the record at `place` in
// Records::records: a field's first value ("" for none), the index, the
// flags by their names joined with blanks, and so on.
std::string cellText(const Records& records, const RecordTable& table,
                     uint32_t place, const TableColumn& column);

// The places in `table.places` of the records whose cells hold `filter`
// (ASCII letters matched in either case; a blank filter holds everything),
// sorted by column `sort` (none when past the columns): by ValueOrder's kind,
// then its number, then as text, blanks last either way, ties in printed
// order.
std::vector<uint32_t> tableRows(const Records& records,
                                const RecordTable& table,
                                std::string_view filter, size_t sort,
                                bool ascending);

}  // namespace rifcat
