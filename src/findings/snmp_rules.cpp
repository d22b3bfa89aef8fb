// SNMP's default community: snmp-default-community, from an export's
// /snmp and /snmp community.
#include <optional>
#include <string>
#include <utility>

#include "export_menus.h"
#include "findings_part.h"
#include "rule.h"

namespace rifcat::findings {

namespace {

// The names that are guessed first.
bool isDefaultName(std::string_view name) {
  // The match is exact and case-sensitive, so "Public" does not count.
  return name == "public" || name == "private";
}

class SnmpRules final : public ExportMenusRule<SnmpRules> {
 public:
  SnmpRules() : ExportMenusRule({"/snmp", "/snmp community"}) {}

  void find(std::vector<Finding>& out) const override;
};

// Replays the community lines in the order menus_ holds them and judges only the state they leave,
// so a community named private that a later line disables gives no finding.
void SnmpRules::find(std::vector<Finding>& out) const {
  FindingPlace snmp;
  if (!menus_.enabled("/snmp", &snmp)) return;
  // The default community, named public until a line renames it, and each
  // community added, as the export's lines leave them.
  struct Community {
    std::string name;
    bool disabled = false;
    std::optional<FindingPlace> place;  // the last line that sets it
  };
  Community byDefault{"public", false, std::nullopt};
  std::vector<Community> added;
  for (const HeldExport& e : menus_.exports()) {
    for (const Record& r : e.records) {
      if (r.menu != "/snmp community") continue;
      Community* c = nullptr;
      if (r.verb == "add") {
        added.push_back({"", false, std::nullopt});
        // The pointer is used only within this pass of the loop, before another push_back can move
        // the elements.
        c = &added.back();
      } else if (r.verb == "set" && r.target) {
        const std::string& t = *r.target;
        // The name compared is the current one, so once a line has renamed the default, a later
        // set that uses the new name still reaches it. The default is tried before the added
        // communities.
        if (t.find("default=yes") != std::string::npos || t == "0" ||
            t == "*0" || names(t, byDefault.name)) {
          c = &byDefault;
        } else {
          // There is no break, so of several added communities that match, the last one is
          // changed. One without a name is passed over.
          for (Community& a : added) {
            if (!a.name.empty() && names(t, a.name)) c = &a;
          }
        }
      }
      // Other verbs, a set without a target and a target that matches nothing change no state.
      if (c == nullptr) continue;
      // A field the line leaves out keeps its earlier value, while the place moves to this line
      // even if it sets neither name nor disabled.
      if (const std::string* name = r.get("name")) c->name = *name;
      if (const std::string* d = r.get("disabled")) c->disabled = *d == "yes";
      c->place = {e.section, commandLine(r)};
    }
  }
  std::vector<FindingPlace> places;
  bool defaultRead = false;
  if (isDefaultName(byDefault.name) && !byDefault.disabled) {
    if (byDefault.place) {
      places.push_back(*byDefault.place);
    } else if (const HeldExport* whole = menus_.wholeExport()) {
      places.push_back({whole->section, 1});
      defaultRead = true;
    }
  }
  for (const Community& a : added) {
    if (isDefaultName(a.name) && !a.disabled && a.place)
      places.push_back(*a.place);
  }
  if (places.empty()) return;
  out.push_back(finding(
      "snmp-default-community", FindingSeverity::kWarning,
      "SNMP is enabled with a default community",
      std::string("A community named public or private is guessed first, and "
                  "gives the router's details to anyone who asks. Rename it "
                  "and limit its addresses.") +
          (defaultRead ? " The export does not rename it, and the default is "
                         "public."
                       : ""),
      places));
}

}  // namespace

std::unique_ptr<Rule> snmpRules() { return std::make_unique<SnmpRules>(); }

}  // namespace rifcat::findings
