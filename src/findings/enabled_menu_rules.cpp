// Services that a router seldom needs, enabled: socks-enabled,
// proxy-enabled, smb-enabled, upnp-enabled, romon-enabled, each when an
// export's line of its menu sets enabled=yes.
#include <utility>

#include "export_menus.h"
#include "findings_part.h"
#include "rule.h"

namespace rifcat::findings {

namespace {

// One row ties a menu to the finding it raises. The strings are literals, so a row owns nothing.
struct EnabledMenu {
  const char* menu;
  const char* id;
  FindingSeverity severity;
  const char* title;
  const char* detail;
};

// A menu is compared whole with a record's menu, so "/ip proxy" does not cover a menu below it
// such as "/ip proxy access". Row order does not reach the report, since finish() sorts by
// severity and id.
constexpr EnabledMenu kEnabledMenus[] = {
    {"/ip socks", "socks-enabled", FindingSeverity::kError,
     "A SOCKS proxy is enabled",
     "A SOCKS proxy on a router is a common sign of compromise: attackers "
     "turn it on to relay their traffic. Disable it unless you set it up, "
     "and look for other changes."},
    {"/ip proxy", "proxy-enabled", FindingSeverity::kWarning,
     "The web proxy is enabled",
     "An open web proxy relays anyone's traffic. Disable it, or limit it to "
     "your own networks."},
    {"/ip smb", "smb-enabled", FindingSeverity::kWarning,
     "SMB file sharing is enabled",
     "The router shares files over SMB, a protocol often attacked. Disable "
     "it unless it is needed, and never expose it outside."},
    {"/ip upnp", "upnp-enabled", FindingSeverity::kInfo, "UPnP is enabled",
     "Devices inside may open ports on the router at will. Disable UPnP "
     "unless it is needed."},
    {"/tool romon", "romon-enabled", FindingSeverity::kInfo, "RoMON is enabled",
     "RoMON lets routers be managed through each other at layer 2. Check "
     "that it is wanted and has a secret."},
};

// The views point into the literals of kEnabledMenus, which last as long as the program, as
// ExportMenus needs of its menus.
std::vector<std::string_view> menusOf() {
  std::vector<std::string_view> menus;
  for (const EnabledMenu& m : kEnabledMenus) menus.emplace_back(m.menu);
  return menus;
}

class EnabledMenuRules final : public ExportMenusRule<EnabledMenuRules> {
 public:
  EnabledMenuRules() : ExportMenusRule(menusOf()) {}

  void find(std::vector<Finding>& out) const override {
    for (const EnabledMenu& m : kEnabledMenus) {
      FindingPlace place;
      if (menus_.enabled(m.menu, &place))
        out.push_back(finding(m.id, m.severity, m.title, m.detail, {place}));
    }
  }
};

}  // namespace

std::unique_ptr<Rule> enabledMenuRules() {
  return std::make_unique<EnabledMenuRules>();
}

}  // namespace rifcat::findings
