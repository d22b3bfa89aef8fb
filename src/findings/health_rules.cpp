// The router's health, from its item prints (`system resource print`,
// `system routerboard print`, ...): memory-low, storage-low, cpu-high,
// bad-blocks, firmware-behind, recent-reboot.
#include <cmath>
#include <cstdio>
#include <optional>

#include "findings_part.h"
#include "rule.h"

namespace rifcat::findings {

namespace {

// Free is low when it is less than the total shared in so many.
constexpr double kLowParts = 10;
// Percent: a load at least this is high.
constexpr double kHighCpuLoad = 90;
// Seconds: up for less than this is a recent reboot.
constexpr double kRecentUptime = 3600;

// Each row drives one pass of the loop in find(): the two keys name fields of the same record,
// `id` and `detail` go into the finding as they stand, and `what` completes the title after "Free
// ".
struct Low {
  const char* id;
  const char* freeKey;
  const char* totalKey;
  const char* what;
  const char* detail;
};

constexpr Low kLow[] = {
    {"memory-low", "free-memory", "total-memory", "memory",
     "Less than a tenth of the router's memory is free. Look for what holds "
     "it (connections, queues, files, a leak after an upgrade), and free it "
     "or add more before the router fails."},
    {"storage-low", "free-hdd-space", "total-hdd-space", "storage",
     "Less than a tenth of the router's storage is free, and a router whose "
     "flash fills up cannot save its configuration, its logs or an "
     "upgrade. Remove old backups, exports, logs written to disk and "
     "packages that are not used."},
};

// "31.2 MiB", "1,024 MiB".
std::string mib(double bytes) {
  const double m = bytes / (1024.0 * 1024.0);
  // Whole values and those from 100 up take no decimal: 1,572,864 bytes give "1.5 MiB", 67,108,864
  // give "64 MiB", and 134,742,016, which is 128.5, rounds away from zero to "129 MiB".
  if (m < 100 && std::floor(m) != m) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", m);
    return text;
  }
  return withCommas(static_cast<uint64_t>(std::llround(m))) + " MiB";
}

// "2.0 %", "31 %": to the nearest, with one decimal under 10 %.
std::string percent(double share) {
  const double p = share * 100;
  char text[32];
  // The choice is made on the value as it will be rounded, not on `p` itself: 9.94 prints as "9.9
  // %", but 9.96 would round to "10.0 %", so it goes to the other form and prints "10 %".
  if (std::round(p * 10) / 10 < 10) {
    std::snprintf(text, sizeof text, "%.1f %%", p);
  } else {
    std::snprintf(text, sizeof text, "%.0f %%", p);
  }
  return text;
}

// A field that is absent and one that quantityOf() cannot read both come back as nullopt, so
// callers need one test for the two.
std::optional<double> quantity(const Record& r, std::string_view key) {
  const std::string* v = r.get(key);
  return v ? quantityOf(*v) : std::nullopt;
}

// Keeps copies of the item records and judges nothing until find(), so shares gathered by several
// readers can be put together first. Each record is judged alone: values that are compared, such
// as free and total, have to stand in the same one.
class HealthRules final : public RuleOf<HealthRules> {
 public:
  void addRecords(const RecordsPiece& piece) override {
    if (piece.records.form != RecordForm::kItem) return;
    for (const Record& r : piece.records.records)
      items_.push_back({piece.section, r});
  }

  void writePart(PartWriter& out) const override { out.held(items_); }
  void readPart(PartReader& in) override { items_ = in.held(); }
  // Puts the other share's records in by section, so find() meets them in file order whichever
  // share is added first.
  void add(HealthRules&& part) { addInOrder(items_, std::move(part.items_)); }

  void find(std::vector<Finding>& out) const override {
    for (const HeldRecord& item : items_) find(item, out);
  }

 private:
  // The checks do not depend on each other: one record can give several findings, and one with
  // none of these fields gives none.
  static void find(const HeldRecord& item, std::vector<Finding>& out) {
    const Record& r = item.record;
    // The place falls back to the record's own line when the field has no line of its own.
    const auto at = [&](std::string_view key) {
      return FindingPlace{item.section, lineOf(r, key)};
    };
    for (const Low& low : kLow) {
      const std::optional<double> free = quantity(r, low.freeKey);
      const std::optional<double> total = quantity(r, low.totalKey);
      // The total has to be above zero because the title divides by it. The comparison is strict,
      // so exactly a tenth free is not reported. With 25 MiB free of 256, 250 is less than 256,
      // and the title reads "Free memory is 9.8 % (25 MiB of 256 MiB)".
      if (!free || !total || *total <= 0 || *free * kLowParts >= *total)
        continue;
      out.push_back(finding(low.id, FindingSeverity::kWarning,
                            std::string("Free ") + low.what + " is " +
                                percent(*free / *total) + " (" + mib(*free) +
                                " of " + mib(*total) + ")",
                            low.detail, {at(low.freeKey)}));
    }
    // A load that was read proves the field is there, so the title can dereference r.get() without
    // another test. It shows the field's text as written, not the number.
    if (const std::optional<double> load = quantity(r, "cpu-load");
        load && *load >= kHighCpuLoad) {
      out.push_back(finding(
          "cpu-high", FindingSeverity::kWarning,
          "The CPU load is " + *r.get("cpu-load"),
          "The CPU was at least 90 % busy when the file was made. Look at "
          "/tool profile for what takes it: often a firewall without "
          "fasttrack, a flood, or a script in a loop.",
          {at("cpu-load")}));
    }
    // A count of zero gives no finding; anything above it does, however small.
    if (const std::optional<double> bad = quantity(r, "bad-blocks");
        bad && *bad > 0) {
      out.push_back(finding(
          "bad-blocks", FindingSeverity::kWarning,
          "The storage has " + *r.get("bad-blocks") + " bad blocks",
          "The router's flash has bad blocks, and they grow as it wears. "
          "Keep a backup of the configuration and plan to replace the device.",
          {at("bad-blocks")}));
    }
    const std::string* current = r.get("current-firmware");
    const std::string* upgrade = r.get("upgrade-firmware");
    // Both fields have to be present and hold text, so a record with only one of them, or with an
    // empty one, says nothing.
    if (current && upgrade && !current->empty() && !upgrade->empty() &&
        *current != *upgrade) {
      out.push_back(
          finding("firmware-behind", FindingSeverity::kInfo,
                  "RouterBOOT " + *current + " is running, and " + *upgrade +
                      " waits to be installed",
                  "The boot firmware lags the RouterOS installed. Run /system "
                  "routerboard upgrade and reboot to bring it level.",
                  {at("current-firmware"), at("upgrade-firmware")}));
    }
    if (const std::string* uptime = r.get("uptime")) {
      const std::optional<double> d = durationOf(*uptime);
      // An uptime that durationOf() cannot read is skipped, not taken as zero, which would report
      // a reboot. An uptime of exactly 3600 seconds is no longer recent.
      if (d && *d < kRecentUptime) {
        out.push_back(
            finding("recent-reboot", FindingSeverity::kInfo,
                    "The router was up only " + *uptime,
                    "It started less than an hour before the file was made. If "
                    "nobody rebooted it, look in the log for why it did.",
                    {at("uptime")}));
      }
    }
  }

  std::vector<HeldRecord> items_;  // every item record
};

}  // namespace

std::unique_ptr<Rule> healthRules() { return std::make_unique<HealthRules>(); }

}  // namespace rifcat::findings
