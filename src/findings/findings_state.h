// What a FindingsReader gathers, for the rules (findings.cpp) and for the
// parts that readers of some of a file's sections hand on
// (findings_part.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rifcat/findings.h"

namespace rifcat {

namespace findings {

// A log entry that a rule reads: its time and its place.
struct Seen {
  int64_t time = kNoTime;
  FindingPlace place;
};

// The entries of one kind: those held, and how many there were in all
// (a part holds only the latest kEvidenceShown of each kind).
struct SeenList {
  std::vector<Seen> seen;
  size_t total = 0;

  void add(const Seen& s) {
    seen.push_back(s);
    total++;
  }
  bool empty() const { return total == 0; }
};

// The latest `kEvidenceShown` of `seen` (those with no time count as the
// earliest), latest first.
std::vector<Seen> latestSeen(std::vector<Seen> seen);

struct HeldRecord {
  int32_t section;
  Record record;
};

// The menus of an export that the rules read; an export's records of any
// other menu are not kept, for an export can hold millions of them. A rule
// that reads another menu of an export adds it here.
inline constexpr std::string_view kExportMenusRead[] = {
    "/ip dns", "/ip firewall filter", "/ip proxy",   "/ip service",
    "/ip smb", "/ip socks",           "/ip ssh",     "/ip upnp",
    "/snmp",   "/snmp community",     "/tool romon",
};

inline bool ruleReadsExportMenu(const std::optional<std::string>& menu) {
  return menu &&
         std::any_of(std::begin(kExportMenusRead), std::end(kExportMenusRead),
                     [&](std::string_view m) { return *menu == m; });
}

// An `add` of an input rule that drops or rejects, not disabled.
inline bool dropsInput(const Record& r) {
  if (r.menu != "/ip firewall filter" || r.verb != "add") return false;
  const std::string* chain = r.get("chain");
  const std::string* action = r.get("action");
  const std::string* disabled = r.get("disabled");
  return chain && *chain == "input" && action &&
         (*action == "drop" || *action == "reject") &&
         !(disabled && *disabled == "yes");
}

// The records of an export that the rules read (kExportMenusRead), and
// whether it is a whole router's export. Of its firewall filter, which can
// hold many thousand rules, only the first record, the first `add` and the
// first that drops input (dropsInput()) are kept: all that its rule reads.
struct HeldExport {
  int32_t section;
  bool whole;
  std::vector<Record> records;
};

// A `set` of `menu` with `key`: its value and place, the last one written.
struct Setting {
  std::string value;
  FindingPlace place;
};

// What is gathered of a section whose records come in pieces, until its
// last: whether each is known only once all its records are read.
struct OpenRecords {
  int32_t section = 0;
  size_t records = 0;  // of a table or a listing
  // Its rows while every one so far names a service.
  std::vector<HeldRecord> serviceRows;
  std::set<std::string> tops;    // an export's top menus
  std::vector<Record> exported;  // an export's records of kExportMenusRead
  // Whether a firewall filter record was kept yet: any, an `add`, one that
  // drops input.
  bool filter = false;
  bool filterAdd = false;
  bool filterDrop = false;

  // Whether an export's record of kExportMenusRead is kept.
  bool keeps(const Record& r) {
    if (r.menu != "/ip firewall filter") return true;
    const bool first = !filter;
    const bool firstAdd = !filterAdd && r.verb == "add";
    const bool firstDrop = !filterDrop && dropsInput(r);
    filter = true;
    filterAdd = filterAdd || firstAdd;
    filterDrop = filterDrop || firstDrop;
    return first || firstAdd || firstDrop;
  }
};

}  // namespace findings

struct FindingsReader::State {
  std::optional<findings::OpenRecords> open;
  std::vector<findings::HeldRecord> items;
  std::vector<findings::HeldExport> exports;
  std::vector<findings::HeldRecord> services;  // rows of an `ip service print`
  std::vector<findings::HeldRecord> scripts;  // records with on-event or source
  findings::SeenList reboots;
  findings::SeenList criticals;
  std::map<std::string, std::pair<std::set<std::string>, findings::SeenList>>
      logins;
  std::map<std::string, findings::SeenList> flaps;
  std::optional<std::pair<std::string, FindingPlace>> version;
  std::string lower;  // room for an entry's message in lower case

  std::optional<findings::Setting> setting(std::string_view menu,
                                           std::string_view key) const {
    std::optional<findings::Setting> found;
    for (const findings::HeldExport& e : exports) {
      for (const Record& r : e.records) {
        if (r.menu != menu || r.verb != "set") continue;
        if (const std::string* v = r.get(key))
          found = findings::Setting{*v, {e.section, r.line}};
      }
    }
    return found;
  }

  bool enabled(std::string_view menu, FindingPlace* place) const {
    const std::optional<findings::Setting> s = setting(menu, "enabled");
    if (!s || s->value != "yes") return false;
    *place = s->place;
    return true;
  }

  const findings::HeldExport* wholeExport() const {
    for (const findings::HeldExport& e : exports) {
      if (e.whole) return &e;
    }
    return nullptr;
  }

  void health(std::vector<Finding>& out) const;
  void log(std::vector<Finding>& out) const;
  void security(std::vector<Finding>& out) const;
  void serviceFindings(std::vector<Finding>& out) const;
  void scriptDownloads(std::vector<Finding>& out) const;
  void vulnerable(std::vector<Finding>& out) const;
  void firewall(std::vector<Finding>& out) const;
  void enabledMenus(std::vector<Finding>& out) const;
  void snmpAndSsh(std::vector<Finding>& out) const;
};

}  // namespace rifcat
