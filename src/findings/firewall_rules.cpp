// What comes to the router itself: dns-open-resolver, and
// input-unfiltered, from an export's /ip dns and /ip firewall filter.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "export_menus.h"
#include "findings_part.h"
#include "rule.h"

namespace rifcat::findings {

namespace {

constexpr std::string_view kFilter = "/ip firewall filter";
constexpr unsigned kDnsPort = 53;

// An `add` of a rule of chain=input, disabled or not.
bool isInputChain(const Record& r) {
  if (r.menu != kFilter || r.verb != "add") return false;
  const std::string* chain = r.get("chain");
  return chain && *chain == "input";
}

// An input rule that is not disabled.
bool isInputRule(const Record& r) {
  const std::string* disabled = r.get("disabled");
  return isInputChain(r) && !(disabled && *disabled == "yes");
}

// An input rule that drops or rejects.
bool dropsInput(const Record& r) {
  const std::string* action = r.get("action");
  return isInputRule(r) && action && (*action == "drop" || *action == "reject");
}

// Whether a port list (`53`, `53,853`, `1-1024`) holds `port`.
bool portListHolds(std::string_view list, unsigned port) {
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
bool acceptsDnsFromAnywhere(const Record& r) {
  const std::string* action = r.get("action");
  const std::string* protocol = r.get("protocol");
  const std::string* port = r.get("dst-port");
  if (!isInputRule(r) || !action || *action != "accept" || !protocol ||
      (*protocol != "udp" && *protocol != "tcp") || !port ||
      !portListHolds(*port, kDnsPort)) {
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

// Of an export's firewall filter, which can hold many thousand rules, only
// the first record, the first `add`, the first input rule (disabled or
// not), the first that drops input and the first that accepts DNS from
// anywhere before it are kept: all that the rules read.
struct FilterKept {
  bool any = false;
  bool add = false;
  bool input = false;
  bool drop = false;
  bool dns = false;

  bool keeps(const Record& r) {
    const bool first = !any;
    const bool firstAdd = !add && r.verb == "add";
    const bool firstInput = !input && isInputChain(r);
    const bool firstDrop = !drop && dropsInput(r);
    const bool firstDns = !drop && !dns && acceptsDnsFromAnywhere(r);
    any = true;
    add = add || firstAdd;
    input = input || firstInput;
    drop = drop || firstDrop;
    dns = dns || firstDns;
    return first || firstAdd || firstInput || firstDrop || firstDns;
  }
};

class FirewallRules final : public RuleOf<FirewallRules> {
 public:
  void addRecords(const RecordsPiece& piece) override {
    menus_.open(piece);
    if (piece.first) filter_ = {};
    if (piece.records.form != RecordForm::kExport) return;
    for (const Record& r : piece.records.records) {
      if (!menus_.reads(r)) continue;
      if (r.menu != kFilter || filter_.keeps(r)) menus_.keep(r);
    }
  }
  void endRecords(const RecordsEnd& end) override {
    menus_.end(end);
    filter_ = {};
  }

  void writePart(PartWriter& out) const override { menus_.write(out); }
  void readPart(PartReader& in) override { menus_.read(in); }
  void add(FirewallRules&& part) { menus_.add(std::move(part.menus_)); }

  void find(std::vector<Finding>& out) const override {
    openResolver(out);
    inputUnfiltered(out);
  }

 private:
  void openResolver(std::vector<Finding>& out) const;
  void inputUnfiltered(std::vector<Finding>& out) const;

  ExportMenus menus_{{"/ip dns", kFilter}};
  FilterKept filter_;  // of the export open
};

// Of an export's input rules in order: whether one drops.
bool inputDrops(const HeldExport& e) {
  return std::any_of(e.records.begin(), e.records.end(), dropsInput);
}

void FirewallRules::openResolver(std::vector<Finding>& out) const {
  const std::optional<Setting> dns =
      menus_.setting("/ip dns", "allow-remote-requests");
  if (!dns || dns->value != "yes") return;
  const std::vector<HeldExport>& exports = menus_.exports();
  // Whether one accepts DNS from anywhere before any drops.
  const auto dnsAcceptedFirst = [&](const HeldExport& e) {
    for (const Record& r : e.records) {
      if (dropsInput(r)) return false;
      if (acceptsDnsFromAnywhere(r)) return true;
    }
    return false;
  };
  const auto showsFilter = [&](const HeldExport& e) {
    return std::any_of(e.records.begin(), e.records.end(),
                       [](const Record& r) { return r.menu == kFilter; });
  };
  const bool anyInputDrop =
      std::any_of(exports.begin(), exports.end(), inputDrops);
  const auto accepting =
      std::find_if(exports.begin(), exports.end(), dnsAcceptedFirst);
  const bool shown = std::any_of(
      exports.begin(), exports.end(),
      [&](const HeldExport& e) { return showsFilter(e) || e.whole; });
  std::vector<FindingPlace> places{dns->place};
  std::string title;
  std::string detail;
  FindingSeverity severity = FindingSeverity::kWarning;
  if (accepting != exports.end()) {
    const auto rule =
        std::find_if(accepting->records.begin(), accepting->records.end(),
                     acceptsDnsFromAnywhere);
    places.push_back({accepting->section, commandLine(*rule)});
    title =
        "The DNS server answers remote requests, and an input rule accepts "
        "them from any address";
    detail =
        "allow-remote-requests=yes lets the router answer DNS for others, "
        "and a chain=input rule accepts port 53 from any address before any "
        "rule drops: the router is an open resolver, used for amplification "
        "attacks. Accept port 53 only from your own networks.";
  } else if (anyInputDrop) {
    severity = FindingSeverity::kInfo;
    title = "The DNS server answers remote requests, behind an input filter";
    detail =
        "allow-remote-requests=yes lets the router answer DNS for others. An "
        "input rule drops or rejects some traffic: check that it covers "
        "port 53 from outside.";
  } else if (!shown) {
    title =
        "The DNS server answers remote requests, and the export shows no "
        "firewall filter";
    detail =
        "allow-remote-requests=yes lets the router answer DNS for others. "
        "This export shows no /ip firewall filter menu, so whether input is "
        "filtered is not known: check that port 53 is dropped from "
        "outside, or the router is an open resolver.";
  } else {
    title = "The DNS server answers remote requests, and nothing filters input";
    detail =
        "allow-remote-requests=yes with no input rule that drops or rejects "
        "makes the router an open resolver, used for amplification attacks. "
        "Drop port 53 from the outside in chain=input.";
  }
  out.push_back(finding("dns-open-resolver", severity, std::move(title),
                        std::move(detail), std::move(places)));
}

// The first export whose filter drops nothing that comes to the router, or
// the first whole export that has no filter.
void FirewallRules::inputUnfiltered(std::vector<Finding>& out) const {
  for (const HeldExport& e : menus_.exports()) {
    const bool hasFilter = std::any_of(
        e.records.begin(), e.records.end(),
        [](const Record& r) { return r.menu == kFilter && r.verb == "add"; });
    if ((hasFilter && !inputDrops(e)) || (!hasFilter && e.whole)) {
      // The first input rule shows it, or the header where there is none.
      const auto input =
          std::find_if(e.records.begin(), e.records.end(), isInputChain);
      out.push_back(finding(
          "input-unfiltered", FindingSeverity::kWarning,
          hasFilter ? "No firewall rule drops input to the router"
                    : "The export has no firewall filter rules",
          "No rule in chain=input drops or rejects, so the router accepts "
          "every connection to "
          "itself. Add rules that accept what manages it and drop the rest.",
          {{e.section, input != e.records.end() ? commandLine(*input) : 1}}));
      break;
    }
  }
}

}  // namespace

std::unique_ptr<Rule> firewallRules() {
  return std::make_unique<FirewallRules>();
}

}  // namespace rifcat::findings
