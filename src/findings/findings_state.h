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

// The line of a record's first field of `key`, or of the record.
inline uint64_t lineOf(const Record& r, std::string_view key) {
  for (const RecordField& f : r.fields) {
    if (f.key == key && f.line > 0) return f.line;
  }
  return r.line;
}

// The line of an export's command itself, past the notes above it: its
// first field's, or the record's.
inline uint64_t commandLine(const Record& r) {
  if (r.note && !r.fields.empty() && r.fields.front().line > 0)
    return r.fields.front().line;
  return r.line;
}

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

// An `add` of a rule of chain=input, disabled or not.
inline bool isInputChain(const Record& r) {
  if (r.menu != "/ip firewall filter" || r.verb != "add") return false;
  const std::string* chain = r.get("chain");
  return chain && *chain == "input";
}

// An input rule that is not disabled.
inline bool isInputRule(const Record& r) {
  const std::string* disabled = r.get("disabled");
  return isInputChain(r) && !(disabled && *disabled == "yes");
}

// An input rule that drops or rejects.
inline bool dropsInput(const Record& r) {
  const std::string* action = r.get("action");
  return isInputRule(r) && action && (*action == "drop" || *action == "reject");
}

// Whether a port list (`53`, `53,853`, `1-1024`) holds `port`.
inline bool portListHolds(std::string_view list, unsigned port) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view part = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view()
                                           : list.substr(comma + 1);
    const size_t dash = part.find('-');
    const auto number = [](std::string_view t) {
      unsigned n = 0;
      if (t.empty() || t.size() > 5) return 0u;
      for (char c : t) {
        if (c < '0' || c > '9') return 0u;
        n = n * 10 + static_cast<unsigned>(c - '0');
      }
      return n;
    };
    const unsigned low = number(part.substr(0, dash));
    const unsigned high =
        dash == std::string_view::npos ? low : number(part.substr(dash + 1));
    if (low > 0 && low <= port && port <= high) return true;
  }
  return false;
}

// An input rule that accepts DNS (UDP or TCP port 53) from any address:
// no source address or list, no interface or list it comes in on.
inline bool acceptsDnsFromAnywhere(const Record& r) {
  const std::string* action = r.get("action");
  const std::string* protocol = r.get("protocol");
  const std::string* port = r.get("dst-port");
  if (!isInputRule(r) || !action || *action != "accept" || !protocol ||
      (*protocol != "udp" && *protocol != "tcp") || !port ||
      !portListHolds(*port, 53)) {
    return false;
  }
  constexpr std::string_view kNarrows[] = {"src-address", "src-address-list",
                                           "in-interface", "in-interface-list"};
  return std::none_of(std::begin(kNarrows), std::end(kNarrows),
                      [&](std::string_view key) {
                        const std::string* v = r.get(key);
                        return v && !v->empty();
                      });
}

// The records of an export that the rules read (kExportMenusRead), and
// whether it is a whole router's export. Of its firewall filter, which can
// hold many thousand rules, only the first record, the first `add`, the
// first input rule (disabled or not), the first that drops input
// (dropsInput()) and the first that accepts DNS from anywhere before it
// are kept: all that its rules read.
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
  // Whether a firewall filter record was kept yet: any, an `add`, an
  // input rule (disabled or not), one that drops input, one that accepts
  // DNS before it.
  bool filter = false;
  bool filterAdd = false;
  bool filterInput = false;
  bool filterDrop = false;
  bool filterDns = false;

  // Whether an export's record of kExportMenusRead is kept.
  bool keeps(const Record& r) {
    if (r.menu != "/ip firewall filter") return true;
    const bool first = !filter;
    const bool firstAdd = !filterAdd && r.verb == "add";
    const bool firstInput = !filterInput && isInputChain(r);
    const bool firstDrop = !filterDrop && dropsInput(r);
    const bool firstDns =
        !filterDrop && !filterDns && acceptsDnsFromAnywhere(r);
    filter = true;
    filterAdd = filterAdd || firstAdd;
    filterInput = filterInput || firstInput;
    filterDrop = filterDrop || firstDrop;
    filterDns = filterDns || firstDns;
    return first || firstAdd || firstInput || firstDrop || firstDns;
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
          found = findings::Setting{*v, {e.section, findings::lineOf(r, key)}};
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
