/*
 * Feeds records, log entries and facts to one instance of every rule and collects the findings
 * they raise. Records may come in several pieces: the reader keeps an export's top menus until the
 * last one, then tells the rules whether the export is a whole router's. finish() asks each rule
 * for its findings and sorts them. part() saves what the rules have gathered, and addPart() merges
 * such bytes into another reader, pairing rules by position alone.
 */
#include "rifcat/findings.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "findings_part.h"
#include "rule.h"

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

namespace findings {

// rules.def is expanded twice, here to declare the makers and in makeRules() to list them. Its
// order is the order of the shares in a part, so both ends of a part need the same list.
#define RULE(maker) std::unique_ptr<Rule> maker();
#include "rules.def"
#undef RULE

std::vector<std::unique_ptr<Rule>> makeRules() {
  static constexpr RuleMaker kMakers[] = {
#define RULE(maker) &(maker),
#include "rules.def"
#undef RULE
  };
  std::vector<std::unique_ptr<Rule>> rules;
  rules.reserve(std::size(kMakers));
  for (const RuleMaker make : kMakers) rules.push_back(make());
  return rules;
}

}  // namespace findings

// The rules, and what is gathered of a section whose records come in
// pieces, until its last, for the export's test of being a whole router's.
struct FindingsReader::State {
  std::vector<std::unique_ptr<findings::Rule>> rules = findings::makeRules();
  std::optional<int32_t> open;  // the section whose pieces are being given
  std::set<std::string> tops;   // an export's top menus
  std::string lower;            // room for an entry's message in lower case
};

FindingsReader::FindingsReader() : state_(std::make_unique<State>()) {}
FindingsReader::~FindingsReader() = default;

void FindingsReader::addSomeRecords(int32_t section, const Records& some) {
  State& s = *state_;
  // An empty `open` differs from every section, so the piece after a closed section is a first
  // one. Pieces of two sections must not be interleaved: going back to a section would make its
  // next piece a first one again and clear its menus.
  const bool first = s.open != section;
  if (first) {
    s.open = section;
    s.tops.clear();
  }
  if (some.form == RecordForm::kExport) {
    for (const Record& r : some.records) {
      if (!r.menu) continue;
      const std::string_view menu = *r.menu;
      // Keeps the menu up to its first space: "/ip firewall filter" gives "/ip", and "/ip" itself,
      // having none, is taken whole.
      s.tops.insert(std::string(menu.substr(0, menu.find(' '))));
    }
  }
  const findings::RecordsPiece piece{section, some, first};
  for (const auto& rule : s.rules) rule->addRecords(piece);
}

void FindingsReader::addRecords(int32_t section, const Records& records) {
  addSomeRecords(section, records);
  State& s = *state_;
  bool whole = false;
  if (records.form == RecordForm::kExport) {
    bool byRouterOS = false;
    for (const std::string& h : records.header) {
      byRouterOS = byRouterOS || h.find("by RouterOS") != std::string::npos;
    }
    // Each top menu counts once however many records it has, so "/ip", "/system" and "/tool" reach
    // three, while an export of "/ip" menus alone stays at one.
    size_t known = 0;
    for (const char* top :
         {"/interface", "/ip", "/system", "/routing", "/tool"})
      known += s.tops.count(top);
    whole = byRouterOS && known >= 3;
  }
  // Reset before the next input, so that even the same section number would start afresh.
  s.open.reset();
  s.tops.clear();
  const findings::RecordsEnd end{section, records.form, whole};
  for (const auto& rule : s.rules) rule->endRecords(end);
}

void FindingsReader::addRecords(int32_t section, const RecordSlices& slices) {
  // The last piece goes through even when empty, because it closes the section for the rules. An
  // empty one before it has nothing to give and is skipped.
  if (slices.done()) {
    addRecords(section, slices.piece());
  } else if (!slices.piece().records.empty()) {
    addSomeRecords(section, slices.piece());
  }
}

void FindingsReader::addRecordsOf(int32_t section, std::string_view content,
                                  size_t slice) {
  RecordSlices slices(content, slice);
  while (!slices.done()) {
    slices.next();
    addRecords(section, slices);
  }
}

void FindingsReader::addEntry(int32_t section, uint64_t line, int64_t time,
                              Severity severity, std::string_view message) {
  State& s = *state_;
  // In lower case, in room that serves every entry.
  std::string& lower = s.lower;
  lower.assign(message);
  for (char& c : lower) {
    // Only ASCII letters change, byte for byte, so an offset in `lower` is the same offset in
    // `message`. The next entry overwrites this room, so a rule must copy what it wants to keep.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const findings::LogEntry entry{
      {time, {section, line}}, severity, message, lower};
  for (const auto& rule : s.rules) rule->addEntry(entry);
}

void FindingsReader::addFact(std::string_view key, std::string_view value,
                             int32_t section, uint64_t line) {
  for (const auto& rule : state_->rules)
    rule->addFact(key, value, {section, line});
}

std::vector<Finding> FindingsReader::finish() const {
  std::vector<Finding> out;
  for (const auto& rule : state_->rules) rule->find(out);
  // Ties go on to the id, then to the section and line of the first evidence; a finding without
  // evidence sorts as a default place. What is still equal stays in rule order.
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

std::string FindingsReader::part() const {
  std::string out(findings::kPartMagic);
  findings::PartWriter w(out);
  std::string share;
  for (const auto& rule : state_->rules) {
    // Each rule writes to its own buffer, so its share goes out with its length and addPart() can
    // confine the rule's reader to it.
    share.clear();
    findings::PartWriter in(share);
    rule->writePart(in);
    w.text(share);
  }
  return out;
}

bool FindingsReader::addPart(std::string_view bytes) {
  findings::PartReader r(bytes);
  if (!r.magic()) return false;
  // Read whole before anything is added, so that a part that fails adds
  // nothing.
  std::vector<std::unique_ptr<findings::Rule>> part = findings::makeRules();
  for (const auto& rule : part) {
    findings::PartReader share(r.bytes(r.number<uint32_t>()));
    if (!r.ok()) return false;
    rule->readPart(share);
    // A rule must use up its share exactly; bytes left over mean that the part does not fit this
    // rule, and the whole part is refused.
    if (!share.atEnd()) return false;
  }
  if (!r.atEnd()) return false;
  for (size_t k = 0; k < part.size(); k++)
    state_->rules[k]->addPart(std::move(*part[k]));
  return true;
}

}  // namespace rifcat
