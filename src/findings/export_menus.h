// What a rule that reads an export's settings keeps of it: every export's
// section, whether it is a whole router's, and its records of the menus
// the rule reads. An export's records of any other menu are not kept, for
// an export can hold millions of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "findings_part.h"
#include "rule.h"

namespace rifcat::findings {

struct HeldExport {
  int32_t section;
  bool whole;
  std::vector<Record> records;
};

// A `set` of a menu with a key: its value and place, the last one written.
struct Setting {
  std::string value;
  FindingPlace place;
};

class ExportMenus {
 public:
  // Those of `menus`, which outlive it (a rule's constant list).
  explicit ExportMenus(std::vector<std::string_view> menus)
      : menus_(std::move(menus)) {}

  // Whether `r` is of one of its menus.
  bool reads(const Record& r) const;

  // An export's piece: its records of the menus, or, with keep(), those a
  // rule chooses itself.
  void add(const RecordsPiece& piece);
  void open(const RecordsPiece& piece);
  void keep(const Record& r) { open_.push_back(r); }
  void end(const RecordsEnd& end);

  const std::vector<HeldExport>& exports() const { return exports_; }
  // The first whole export, or nullptr.
  const HeldExport* wholeExport() const;
  // The last `set` of `menu` that gives `key`.
  std::optional<Setting> setting(std::string_view menu,
                                 std::string_view key) const;
  // Whether `menu` sets enabled=yes, and where.
  bool enabled(std::string_view menu, FindingPlace* place) const;

  void write(PartWriter& out) const;
  void read(PartReader& in);
  void add(ExportMenus&& part);

 private:
  std::vector<std::string_view> menus_;
  std::vector<Record> open_;  // the open export's, until its end
  std::vector<HeldExport> exports_;
};

// A rule that reads no more than an export's settings of `menus`: what it
// gathers, and its share of a part, are its ExportMenus. `Self` finds.
template <typename Self>
class ExportMenusRule : public RuleOf<Self> {
 public:
  explicit ExportMenusRule(std::vector<std::string_view> menus)
      : menus_(std::move(menus)) {}

  void addRecords(const RecordsPiece& piece) override { menus_.add(piece); }
  void endRecords(const RecordsEnd& end) override { menus_.end(end); }
  void writePart(PartWriter& out) const override { menus_.write(out); }
  void readPart(PartReader& in) override { menus_.read(in); }
  void add(Self&& part) {
    menus_.add(std::move(static_cast<ExportMenusRule&>(part).menus_));
  }

 protected:
  ExportMenus menus_;
};

}  // namespace rifcat::findings
