// What every finding rule is: a unit that gathers what it reads of a file's
// records, log entries and facts, hands what it gathered on as its share of
// a part (findings_part.h), adds the shares of other readers, and reports.
// FindingsReader (findings.cpp) holds one of each rule that rules.def lists
// and gives each of them everything; a rule takes what it needs.
//
// Also here: what the rules share to gather and to report (places, log
// entries, the findings' own forms).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rifcat/findings.h"

namespace rifcat::findings {

class PartWriter;
class PartReader;

// A piece of a section's records, in their order; `first` when it begins
// the section, whose earlier pieces, if any were given, are to be dropped.
struct RecordsPiece {
  int32_t section;
  const Records& records;
  bool first;
};

// A section's records have all been given.
struct RecordsEnd {
  int32_t section;
  RecordForm form;
  // An export whose header says "by RouterOS" and whose menus come from
  // three or more of the top menus: only it lets a rule read a default.
  bool wholeExport;
};

// A log entry that a rule reads: its time and its place.
struct Seen {
  int64_t time = kNoTime;
  FindingPlace place;
};

// A log entry as the rules are given it: its message as written and in
// lower case (ASCII letters), for phrases read without regard to case.
struct LogEntry {
  Seen seen;
  Severity severity;
  std::string_view message;
  std::string_view lower;
};

// A rule, or a family of rules that read the same things. Each is told
// every piece of records, every entry and every fact; one that needs none
// of some leaves its method alone.
class Rule {
 public:
  Rule() = default;
  Rule(const Rule&) = delete;
  Rule& operator=(const Rule&) = delete;
  virtual ~Rule() = default;

  virtual void addRecords(const RecordsPiece& /*piece*/) {}
  virtual void endRecords(const RecordsEnd& /*end*/) {}
  virtual void addEntry(const LogEntry& /*entry*/) {}
  virtual void addFact(std::string_view /*key*/, std::string_view /*value*/,
                       FindingPlace /*place*/) {}

  // Its share of a part: what it gathered, written; read again into a rule
  // of its kind that gathered nothing (a failed read is the reader's); and
  // `part`, a rule of its kind that read a share, added to what it holds,
  // as if it had gathered that itself.
  virtual void writePart(PartWriter& out) const = 0;
  virtual void readPart(PartReader& in) = 0;
  virtual void addPart(Rule&& part) = 0;

  // Its findings, in any order: the reader sorts them.
  virtual void find(std::vector<Finding>& out) const = 0;
};

// The base of a rule of class `Self`, which adds a share with
// `void add(Self&& part)`.
template <typename Self>
class RuleOf : public Rule {
 public:
  void addPart(Rule&& part) final {
    static_cast<Self*>(this)->add(static_cast<Self&&>(part));
  }
};

// A maker of a rule, each of those that rules.def lists.
using RuleMaker = std::unique_ptr<Rule> (*)();

// One of each rule, in the order of rules.def.
std::vector<std::unique_ptr<Rule>> makeRules();

// Gathering.

// The entries of one kind: those held, and how many there were in all
// (a part holds only the latest kEvidenceShown of each kind).
struct SeenList {
  std::vector<Seen> seen;
  size_t total = 0;

  void add(const Seen& s) {
    seen.push_back(s);
    total++;
  }
  void add(SeenList&& more) {
    total += more.total;
    seen.insert(seen.end(), more.seen.begin(), more.seen.end());
  }
  bool empty() const { return total == 0; }
};

// The latest `kEvidenceShown` of `seen` (those with no time count as the
// earliest), latest first.
std::vector<Seen> latestSeen(std::vector<Seen> seen);

struct HeldRecord {
  int32_t section;
  Record record;
};

// `more` put among `into` by section, after those of the same section:
// the rules read them in file order, as one reader given every section.
template <typename T>
void addInOrder(std::vector<T>& into, std::vector<T> more) {
  for (T& t : more) {
    const auto at =
        std::upper_bound(into.begin(), into.end(), t.section,
                         [](int32_t s, const T& x) { return s < x.section; });
    into.insert(at, std::move(t));
  }
}

// The line of a record's first field of `key`, or of the record.
inline uint64_t lineOf(const Record& r, std::string_view key) {
  for (const RecordField& f : r.fields) {
    if (f.key == key && f.line > 0) return f.line;
  }
  return r.line;
}

// The line of an export's command itself, past the notes above it: its
// first field's, or the record's.
inline uint64_t commandLine(const Record& r) {
  if (r.note && !r.fields.empty() && r.fields.front().line > 0)
    return r.fields.front().line;
  return r.line;
}

// Whether `name` stands in `text` as a word of its own (letters, digits,
// `-`, `_` and `.` make a word).
bool names(std::string_view text, std::string_view name);

// Reporting.

// A finding whose evidence is the first kEvidenceShown of `places`, and its
// total all of them.
Finding finding(std::string id, FindingSeverity severity, std::string title,
                std::string detail, std::vector<FindingPlace> places);

// A finding from log entries: the latest of them as its evidence, and all of
// them counted.
Finding entriesFinding(std::string id, FindingSeverity severity,
                       std::string title, std::string detail,
                       const SeenList& seen);

// Places in file order, each once.
std::vector<FindingPlace> inFileOrder(std::vector<FindingPlace> places);

// "1,234,567".
std::string withCommas(uint64_t n);

// "a, b, c".
std::string joined(const std::vector<std::string>& names);

}  // namespace rifcat::findings
