// The version's known vulnerabilities: vulnerable-version, from the
// advisories below, as data. A version is compared by its numbers
// (versionNumbers()); one that cannot be read finds nothing.
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "findings_part.h"
#include "printed_text.h"
#include "rule.h"

namespace rifcat {

std::vector<int> versionNumbers(std::string_view version) {
  std::vector<int> out;
  size_t i = 0;
  while (i < version.size() && version[i] == ' ') i++;
  while (i < version.size() && version[i] >= '0' && version[i] <= '9') {
    int n = 0;
    for (; i < version.size() && version[i] >= '0' && version[i] <= '9'; i++) {
      // Checked before each further digit, so n is at most 100000 when multiplied and cannot pass
      // 1000009, well within an int.
      if (n > 100000) return {};
      n = n * 10 + (version[i] - '0');
    }
    out.push_back(n);
    if (i < version.size() && version[i] == '.') {
      i++;
    } else {
      break;
    }
  }
  if (i < version.size() && version[i] != ' ')
    return {};  // "7.16rc1" and the like
  return out.size() >= 2 ? out : std::vector<int>();
}

namespace findings {

namespace {

// Keeps a single version with its place while the file is read, possibly in parts that are merged
// by add(), and compares it with the advisories only in find().
class VersionRules final : public RuleOf<VersionRules> {
 public:
  // The first version fact; of parts, the one first in the file.
  void addFact(std::string_view key, std::string_view value,
               FindingPlace place) override {
    // Later version facts are ignored once one is held.
    if (key == "version" && !version_) version_ = {std::string(value), place};
  }

  void writePart(PartWriter& out) const override {
    // The flag tells readPart() whether a text and a place follow. Both methods must keep the same
    // order: flag, text, place.
    out.flag(version_.has_value());
    if (version_) {
      out.text(version_->first);
      out.place(version_->second);
    }
  }
  void readPart(PartReader& in) override {
    if (in.flag()) {
      std::string value = in.text();
      version_ = {std::move(value), in.place()};
    }
  }
  void add(VersionRules&& part) {
    const auto at = [](const FindingPlace& p) {
      return std::make_pair(p.section, p.line);
    };
    // Places compare by section, then by line, so the result does not depend on the order in which
    // parts are merged. On a tie the version already held stays.
    if (part.version_ &&
        (!version_ || at(part.version_->second) < at(version_->second))) {
      version_ = std::move(part.version_);
    }
  }

  void find(std::vector<Finding>& out) const override;

 private:
  std::optional<std::pair<std::string, FindingPlace>> version_;
};

void VersionRules::find(std::vector<Finding>& out) const {
  if (!version_) return;
  const std::vector<int> v = versionNumbers(version_->first);
  if (v.empty()) return;
  // Lower case is used only to look for the channel's name; the finding prints the version as it
  // was read.
  const std::string lower = printed::lowerCase(version_->first);
  const bool longTerm = lower.find("long-term") != std::string::npos;
  const bool stable = lower.find("stable") != std::string::npos;
  // A number that is not there counts as zero, so "6.49" is compared as 6.49.0.
  const auto at = [&](int k) {
    return k < static_cast<int>(v.size()) ? v[k] : 0;
  };
  // Arrays compare number by number from the left: 6.40.9 is before 6.42.1 because 40 is less than
  // 42, whatever the patch.
  const auto before = [&](int major, int minor, int patch) {
    return std::array{at(0), at(1), at(2)} < std::array{major, minor, patch};
  };
  const bool six = at(0) == 6;
  std::vector<std::string> cves;
  std::string detail;
  const auto add = [&](const char* cve, const char* what) {
    cves.push_back(cve);
    detail += std::string(detail.empty() ? "" : " ") + cve + ": " + what + ".";
  };
  // The exception is for a fix carried back to an older branch: 6.40.8 is before 6.42.1 yet has
  // the fix. The next two checks make the same kind of exception, each with its own patch number,
  // so 6.40.8 still matches the second.
  if (six && at(1) >= 29 && before(6, 42, 1) && !(at(1) == 40 && at(2) >= 8)) {
    add("CVE-2018-14847",
        "WinBox lets anyone read files, the user database among them, "
        "without logging in (fixed in 6.42.1 and 6.40.8)");
  }
  if (six && before(6, 42, 7) && !(at(1) == 40 && at(2) >= 9)) {
    add("CVE-2018-1156",
        "a logged-in user can run code on the router (fixed in 6.42.7 "
        "and 6.40.9)");
  }
  if (six && before(6, 43, 12) && !(at(1) == 42 && at(2) >= 12)) {
    add("CVE-2019-3924",
        "WinBox can be used as a proxy into the networks behind the router "
        "(fixed in 6.43.12 and long-term 6.42.12)");
  }
  // The two channels have different fixes: 6.48.7 is left out if it says long-term, but counted if
  // it says stable or names no channel. Below 6.48.7 both are affected, so the missing channel is
  // mentioned only from there up to 6.49.6.
  if (six &&
      ((longTerm && before(6, 48, 7)) || (!longTerm && before(6, 49, 7)))) {
    // The channel changes the answer only between the two fixes.
    add("CVE-2023-30799", longTerm || stable || before(6, 48, 7)
                              ? "an administrator can become super-admin and "
                                "run any code (fixed in stable "
                                "6.49.7 and long-term 6.48.7)"
                              : "an administrator can become super-admin and "
                                "run any code (fixed in stable "
                                "6.49.7 and long-term 6.48.7; the version does "
                                "not say its channel, so it is "
                                "counted as affected)");
  }
  // A version 7 matches none of the checks, as each requires a major number of 6, and so ends
  // here.
  if (cves.empty()) return;
  out.push_back(finding(
      "vulnerable-version", FindingSeverity::kError,
      "RouterOS " + version_->first +
          " has known vulnerabilities: " + joined(cves),
      detail + " Upgrade RouterOS, and change the passwords if the router "
               "was reachable from outside.",
      {version_->second}));
}

}  // namespace

std::unique_ptr<Rule> versionRules() {
  return std::make_unique<VersionRules>();
}

}  // namespace findings

}  // namespace rifcat
