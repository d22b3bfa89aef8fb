// The router's own services (/ip service): service-cleartext and
// service-unrestricted. An `ip service print` table decides which are
// enabled; else a whole export, whose lines change the defaults.
#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "export_menus.h"
#include "findings_part.h"
#include "rule.h"

namespace rifcat::findings {

namespace {

constexpr std::string_view kServices[] = {"telnet", "ftp",    "www", "www-ssl",
                                          "ssh",    "winbox", "api", "api-ssl"};
// Those that send the password in clear text, and the others that a finding
// names when they take any address.
constexpr std::string_view kCleartext[] = {"telnet", "ftp", "www"};
constexpr std::string_view kManagement[] = {"ssh", "winbox", "api", "api-ssl"};
// Enabled when no line of the export sets it.
constexpr std::string_view kDisabledByDefault = "www-ssl";
// Rows of a table, at least, for it to be the list of services.
constexpr size_t kServiceRows = 3;

template <size_t N>
bool among(const std::string_view (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

class ServiceRules final : public RuleOf<ServiceRules> {
 public:
  void addRecords(const RecordsPiece& piece) override {
    menus_.add(piece);
    if (piece.first) {
      rows_.clear();
      records_ = 0;
    }
    switch (piece.records.form) {
      case RecordForm::kTable:
      case RecordForm::kDetail:
      case RecordForm::kTerse:
        break;
      default:
        return;
    }
    for (const Record& r : piece.records.records) {
      const std::string* name = r.get("name");
      // Rows of an `ip service print` only while every row is a service.
      if (name && among(kServices, *name) && rows_.size() == records_)
        rows_.push_back({piece.section, r});
      records_++;
    }
  }

  void endRecords(const RecordsEnd& end) override {
    menus_.end(end);
    if (rows_.size() >= kServiceRows && rows_.size() == records_) {
      for (HeldRecord& r : rows_) services_.push_back(std::move(r));
    }
    rows_.clear();
    records_ = 0;
  }

  void writePart(PartWriter& out) const override {
    menus_.write(out);
    out.held(services_);
  }
  void readPart(PartReader& in) override {
    menus_.read(in);
    services_ = in.held();
  }
  void add(ServiceRules&& part) {
    menus_.add(std::move(part.menus_));
    addInOrder(services_, std::move(part.services_));
  }

  void find(std::vector<Finding>& out) const override;

 private:
  ExportMenus menus_{{"/ip service"}};
  std::vector<HeldRecord> services_;  // rows of an `ip service print`
  // Of the section open: its rows while every one so far names a service,
  // and how many records it has.
  std::vector<HeldRecord> rows_;
  size_t records_ = 0;
};

void ServiceRules::find(std::vector<Finding>& out) const {
  struct Service {
    bool enabled = false;
    bool restricted = false;
    FindingPlace place;
    bool byDefault = false;  // no line sets it: the default was read
  };
  std::map<std::string, Service> state;
  if (!services_.empty()) {
    for (const auto& [section, r] : services_) {
      const std::string* address = r.get("address");
      state[*r.get("name")] = {r.flags.find('X') == std::string::npos,
                               address != nullptr && !address->empty(),
                               {section, r.line}};
    }
  } else if (const HeldExport* whole = menus_.wholeExport()) {
    for (const std::string_view name : kServices) {
      state[std::string(name)] = {
          name != kDisabledByDefault, false, {whole->section, 1}, true};
    }
    for (const HeldExport& e : menus_.exports()) {
      for (const Record& r : e.records) {
        if (r.verb != "set" || !r.target) continue;
        std::string name = *r.target;
        const size_t named = name.find("name=");
        if (named != std::string::npos) {
          name = name.substr(named + 5);
          name = name.substr(0, name.find_first_of(" ]"));
        }
        const auto it = state.find(name);
        if (it == state.end()) continue;
        it->second.place = {e.section, commandLine(r)};
        it->second.byDefault = false;
        if (const std::string* d = r.get("disabled"))
          it->second.enabled = *d != "yes";
        if (const std::string* a = r.get("address"))
          it->second.restricted = !a->empty();
      }
    }
  } else {
    return;
  }
  std::vector<std::string> clear;
  std::vector<std::string> open;
  std::vector<FindingPlace> clearAt;
  std::vector<FindingPlace> openAt;
  std::vector<std::string> clearByDefault;  // those that no line sets
  std::vector<std::string> openByDefault;
  for (const auto& [name, s] : state) {
    if (!s.enabled) continue;
    if (among(kCleartext, name)) {
      clear.push_back(name);
      clearAt.push_back(s.place);
      if (s.byDefault) clearByDefault.push_back(name);
    } else if (!s.restricted && among(kManagement, name)) {
      open.push_back(name);
      openAt.push_back(s.place);
      if (s.byDefault) openByDefault.push_back(name);
    }
  }

  const auto how = [&](const std::vector<std::string>& byDefault) {
    if (byDefault.empty()) return std::string();
    return " No line of the export sets " + joined(byDefault) +
           ", and the default is enabled.";
  };
  if (!clear.empty()) {
    out.push_back(finding(
        "service-cleartext", FindingSeverity::kWarning,
        "Services that send passwords in clear text are enabled: " +
            joined(clear),
        "Telnet, FTP and plain HTTP carry the password unencrypted. Disable "
        "them in /ip service and use SSH, WinBox or HTTPS." +
            how(clearByDefault),
        inFileOrder(clearAt)));
  }
  if (!open.empty()) {
    out.push_back(finding(
        "service-unrestricted", FindingSeverity::kInfo,
        "Management services accept any address: " + joined(open),
        "These services have no address= list, so anyone who reaches the "
        "router may try to log in. Set the addresses that manage it." +
            how(openByDefault),
        inFileOrder(openAt)));
  }
}

}  // namespace

std::unique_ptr<Rule> serviceRules() {
  return std::make_unique<ServiceRules>();
}

}  // namespace rifcat::findings
