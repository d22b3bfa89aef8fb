// The packet sniffer streaming what it captures to another host:
// sniffer-streaming, from an export's /tool sniffer. The sniffer sends
// every packet it captures, as TZSP over UDP, to streaming-server while
// it runs; routers taken over have been set to stream to their attackers.
#include <optional>
#include <string>
#include <utility>

#include "export_menus.h"
#include "findings_part.h"
#include "rule.h"

namespace rifcat::findings {

namespace {

constexpr std::string_view kSniffer = "/tool sniffer";

// Whether a streaming-server sends nowhere: unset, or an address of no
// host (0.0.0.0, the default, which v7 writes with its port, or ::).
bool sendsNowhere(std::string_view server) {
  if (server.empty() || server == "::") return true;
  constexpr std::string_view kAny = "0.0.0.0";
  return server.starts_with(kAny) &&
         (server.size() == kAny.size() || server[kAny.size()] == ':');
}

class SnifferRules final : public ExportMenusRule<SnifferRules> {
 public:
  SnifferRules() : ExportMenusRule({kSniffer}) {}

  void find(std::vector<Finding>& out) const override {
    const std::optional<Setting> enabled =
        menus_.setting(kSniffer, "streaming-enabled");
    const std::optional<Setting> server =
        menus_.setting(kSniffer, "streaming-server");
    if (!enabled || enabled->value != "yes" || !server ||
        sendsNowhere(server->value)) {
      return;
    }
    out.push_back(finding(
        "sniffer-streaming", FindingSeverity::kWarning,
        "The packet sniffer streams what it captures to " + server->value,
        "streaming-enabled=yes makes the sniffer send every packet it "
        "captures to " +
            server->value +
            " (TZSP over UDP) whenever it runs. Routers taken over have been "
            "found streaming their traffic to their attackers: check that the "
            "host is yours, and set streaming-enabled=no if it is not wanted.",
        inFileOrder({enabled->place, server->place})));
  }
};

}  // namespace

std::unique_ptr<Rule> snifferRules() {
  return std::make_unique<SnifferRules>();
}

}  // namespace rifcat::findings
