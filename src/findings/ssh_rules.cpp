// SSH's weak ciphers: ssh-weak-crypto, from an export's /ip ssh:
// strong-crypto=no, none allowed, or a weak cipher or host key listed.
#include <optional>
#include <string>
#include <utility>

#include "export_menus.h"
#include "findings_part.h"
#include "rule.h"

namespace rifcat::findings {

namespace {

// Any one of the three names is enough, whatever else the list holds.
bool listsWeak(const std::string& v) {
  return names(v, "none") || names(v, "null") || names(v, "3des-cbc");
}

// Pairs a key of /ip ssh with the test that makes its value weak. A plain function pointer can
// hold the lambdas below because they capture nothing.
struct WeakWhen {
  const char* key;
  bool (*isWeak)(const std::string& value);
};

// A new weak setting needs only a row here. The order of the rows is the order in which the
// finding's text lists the settings.
constexpr WeakWhen kWeakWhen[] = {
    {"strong-crypto", [](const std::string& v) { return v == "no"; }},
    {"allow-none-crypto", [](const std::string& v) { return v == "yes"; }},
    {"ciphers", listsWeak},
    {"host-key-type", listsWeak},
};

class SshRules final : public ExportMenusRule<SshRules> {
 public:
  SshRules() : ExportMenusRule({"/ip ssh"}) {}

  void find(std::vector<Finding>& out) const override {
    std::vector<std::string> weak;
    std::vector<FindingPlace> weakAt;
    for (const WeakWhen& w : kWeakWhen) {
      // A key without a setting is skipped, so silence in the export is not counted as weak. The
      // test of s must come first, since it guards the dereference.
      if (const std::optional<Setting> s = menus_.setting("/ip ssh", w.key);
          s && w.isWeak(s->value)) {
        weak.push_back(std::string(w.key) + "=" + s->value);
        weakAt.push_back(s->place);
      }
    }
    if (weak.empty()) return;
    // However many settings are weak, they share one finding: the text keeps the table's order,
    // while the places go through inFileOrder().
    out.push_back(finding(
        "ssh-weak-crypto", FindingSeverity::kInfo, "SSH allows weak ciphers",
        joined(weak) +
            " lets SSH use old or no ciphers and short keys. Set "
            "strong-crypto=yes and allow-none-crypto=no, and list only "
            "strong ciphers, unless an old client needs them.",
        inFileOrder(std::move(weakAt))));
  }
};

}  // namespace

std::unique_ptr<Rule> sshRules() { return std::make_unique<SshRules>(); }

}  // namespace rifcat::findings
