/*
 * Gathers the records of chosen menus from exports that come in pieces, then answers questions
 * about their settings. Matching records wait in open_ until end() moves them into exports_, the
 * only store that the lookups and write() draw on. A section's pieces must therefore be closed by
 * end() before its settings can be seen.
 */
#include "export_menus.h"

#include <algorithm>
#include <utility>

namespace rifcat::findings {

bool ExportMenus::reads(const Record& r) const {
  return r.menu &&
         std::find(menus_.begin(), menus_.end(), *r.menu) != menus_.end();
}

// Drops what a section that never reached end() left behind.
void ExportMenus::open(const RecordsPiece& piece) {
  if (piece.first) open_.clear();
}

void ExportMenus::add(const RecordsPiece& piece) {
  open(piece);
  if (piece.records.form != RecordForm::kExport) return;
  for (const Record& r : piece.records.records) {
    if (reads(r)) keep(r);
  }
}

void ExportMenus::end(const RecordsEnd& end) {
  if (end.form != RecordForm::kExport) {
    open_.clear();
    return;
  }
  // An export with no matching record is held too, so wholeExport() can still find it.
  exports_.push_back(
      HeldExport{end.section, end.wholeExport, std::move(open_)});
  open_.clear();
}

const HeldExport* ExportMenus::wholeExport() const {
  for (const HeldExport& e : exports_) {
    if (e.whole) return &e;
  }
  return nullptr;
}

std::optional<Setting> ExportMenus::setting(std::string_view menu,
                                            std::string_view key) const {
  // Each match overwrites the one before, across all exports in order; a set without the key
  // leaves the earlier value standing.
  std::optional<Setting> found;
  for (const HeldExport& e : exports_) {
    for (const Record& r : e.records) {
      if (r.menu != menu || r.verb != "set") continue;
      if (const std::string* v = r.get(key))
        found = Setting{*v, {e.section, lineOf(r, key)}};
    }
  }
  return found;
}

bool ExportMenus::enabled(std::string_view menu, FindingPlace* place) const {
  const std::optional<Setting> s = setting(menu, "enabled");
  if (!s || s->value != "yes") return false;
  *place = s->place;
  return true;
}

void ExportMenus::write(PartWriter& out) const {
  out.count(exports_.size());
  for (const HeldExport& e : exports_) {
    out.number(e.section);
    out.flag(e.whole);
    out.count(e.records.size());
    for (const Record& r : e.records) out.record(r);
  }
}

void ExportMenus::read(PartReader& in) {
  // The sum is the fixed fields write() puts out for each export: section, flag and record count.
  const size_t exports = in.count(4 + 1 + 4);
  for (size_t k = 0; k < exports && in.ok(); k++) {
    const int32_t section = in.number<int32_t>();
    HeldExport e{section, in.flag(), {}};
    const size_t n = in.count(8);
    for (size_t j = 0; j < n && in.ok(); j++) e.records.push_back(in.record());
    exports_.push_back(std::move(e));
  }
}

void ExportMenus::add(ExportMenus&& part) {
  addInOrder(exports_, std::move(part.exports_));
}

}  // namespace rifcat::findings
