#include "rifcat/findings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

#include "findings_state.h"
#include "printed_text.h"

namespace rifcat {

std::string_view findingSeverityName(FindingSeverity severity) {
  switch (severity) {
    case FindingSeverity::kError:
      return "error";
    case FindingSeverity::kWarning:
      return "warning";
    case FindingSeverity::kInfo:
      break;
  }
  return "info";
}

std::vector<int> versionNumbers(std::string_view version) {
  std::vector<int> out;
  size_t i = 0;
  while (i < version.size() && version[i] == ' ') i++;
  while (i < version.size() && version[i] >= '0' && version[i] <= '9') {
    int n = 0;
    for (; i < version.size() && version[i] >= '0' && version[i] <= '9'; i++) {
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

std::vector<Seen> latestSeen(std::vector<Seen> seen) {
  std::stable_sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) {
    if (a.time != b.time) return a.time > b.time;
    return a.place.section != b.place.section
               ? a.place.section > b.place.section
               : a.place.line > b.place.line;
  });
  if (seen.size() > kEvidenceShown) seen.resize(kEvidenceShown);
  return seen;
}

}  // namespace findings

namespace {

using findings::HeldExport;
using findings::HeldRecord;
using findings::Seen;
using findings::Setting;

std::string withCommas(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t k = 0; k < digits.size(); k++) {
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

// "31.2 MiB", "1,024 MiB".
std::string mib(double bytes) {
  const double m = bytes / (1024.0 * 1024.0);
  if (m < 100 && std::floor(m) != m) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", m);
    return text;
  }
  return withCommas(static_cast<uint64_t>(std::llround(m))) + " MiB";
}

Finding finding(std::string id, FindingSeverity severity, std::string title,
                std::string detail, std::vector<FindingPlace> places) {
  Finding f{std::move(id), severity, std::move(title), std::move(detail), {},
            places.size(), {}};
  places.resize(std::min(places.size(), kEvidenceShown));
  f.evidence = std::move(places);
  return f;
}

// A finding from log entries: the latest of them as its evidence, and all of
// them counted.
Finding entriesFinding(std::string id, FindingSeverity severity,
                       std::string title, std::string detail,
                       const findings::SeenList& seen) {
  std::vector<FindingPlace> places;
  for (const findings::Seen& s : findings::latestSeen(seen.seen))
    places.push_back(s.place);
  Finding f = finding(std::move(id), severity, std::move(title),
                      std::move(detail), std::move(places));
  f.total = seen.total;
  return f;
}
// Places in file order, each once.
std::vector<FindingPlace> inFileOrder(std::vector<FindingPlace> places) {
  std::sort(places.begin(), places.end(),
            [](const FindingPlace& a, const FindingPlace& b) {
              return a.section != b.section ? a.section < b.section
                                            : a.line < b.line;
            });
  places.erase(std::unique(places.begin(), places.end(),
                           [](const FindingPlace& a, const FindingPlace& b) {
                             return a.section == b.section && a.line == b.line;
                           }),
               places.end());
  return places;
}

constexpr std::string_view kServices[] = {"telnet", "ftp",    "www", "www-ssl",
                                          "ssh",    "winbox", "api", "api-ssl"};

bool isService(std::string_view name) {
  return std::find(std::begin(kServices), std::end(kServices), name) !=
         std::end(kServices);
}

}  // namespace

FindingsReader::FindingsReader() : state_(std::make_unique<State>()) {}
FindingsReader::~FindingsReader() = default;

void FindingsReader::addSomeRecords(int32_t section, const Records& some) {
  State& s = *state_;
  if (!s.open || s.open->section != section) s.open.emplace().section = section;
  findings::OpenRecords& open = *s.open;
  switch (some.form) {
    case RecordForm::kItem:
      for (const Record& r : some.records) s.items.push_back({section, r});
      break;
    case RecordForm::kExport:
      for (const Record& r : some.records) {
        if (r.menu) {
          const std::string_view menu = *r.menu;
          open.tops.insert(std::string(menu.substr(0, menu.find(' '))));
        }
        if (findings::ruleReadsExportMenu(r.menu) && open.keeps(r))
          open.exported.push_back(r);
        if ((r.menu == "/system scheduler" && r.get("on-event")) ||
            (r.menu == "/system script" && r.get("source"))) {
          s.scripts.push_back({section, r});
        }
      }
      break;
    case RecordForm::kTable:
    case RecordForm::kDetail:
    case RecordForm::kTerse:
      for (const Record& r : some.records) {
        const std::string* name = r.get("name");
        // Rows of an `ip service print` only while every row is a service.
        if (name && isService(*name) &&
            open.serviceRows.size() == open.records) {
          open.serviceRows.push_back({section, r});
        }
        if (r.get("on-event") || r.get("source"))
          s.scripts.push_back({section, r});
        open.records++;
      }
      break;
    case RecordForm::kNone:
      break;
  }
}

void FindingsReader::addRecords(int32_t section, const Records& records) {
  addSomeRecords(section, records);
  State& s = *state_;
  findings::OpenRecords open = std::move(*s.open);
  s.open.reset();
  if (records.form == RecordForm::kExport) {
    bool byRouterOS = false;
    for (const std::string& h : records.header) {
      byRouterOS = byRouterOS || h.find("by RouterOS") != std::string::npos;
    }
    size_t known = 0;
    for (const char* top :
         {"/interface", "/ip", "/system", "/routing", "/tool"})
      known += open.tops.count(top);
    s.exports.push_back(HeldExport{section, byRouterOS && known >= 3,
                                   std::move(open.exported)});
  }
  if (open.serviceRows.size() >= 3 && open.serviceRows.size() == open.records) {
    for (findings::HeldRecord& r : open.serviceRows)
      s.services.push_back(std::move(r));
  }
}

void FindingsReader::addEntry(int32_t section, uint64_t line, int64_t time,
                              Severity severity, std::string_view message) {
  State& s = *state_;
  const Seen seen{time, {section, line}};
  // In lower case, in room that serves every entry.
  std::string& lower = s.lower;
  lower.assign(message);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (severity == Severity::kCritical) s.criticals.add(seen);
  for (const char* phrase : {"rebooted without proper shutdown",
                             "kernel failure", "rebooted by watchdog"}) {
    if (lower.find(phrase) != std::string::npos) {
      s.reboots.add(seen);
      break;
    }
  }
  // "login failure for user U from A via S"
  constexpr std::string_view kLogin = "login failure for user ";
  const size_t login = lower.find(kLogin);
  if (login != std::string::npos) {
    const std::string_view rest =
        std::string_view(message).substr(login + kLogin.size());
    const size_t from = rest.find(" from ");
    if (from != std::string_view::npos) {
      const std::string_view after = rest.substr(from + 6);
      const size_t via = after.find(" via ");
      const std::string address(after.substr(0, via));
      if (!address.empty() && address.find(' ') == std::string::npos) {
        auto& [users, places] = s.logins[address];
        users.insert(std::string(rest.substr(0, from)));
        places.add(seen);
      }
    }
  }
  // "<interface> link down"
  constexpr std::string_view kDown = " link down";
  const std::string_view first =
      std::string_view(message).substr(0, message.find('\n'));
  if (first.size() > kDown.size() &&
      std::string_view(lower).substr(0, first.size()).ends_with(kDown)) {
    const std::string_view name = first.substr(0, first.size() - kDown.size());
    if (name.find(' ') == std::string_view::npos)
      s.flaps[std::string(name)].add(seen);
  }
}

void FindingsReader::addFact(std::string_view key, std::string_view value,
                             int32_t section, uint64_t line) {
  if (key == "version" && !state_->version) {
    state_->version = {std::string(value), {section, line}};
  }
}

namespace {

// "2.0 %", "31 %": to the nearest, with one decimal under 10 %.
std::string percent(double share) {
  const double p = share * 100;
  char text[32];
  if (std::round(p * 10) / 10 < 10) {
    std::snprintf(text, sizeof text, "%.1f %%", p);
  } else {
    std::snprintf(text, sizeof text, "%.0f %%", p);
  }
  return text;
}

}  // namespace

void FindingsReader::State::health(std::vector<Finding>& out) const {
  const auto quantity = [](const Record& r,
                           std::string_view key) -> std::optional<double> {
    const std::string* v = r.get(key);
    return v ? quantityOf(*v) : std::nullopt;
  };
  struct Low {
    const char* id;
    const char* freeKey;
    const char* totalKey;
    const char* what;
    const char* detail;
  };
  static constexpr Low kLow[] = {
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
  for (const findings::HeldRecord& item : items) {
    const Record& r = item.record;
    const auto at = [&](std::string_view key) {
      return FindingPlace{item.section, findings::lineOf(r, key)};
    };
    for (const Low& low : kLow) {
      const std::optional<double> free = quantity(r, low.freeKey);
      const std::optional<double> total = quantity(r, low.totalKey);
      if (!free || !total || *total <= 0 || *free * 10 >= *total) continue;
      out.push_back(finding(low.id, FindingSeverity::kWarning,
                            std::string("Free ") + low.what + " is " +
                                percent(*free / *total) + " (" + mib(*free) +
                                " of " + mib(*total) + ")",
                            low.detail, {at(low.freeKey)}));
    }
    if (const std::optional<double> load = quantity(r, "cpu-load");
        load && *load >= 90) {
      out.push_back(finding(
          "cpu-high", FindingSeverity::kWarning,
          "The CPU load is " + *r.get("cpu-load"),
          "The CPU was at least 90 % busy when the file was made. Look at "
          "/tool profile for what takes it: often a firewall without "
          "fasttrack, a flood, or a script in a loop.",
          {at("cpu-load")}));
    }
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
      if (d && *d < 3600) {
        out.push_back(
            finding("recent-reboot", FindingSeverity::kInfo,
                    "The router was up only " + *uptime,
                    "It started less than an hour before the file was made. If "
                    "nobody rebooted it, look in the log for why it did.",
                    {at("uptime")}));
      }
    }
  }
}

void FindingsReader::State::log(std::vector<Finding>& out) const {
  if (!reboots.empty()) {
    out.push_back(entriesFinding(
        "unplanned-reboot", FindingSeverity::kError,
        "The router rebooted unexpectedly (" + withCommas(reboots.total) +
            (reboots.total == 1 ? " entry)" : " entries)"),
        "The log tells of a reboot without a proper shutdown, a kernel failure "
        "or the watchdog. Look at power, heat and memory around those times, "
        "and send the file to the vendor if it repeats.",
        reboots));
  }
  if (!criticals.empty()) {
    out.push_back(entriesFinding(
        "critical-log", FindingSeverity::kError,
        withCommas(criticals.total) + (criticals.total == 1
                                           ? " critical log entry"
                                           : " critical log entries"),
        "The router logged entries of severity critical. Read them first: they "
        "often explain the rest.",
        criticals));
  }
  for (const auto& [address, found] : logins) {
    const auto& [users, seen] = found;
    if (seen.total < 10) continue;
    std::string names;
    for (const std::string& u : users) names += (names.empty() ? "" : ", ") + u;
    std::string title = withCommas(seen.total);
    title += " failed logins from ";
    title += address;
    title += " (";
    title += names;
    title += ')';
    out.push_back(entriesFinding(
        "login-failures", FindingSeverity::kWarning, std::move(title),
        "Someone at " + address +
            " keeps trying to log in. Restrict the services to the addresses "
            "that manage the router, and block the address if it is not yours.",
        seen));
    out.back().subject = address;
  }
  for (const auto& [name, seen] : flaps) {
    if (seen.total < 10) continue;
    out.push_back(entriesFinding(
        "link-flaps", FindingSeverity::kWarning,
        name + " went down " + withCommas(seen.total) + " times",
        "The link of " + name +
            " goes down again and again. Check its cable, its transceiver and "
            "the far end, and its auto-negotiation.",
        seen));
    out.back().subject = name;
  }
}

void FindingsReader::State::serviceFindings(std::vector<Finding>& out) const {
  struct Service {
    bool enabled = false;
    bool restricted = false;
    FindingPlace place;
    bool byDefault = false;  // no line sets it: the default was read
  };
  std::map<std::string, Service> state;
  if (!services.empty()) {
    for (const auto& [section, r] : services) {
      const std::string* address = r.get("address");
      state[*r.get("name")] = {r.flags.find('X') == std::string::npos,
                               address != nullptr && !address->empty(),
                               {section, r.line}};
    }
  } else if (const HeldExport* whole = wholeExport()) {
    for (const std::string_view name : kServices) {
      state[std::string(name)] = {
          name != "www-ssl", false, {whole->section, 1}, true};
    }
    for (const HeldExport& e : exports) {
      for (const Record& r : e.records) {
        if (r.menu != "/ip service" || r.verb != "set" || !r.target) continue;
        std::string name = *r.target;
        const size_t named = name.find("name=");
        if (named != std::string::npos) {
          name = name.substr(named + 5);
          name = name.substr(0, name.find_first_of(" ]"));
        }
        const auto it = state.find(name);
        if (it == state.end()) continue;
        it->second.place = {e.section, findings::commandLine(r)};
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
    if (name == "telnet" || name == "ftp" || name == "www") {
      clear.push_back(name);
      clearAt.push_back(s.place);
      if (s.byDefault) clearByDefault.push_back(name);
    } else if (!s.restricted && (name == "ssh" || name == "winbox" ||
                                 name == "api" || name == "api-ssl")) {
      open.push_back(name);
      openAt.push_back(s.place);
      if (s.byDefault) openByDefault.push_back(name);
    }
  }

  const auto joined = [](const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
  };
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

namespace {

// What a script does with /tool fetch (v7 writes /tool/fetch too), in the
// lines of its text that are not comments.
struct ScriptUse {
  bool downloads = false;     // a file kept, which may then be run
  bool fetches = false;       // output=user, output=none or v6's
                              // keep-result=no: nothing kept
  bool uploads = false;       // upload=yes: a file sent
  bool imports = false;       // /import or :parse, which run what was kept
  bool runsDownload = false;  // it, or a script with it, runs a download
  bool any() const { return downloads || fetches || uploads; }
};

bool isNameChar(char c) {
  return printed::isLetter(c) || printed::isDigit(c) || c == '-' || c == '_' ||
         c == '.';
}

// Whether `name` stands in `text` as a word of its own.
bool names(std::string_view text, std::string_view name) {
  if (name.empty()) return false;
  for (size_t at = text.find(name); at != std::string_view::npos;
       at = text.find(name, at + 1)) {
    const size_t end = at + name.size();
    if ((at == 0 || !isNameChar(text[at - 1])) &&
        (end == text.size() || !isNameChar(text[end])))
      return true;
  }
  return false;
}

ScriptUse scriptUse(std::string_view text) {
  ScriptUse use;
  while (!text.empty()) {
    const size_t lf = text.find_first_of("\r\n");
    const std::string_view line = printed::trimLeft(text.substr(0, lf));
    text =
        lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    if (line.starts_with('#')) continue;
    use.imports = use.imports || line.find("/import") != std::string::npos ||
                  line.find(":parse") != std::string::npos;
    for (const std::string_view form : {"/tool fetch", "/tool/fetch"}) {
      for (size_t at = line.find(form); at != std::string_view::npos;
           at = line.find(form, at + 1)) {
        std::string_view command = line.substr(at + form.size());
        command = command.substr(0, command.find(';'));
        if (names(command, "upload=yes")) {
          use.uploads = true;
        } else if (names(command, "output=user") ||
                   names(command, "output=user-with-header") ||
                   names(command, "output=none") ||
                   names(command, "keep-result=no")) {
          use.fetches = true;
        } else {
          use.downloads = true;
        }
      }
    }
  }
  return use;
}

}  // namespace

void FindingsReader::State::scriptDownloads(std::vector<Finding>& out) const {
  struct Held {
    FindingPlace place;
    const Record* record;
    ScriptUse use;
    bool scheduler;
    bool disabled;
  };
  std::vector<Held> held;
  for (const auto& [section, r] : scripts) {
    const bool scheduler = r.get("on-event") != nullptr;
    const std::string* text = scheduler ? r.get("on-event") : r.get("source");
    if (!text) continue;
    const std::string* disabled = r.get("disabled");
    held.push_back(
        {{section, findings::lineOf(r, scheduler ? "on-event" : "source")},
         &r,
         scriptUse(*text),
         scheduler,
         (disabled && *disabled == "yes") ||
             r.flags.find('X') != std::string::npos});
  }
  // Whether `h` names a script that does what `does` asks.
  const auto namesOne = [&](const Held& h, auto does) {
    const std::string_view text =
        *(h.scheduler ? h.record->get("on-event") : h.record->get("source"));
    return std::any_of(held.begin(), held.end(), [&](const Held& other) {
      const std::string* name = other.record->get("name");
      return &other != &h && !other.scheduler && name && does(other.use) &&
             names(text, *name);
    });
  };
  // Those that download a file and run it, themselves or with a script
  // they name or that names them.
  for (Held& h : held) {
    h.use.runsDownload =
        !h.disabled &&
        ((h.use.downloads &&
          (h.use.imports ||
           namesOne(h, [](const ScriptUse& u) { return u.imports; }))) ||
         (h.use.imports &&
          namesOne(h, [](const ScriptUse& u) { return u.downloads; })));
  }
  std::vector<FindingPlace> importers;
  std::vector<FindingPlace> places;
  bool runs = false;
  bool scheduled = false;  // by a scheduler that is not disabled
  bool disabledScheduler = false;
  ScriptUse all;
  for (const Held& h : held) {
    const bool imports = h.use.imports;
    const bool runsDownload = h.use.runsDownload;
    if (h.scheduler && !h.disabled &&
        (runsDownload ||
         namesOne(h, [](const ScriptUse& u) { return u.runsDownload; }))) {
      scheduled = true;
    }
    if (runsDownload) {
      runs = true;
      if (imports) importers.push_back(h.place);
    }
    if (!h.use.any()) continue;
    if (h.scheduler && h.disabled) disabledScheduler = true;
    all.downloads = all.downloads || h.use.downloads;
    all.fetches = all.fetches || h.use.fetches;
    all.uploads = all.uploads || h.use.uploads;
    if (!runsDownload || !imports) places.push_back(h.place);
  }
  if (places.empty() && importers.empty()) return;
  places.insert(places.begin(), importers.begin(), importers.end());
  std::string does;
  for (const auto& [yes, what] :
       {std::pair{all.downloads, "downloads files"},
        std::pair{all.fetches, "fetches a URL and keeps nothing"},
        std::pair{all.uploads, "uploads a file"}}) {
    if (yes) does += (does.empty() ? "" : ", ") + std::string(what);
  }
  const FindingSeverity severity = runs            ? FindingSeverity::kError
                                   : all.downloads ? FindingSeverity::kWarning
                                                   : FindingSeverity::kInfo;
  std::string title =
      runs ? (scheduled ? "A scheduled script downloads a script and runs it"
                        : "A script downloads a script and runs it")
      : all.downloads ? "A script downloads files with /tool fetch"
      : all.fetches   ? "A script fetches a URL with /tool fetch"
                      : "A script uploads a file with /tool fetch";
  std::string detail =
      runs ? "A scheduler or script fetches a file and imports it: whoever "
             "controls that URL runs commands on the router. This is how many "
             "compromised routers are kept; check who added it, remove it, "
             "and change the passwords."
           : "A scheduler or script " + does +
                 " with /tool fetch. Check that you know where to and from, "
                 "and why.";
  if (disabledScheduler) {
    detail +=
        " A scheduler that holds it is disabled (disabled=yes), and runs "
        "nothing until it is enabled.";
  }
  out.push_back(finding("script-download", severity, std::move(title),
                        std::move(detail), std::move(places)));
}

void FindingsReader::State::vulnerable(std::vector<Finding>& out) const {
  if (!version) return;
  const std::vector<int> v = versionNumbers(version->first);
  if (v.empty()) return;
  const std::string lower = printed::lowerCase(version->first);
  const bool longTerm = lower.find("long-term") != std::string::npos;
  const bool stable = lower.find("stable") != std::string::npos;
  const auto at = [&](int k) {
    return k < static_cast<int>(v.size()) ? v[k] : 0;
  };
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
  if (cves.empty()) return;
  std::string list;
  for (const std::string& c : cves) list += (list.empty() ? "" : ", ") + c;
  out.push_back(finding(
      "vulnerable-version", FindingSeverity::kError,
      "RouterOS " + version->first + " has known vulnerabilities: " + list,
      detail + " Upgrade RouterOS, and change the passwords if the router "
               "was reachable from outside.",
      {version->second}));
}

void FindingsReader::State::security(std::vector<Finding>& out) const {
  vulnerable(out);
  serviceFindings(out);
  scriptDownloads(out);
  firewall(out);
  enabledMenus(out);
  snmpAndSsh(out);
}

// An open resolver, and an export whose firewall drops nothing that comes
// to the router.
void FindingsReader::State::firewall(std::vector<Finding>& out) const {
  const auto isFilter = [](const Record& r) {
    return r.menu == "/ip firewall filter";
  };
  // Of an export's input rules in order: whether one drops, and whether
  // one accepts DNS from anywhere before it does.
  const auto inputDrops = [&](const HeldExport& e) {
    return std::any_of(e.records.begin(), e.records.end(),
                       findings::dropsInput);
  };
  const auto dnsAcceptedFirst = [&](const HeldExport& e) {
    for (const Record& r : e.records) {
      if (findings::dropsInput(r)) return false;
      if (findings::acceptsDnsFromAnywhere(r)) return true;
    }
    return false;
  };
  const auto showsFilter = [&](const HeldExport& e) {
    return std::any_of(e.records.begin(), e.records.end(), isFilter);
  };
  if (const std::optional<Setting> dns =
          setting("/ip dns", "allow-remote-requests");
      dns && dns->value == "yes") {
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
                       findings::acceptsDnsFromAnywhere);
      places.push_back({accepting->section, findings::commandLine(*rule)});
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
      title =
          "The DNS server answers remote requests, and nothing filters input";
      detail =
          "allow-remote-requests=yes with no input rule that drops or rejects "
          "makes the router an open resolver, used for amplification attacks. "
          "Drop port 53 from the outside in chain=input.";
    }
    out.push_back(finding("dns-open-resolver", severity, std::move(title),
                          std::move(detail), std::move(places)));
  }
  for (const HeldExport& e : exports) {
    const bool hasFilter =
        std::any_of(e.records.begin(), e.records.end(), [](const Record& r) {
          return r.menu == "/ip firewall filter" && r.verb == "add";
        });
    if ((hasFilter && !inputDrops(e)) || (!hasFilter && e.whole)) {
      // The first input rule shows it, or the header where there is none.
      const auto input = std::find_if(e.records.begin(), e.records.end(),
                                      findings::isInputChain);
      out.push_back(finding(
          "input-unfiltered", FindingSeverity::kWarning,
          hasFilter ? "No firewall rule drops input to the router"
                    : "The export has no firewall filter rules",
          "No rule in chain=input drops or rejects, so the router accepts "
          "every connection to "
          "itself. Add rules that accept what manages it and drop the rest.",
          {{e.section,
            input != e.records.end() ? findings::commandLine(*input) : 1}}));
      break;
    }
  }
}

// Services that a router seldom needs, enabled.
void FindingsReader::State::enabledMenus(std::vector<Finding>& out) const {
  for (const auto& [menu, id, severity, title, detail] :
       {std::tuple{"/ip socks", "socks-enabled", FindingSeverity::kError,
                   "A SOCKS proxy is enabled",
                   "A SOCKS proxy on a router is a common sign of compromise: "
                   "attackers turn it "
                   "on to relay their traffic. Disable it unless you set it "
                   "up, and look for "
                   "other changes."},
        std::tuple{"/ip proxy", "proxy-enabled", FindingSeverity::kWarning,
                   "The web proxy is enabled",
                   "An open web proxy relays anyone's traffic. Disable it, or "
                   "limit it to your "
                   "own networks."},
        std::tuple{"/ip smb", "smb-enabled", FindingSeverity::kWarning,
                   "SMB file sharing is enabled",
                   "The router shares files over SMB, a protocol often "
                   "attacked. Disable it "
                   "unless it is needed, and never expose it outside."},
        std::tuple{"/ip upnp", "upnp-enabled", FindingSeverity::kInfo,
                   "UPnP is enabled",
                   "Devices inside may open ports on the router at will. "
                   "Disable UPnP unless "
                   "it is needed."},
        std::tuple{"/tool romon", "romon-enabled", FindingSeverity::kInfo,
                   "RoMON is enabled",
                   "RoMON lets routers be managed through each other at layer "
                   "2. Check that it "
                   "is wanted and has a secret."}}) {
    FindingPlace place;
    if (enabled(menu, &place))
      out.push_back(finding(id, severity, title, detail, {place}));
  }
}

namespace {

bool isDefaultName(std::string_view name) {
  return name == "public" || name == "private";
}

}  // namespace

// SNMP's default community, and SSH's weak ciphers.
void FindingsReader::State::snmpAndSsh(std::vector<Finding>& out) const {
  FindingPlace snmp;
  if (enabled("/snmp", &snmp)) {
    // The default community, named public until a line renames it, and
    // each community added, as the export's lines leave them.
    struct Community {
      std::string name;
      bool disabled = false;
      std::optional<FindingPlace> place;  // the last line that sets it
    };
    Community byDefault{"public", false, std::nullopt};
    std::vector<Community> added;
    for (const HeldExport& e : exports) {
      for (const Record& r : e.records) {
        if (r.menu != "/snmp community") continue;
        Community* c = nullptr;
        if (r.verb == "add") {
          added.push_back({"", false, std::nullopt});
          c = &added.back();
        } else if (r.verb == "set" && r.target) {
          const std::string& t = *r.target;
          if (t.find("default=yes") != std::string::npos || t == "0" ||
              t == "*0" || names(t, byDefault.name)) {
            c = &byDefault;
          } else {
            for (Community& a : added) {
              if (!a.name.empty() && names(t, a.name)) c = &a;
            }
          }
        }
        if (c == nullptr) continue;
        if (const std::string* name = r.get("name")) c->name = *name;
        if (const std::string* d = r.get("disabled")) c->disabled = *d == "yes";
        c->place = {e.section, findings::commandLine(r)};
      }
    }
    std::vector<FindingPlace> places;
    bool defaultRead = false;
    if (isDefaultName(byDefault.name) && !byDefault.disabled) {
      if (byDefault.place) {
        places.push_back(*byDefault.place);
      } else if (const HeldExport* whole = wholeExport()) {
        places.push_back({whole->section, 1});
        defaultRead = true;
      }
    }
    for (const Community& a : added) {
      if (isDefaultName(a.name) && !a.disabled && a.place)
        places.push_back(*a.place);
    }
    if (!places.empty()) {
      out.push_back(
          finding("snmp-default-community", FindingSeverity::kWarning,
                  "SNMP is enabled with a default community",
                  std::string("A community named public or private "
                              "is guessed first, and gives the "
                              "router's details to anyone who asks. "
                              "Rename it and limit its addresses.") +
                      (defaultRead ? " The export does not rename it, "
                                     "and the default is public."
                                   : ""),
                  places));
    }
  }
  // Weak crypto: strong-crypto=no, none allowed, or a weak cipher or host
  // key listed.
  std::vector<std::string> weak;
  std::vector<FindingPlace> weakAt;
  const auto take = [&](const char* key, auto isWeak) {
    if (const std::optional<Setting> s = setting("/ip ssh", key);
        s && isWeak(s->value)) {
      weak.push_back(std::string(key) + "=" + s->value);
      weakAt.push_back(s->place);
    }
  };
  take("strong-crypto", [](const std::string& v) { return v == "no"; });
  take("allow-none-crypto", [](const std::string& v) { return v == "yes"; });
  const auto listsWeak = [](const std::string& v) {
    return names(v, "none") || names(v, "null") || names(v, "3des-cbc");
  };
  take("ciphers", listsWeak);
  take("host-key-type", listsWeak);
  if (!weak.empty()) {
    std::string said;
    for (const std::string& w : weak) said += (said.empty() ? "" : ", ") + w;
    out.push_back(finding(
        "ssh-weak-crypto", FindingSeverity::kInfo, "SSH allows weak ciphers",
        said + " lets SSH use old or no ciphers and short keys. Set "
               "strong-crypto=yes and allow-none-crypto=no, and list only "
               "strong ciphers, unless an old client needs them.",
        inFileOrder(std::move(weakAt))));
  }
}

std::vector<Finding> FindingsReader::finish() const {
  std::vector<Finding> out;
  state_->health(out);
  state_->log(out);
  state_->security(out);
  std::stable_sort(
      out.begin(), out.end(), [](const Finding& a, const Finding& b) {
        if (a.severity != b.severity) return a.severity < b.severity;
        if (a.id != b.id) return a.id < b.id;
        const FindingPlace x =
            a.evidence.empty() ? FindingPlace{} : a.evidence[0];
        const FindingPlace y =
            b.evidence.empty() ? FindingPlace{} : b.evidence[0];
        return x.section != y.section ? x.section < y.section : x.line < y.line;
      });
  return out;
}

}  // namespace rifcat
