// What the log tells: unplanned-reboot, critical-log, login-failures,
// link-flaps. Each keeps the latest kEvidenceShown entries of its kind, and
// their count.
#include <map>
#include <set>
#include <string>
#include <utility>

#include "findings_part.h"
#include "rule.h"

namespace rifcat::findings {

namespace {

// Phrases of a message, in lower case, that tell of an unplanned reboot.
constexpr std::string_view kRebootPhrases[] = {
    "rebooted without proper shutdown", "kernel failure",
    "rebooted by watchdog"};
// Entries of one address or one interface, at least, for a finding.
constexpr size_t kLoginFailures = 10;
constexpr size_t kLinkDowns = 10;

// addEntry() only collects; the limits for logins and links are applied in find(), after the
// shares are added. A share must not drop a small count: six failures from one address in one
// share and five in another make eleven, which is enough for a finding.
class LogRules final : public RuleOf<LogRules> {
 public:
  // The tests are separate, so one entry can count under several kinds: a critical entry that
  // speaks of a kernel failure goes to both lists.
  void addEntry(const LogEntry& e) override {
    if (e.severity == Severity::kCritical) criticals_.add(e.seen);
    for (const std::string_view phrase : kRebootPhrases) {
      if (e.lower.find(phrase) != std::string_view::npos) {
        reboots_.add(e.seen);
        // Stops at the first phrase found, so an entry that holds two of them is counted once.
        break;
      }
    }
    // "login failure for user U from A via S"
    constexpr std::string_view kLogin = "login failure for user ";
    const size_t login = e.lower.find(kLogin);
    if (login != std::string_view::npos) {
      // The offset was found in `lower` but is used on `message`, to keep the case of the user's
      // name. That works because lowering ASCII letters leaves every byte where it was; a
      // conversion that changed lengths would break it.
      const std::string_view rest = e.message.substr(login + kLogin.size());
      const size_t from = rest.find(" from ");
      if (from != std::string_view::npos) {
        // Steps over the six characters of " from ". For "bob from host1 via ssh", `from` is 3,
        // `after` is "host1 via ssh" and the address becomes "host1".
        const std::string_view after = rest.substr(from + 6);
        const size_t via = after.find(" via ");
        // Without " via " the search gives npos, and substr then takes all the rest as the
        // address.
        const std::string address(after.substr(0, via));
        // An address that is empty or has a space in it does not fit the expected form, and the
        // entry is not counted as a login failure.
        if (!address.empty() && address.find(' ') == std::string::npos) {
          // The first failure from an address creates its pair. The set keeps a user's name once
          // however often it was tried, while the list counts each entry.
          auto& [users, places] = logins_[address];
          users.insert(std::string(rest.substr(0, from)));
          places.add(e.seen);
        }
      }
    }
    // "<interface> link down"
    constexpr std::string_view kDown = " link down";
    // Only the first line of a message is looked at; with no line break, npos makes it the whole
    // message.
    const std::string_view first = e.message.substr(0, e.message.find('\n'));
    // The length must exceed the phrase, which leaves at least one character for the name. The
    // test runs on the lowered text and the name is cut from the original, so "Ether1 Link Down"
    // is kept as "Ether1".
    if (first.size() > kDown.size() &&
        e.lower.substr(0, first.size()).ends_with(kDown)) {
      const std::string_view name =
          first.substr(0, first.size() - kDown.size());
      // Only a single word before the phrase counts as an interface name.
      if (name.find(' ') == std::string_view::npos)
        flaps_[std::string(name)].add(e.seen);
    }
  }

  // readPart() reads back in exactly this order, with each count ahead of the things it counts; a
  // change to one needs the same change to the other.
  void writePart(PartWriter& out) const override {
    out.seen(reboots_);
    out.seen(criticals_);
    out.count(logins_.size());
    for (const auto& [address, found] : logins_) {
      out.text(address);
      out.count(found.first.size());
      for (const std::string& user : found.first) out.text(user);
      out.seen(found.second);
    }
    out.count(flaps_.size());
    for (const auto& [name, seen] : flaps_) {
      out.text(name);
      out.seen(seen);
    }
  }

  void readPart(PartReader& in) override {
    reboots_ = in.seen();
    criticals_ = in.seen();
    const size_t logins = in.count(4 + 4 + 8 + 4);
    // The test of in.ok() ends the loop at a failed read, so it does not run on to the count that
    // was read.
    for (size_t k = 0; k < logins && in.ok(); k++) {
      std::string address = in.text();
      auto& [users, seen] = logins_[address];
      const size_t n = in.count(4);
      for (size_t j = 0; j < n && in.ok(); j++) users.insert(in.text());
      seen = in.seen();
    }
    const size_t flaps = in.count(4 + 8 + 4);
    for (size_t k = 0; k < flaps && in.ok(); k++) {
      std::string name = in.text();
      flaps_[name] = in.seen();
    }
  }

  // Merges key by key: the users are united, so a name known to both shares stays single, and the
  // lists are appended with their totals summed. The lists may end up out of order, since
  // latestSeen() sorts them when a finding is made.
  void add(LogRules&& part) {
    reboots_.add(std::move(part.reboots_));
    criticals_.add(std::move(part.criticals_));
    for (auto& [address, found] : part.logins_) {
      auto& [users, seen] = logins_[address];
      users.insert(found.first.begin(), found.first.end());
      seen.add(std::move(found.second));
    }
    for (auto& [name, seen] : part.flaps_) flaps_[name].add(std::move(seen));
  }

  void find(std::vector<Finding>& out) const override {
    if (!reboots_.empty()) {
      out.push_back(entriesFinding(
          "unplanned-reboot", FindingSeverity::kError,
          "The router rebooted unexpectedly (" + withCommas(reboots_.total) +
              (reboots_.total == 1 ? " entry)" : " entries)"),
          "The log tells of a reboot without a proper shutdown, a kernel "
          "failure or the watchdog. Look at power, heat and memory around "
          "those times, and send the file to the vendor if it repeats.",
          reboots_));
    }
    if (!criticals_.empty()) {
      out.push_back(entriesFinding(
          "critical-log", FindingSeverity::kError,
          withCommas(criticals_.total) + (criticals_.total == 1
                                              ? " critical log entry"
                                              : " critical log entries"),
          "The router logged entries of severity critical. Read them first: "
          "they often explain the rest.",
          criticals_));
    }
    for (const auto& [address, found] : logins_) {
      const auto& [users, seen] = found;
      // Compares the total and not the length of the list, because a list that came from a part
      // may hold only the latest entries. Exactly ten is enough.
      if (seen.total < kLoginFailures) continue;
      std::string names;
      // The names come from a set, so they are sorted and each appears once, as in "12 failed
      // logins from host1 (admin, root)".
      for (const std::string& u : users)
        names += (names.empty() ? "" : ", ") + u;
      std::string title = withCommas(seen.total);
      title += " failed logins from ";
      title += address;
      title += " (";
      title += names;
      title += ')';
      out.push_back(entriesFinding(
          "login-failures", FindingSeverity::kWarning, std::move(title),
          "Someone at " + address +
              " keeps trying to log in. Restrict the services to the "
              "addresses that manage the router, and block the address if it "
              "is not yours.",
          seen));
      // entriesFinding() takes no subject, so it is set on the finding just pushed; this has to
      // stay right after push_back().
      out.back().subject = address;
    }
    // Gives one finding for each interface that reaches the limit, in the order of their names.
    for (const auto& [name, seen] : flaps_) {
      if (seen.total < kLinkDowns) continue;
      out.push_back(entriesFinding(
          "link-flaps", FindingSeverity::kWarning,
          name + " went down " + withCommas(seen.total) + " times",
          "The link of " + name +
              " goes down again and again. Check its cable, its transceiver "
              "and the far end, and its auto-negotiation.",
          seen));
      out.back().subject = name;
    }
  }

 private:
  SeenList reboots_;
  SeenList criticals_;
  // By address: the users tried, and the entries.
  std::map<std::string, std::pair<std::set<std::string>, SeenList>> logins_;
  std::map<std::string, SeenList> flaps_;  // by interface
};

}  // namespace

std::unique_ptr<Rule> logRules() { return std::make_unique<LogRules>(); }

}  // namespace rifcat::findings
